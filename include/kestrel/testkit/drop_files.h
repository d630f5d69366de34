// Drop files for tests, as a BBS writes them for a call.
#pragma once
#include <string>

namespace kestrel::testkit {

// A DOOR.SYS of 52 lines; the fields a door most often looks at are named,
// the others hold plausible values.
struct DoorSys {
  int comPort = 1;  // COM1: a remote call; 0 writes "COM0:", a local call
  std::string speed = "38400";
  int node = 1;
  std::string userName = "JOHN SMITH";
  std::string city = "ANYTOWN, USA";
  int securityLevel = 100;
  int minutesLeft = 60;  // line 19; the exit writes what is left back here
  bool colour = true;    // line 20: "GR", else "NG"
  std::string logonTime = "10:00";  // line 44: the time used counts from here
  std::string Text() const;
};

// Line `n` (1-based) of a DOS text file; empty past its end.
std::string LineOf(const std::string& text, int n);

}  // namespace kestrel::testkit
