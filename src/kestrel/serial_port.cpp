/*
 * Passes the door's serial traffic to the host's line, with held type-ahead read before the line's
 * own input and output shown first to the model of the caller's screen.
 */
#include "kestrel_private/serial_port.h"

#include "kestrel/errors.h"
#include "kestrel_private/host.h"

namespace kestrel {

void SerialOpen(int port, int irq, int dataBits, int parity, int32_t speed, int handshake) {
  std::string why;
  if (!Host().Line().Open(port, irq, dataBits, parity, speed, handshake, &why))
    RaiseError(68, 0, why);
}

void SerialClose() { Host().Line().Close(); }
// Keys the caller typed while the ANSI probe waited come first.
std::string& TypeAhead() { return Current().Workings().typeAhead; }

void SerialFlush() {
  // Held keys go too, or they would still be read after the flush.
  TypeAhead().clear();
  Host().Line().Flush();
}
int16_t SerialDataWaiting() {
  return !TypeAhead().empty() || Host().Line().DataWaiting() ? 1 : 0;
}
int SerialReadByte() {
  std::string& ahead = TypeAhead();
  if (ahead.empty()) return Host().Line().ReadByte();
  // Through unsigned char, so byte 0xE9 comes back as 233 even where char is signed.
  int b = static_cast<unsigned char>(ahead.front());
  ahead.erase(0, 1);
  return b;
}
void SerialSendString(std::string_view bytes) {
  FollowCallerScreen(bytes);
  Host().Line().SendString(bytes);
}
int16_t SerialCarrierLost() { return Host().Line().CarrierLost() ? 1 : 0; }

}  // namespace kestrel
