// A library loaded when first used: its table filled whole or not at all,
// and a library that is not there named with the package that ships it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/posix/shared_library.h"

namespace {

using platform::LoadSharedLibrary;
using platform::SharedLibrary;
using platform::Symbol;

const SharedLibrary kTelnet{"libtelnet.so.2", "libtelnet2"};

struct TelnetTable {
  void* (*init)(const void*, void*, unsigned char, void*) = nullptr;
  void (*free)(void*) = nullptr;
};

TEST(SharedLibrary, FillsTheTableFromTheInstalledLibrary) {
  TelnetTable t;
  std::string why;
  ASSERT_TRUE(LoadSharedLibrary(kTelnet, {Symbol("telnet_init", t.init), Symbol("telnet_free", t.free)},
                                &why))
      << why;
  EXPECT_NE(t.init, nullptr);
  EXPECT_NE(t.free, nullptr);
  // Loaded once: a second load finds the same functions.
  TelnetTable again;
  ASSERT_TRUE(LoadSharedLibrary(kTelnet, {Symbol("telnet_init", again.init)}, &why)) << why;
  EXPECT_EQ(again.init, t.init);
}

TEST(SharedLibrary, WhatCannotBeHadIsNamedWithItsPackageAndNothingIsFilled) {
  struct Case {
    SharedLibrary library;
    const char* missingSymbol;
    std::string expected;
  } cases[] = {
      {{"libkestrel-absent.so.9", "libkestrel-absent9"}, nullptr,
       "libkestrel-absent.so.9 cannot be loaded (Debian package libkestrel-absent9): "
       "libkestrel-absent.so.9: cannot open shared object file"},
      {kTelnet, "telnet_no_such_call",
       "libtelnet.so.2 has no telnet_no_such_call (Debian package libtelnet2): "},
  };
  for (const Case& c : cases) {
    TelnetTable t;
    std::string why;
    EXPECT_FALSE(LoadSharedLibrary(
        c.library,
        {Symbol("telnet_init", t.init), Symbol(c.missingSymbol ? c.missingSymbol : "telnet_free", t.free)},
        &why));
    EXPECT_EQ(why.substr(0, c.expected.size()), c.expected) << why;
    EXPECT_EQ(t.init, nullptr) << c.library.soname;  // all or none
    EXPECT_EQ(t.free, nullptr) << c.library.soname;
  }
}

}  // namespace
