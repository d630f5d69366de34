// The serial-port operations the door makes, over the platform's kit.
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

void SerialOpen(int port, int irq, int dataBits, int parity, int32_t speed, int handshake);
void SerialClose();
void SerialFlush();
int16_t SerialDataWaiting();
int SerialReadByte();
void SerialSendString(std::string_view bytes);
int16_t SerialCarrierLost();
// The door's model of the caller's screen takes in bytes sent to the caller.
void FollowCallerScreen(std::string_view bytes);

}  // namespace kestrel
