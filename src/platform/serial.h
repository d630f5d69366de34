// The serial-port kit: what the door calls to reach the caller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What the line knows of the caller's terminal, before the door asks it.
struct LineTerminal {
  int rows = 0, columns = 0;  // the window the client last reported; 0: none
  enum class Charset { Cp437, Utf8, Auto } charset = Charset::Cp437;  // Auto: the door finds out
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Returns false and fills *why when the line cannot be opened.
  virtual bool Open(int port, int irq, int dataBits, int parity, int32_t speed, int handshake,
                    std::string* why) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Flush() = 0;  // discard unread input
  virtual bool DataWaiting() = 0;  // false, and the carrier event, when carrier is gone
  virtual int ReadByte() = 0;      // 0 when nothing is waiting
  // Output is gathered and written when the door next waits (or on Drain).
  virtual void SendString(std::string_view bytes) = 0;
  virtual void Drain() = 0;
  virtual bool CarrierLost() = 0;
  // The deferred carrier-lost event: true once after the kit saw the carrier go.
  virtual bool TakeCarrierEvent() = 0;
  virtual LineTerminal Terminal() { return {}; }
  // With the charset left to the door: from now on its CP437 leaves as
  // UTF-8 and what is typed comes back as CP437.
  virtual void UseUtf8() {}
};

}  // namespace platform
