#include "kestrel_private/serial_port.h"

#include "kestrel/errors.h"
#include "kestrel/host.h"

namespace kestrel {

void SerialOpen(int port, int irq, int dataBits, int parity, int32_t speed, int handshake) {
  std::string why;
  if (!Host().Line().Open(port, irq, dataBits, parity, speed, handshake, &why))
    RaiseError(68, 0, why);
}

void SerialClose() { Host().Line().Close(); }
void SerialFlush() { Host().Line().Flush(); }
int16_t SerialDataWaiting() { return Host().Line().DataWaiting() ? 1 : 0; }
int SerialReadByte() { return Host().Line().ReadByte(); }
void SerialSendString(std::string_view bytes) { Host().Line().SendString(bytes); }
int16_t SerialCarrierLost() { return Host().Line().CarrierLost() ? 1 : 0; }

}  // namespace kestrel
