// PC keys in the form the BIOS delivers them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

struct PcKey {
  uint8_t ascii = 0;  // 0 for an extended key
  uint8_t scan = 0;   // scan code; meaningful for extended keys
  uint8_t flags = 0;  // BIOS shift flags: 08h Alt, 20h Num Lock, 40h Caps Lock
  bool operator==(const PcKey&) const = default;
};

namespace scan {
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                         F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr uint8_t Home = 0x47, Up = 0x48, Left = 0x4B, Right = 0x4D, Down = 0x50;
inline constexpr uint8_t AltX = 0x2D, AltN = 0x31;
}  // namespace scan
inline constexpr uint8_t kAltFlag = 0x08;

// Keys waiting in the order they came. Unlike a std::deque it takes no heap
// until a key waits: a call where nobody types on the sysop's side keeps
// none of it.
class KeyQueue {
 public:
  bool empty() const { return head_ == keys_.size(); }
  size_t size() const { return keys_.size() - head_; }
  const PcKey& front() const { return keys_[head_]; }
  void push_back(const PcKey& k) {
    if (head_ > 0 && head_ == keys_.size()) clear();
    keys_.push_back(k);
  }
  void pop_front() {
    if (++head_ == keys_.size()) clear();
  }
  void clear() {
    keys_.clear();
    head_ = 0;
  }

 private:
  std::vector<PcKey> keys_;
  size_t head_ = 0;
};

}  // namespace pc
