// A run-time failure with the number of the door's error table and, where
// known, the line of the input file where it happened. Thrown by the
// platform's file services and by the framework; the error trap catches it.
#pragma once
#include <string>

namespace platform {

struct RuntimeFailure {
  int number;
  int line = 0;
  std::string detail;  // for the sysop: which file or device and why
};

}  // namespace platform
