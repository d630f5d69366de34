// A binary drop-file record built field by field, for tests; unnamed bytes
// hold a pattern so that a write-back that touches them shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

struct Record {
  std::string bytes;
  explicit Record(size_t n) : bytes(n, '\0') {
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  }
  Record& Chars(size_t at, size_t n, const std::string& text, char pad = ' ') {
    for (size_t i = 0; i < n; ++i) bytes[at + i] = i < text.size() ? text[i] : pad;
    return *this;
  }
  Record& Byte(size_t at, int v) {
    bytes[at] = static_cast<char>(v);
    return *this;
  }
  Record& Int16(size_t at, int v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Record& Int32(size_t at, int64_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
};

}  // namespace testsupport
