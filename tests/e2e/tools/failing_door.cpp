// A door on the kit that fails past its error trap, for the end-to-end
// tests; FAILING_DOOR says how:
//   escape     throws what the trap does not catch
//   noexcept   a std::exception thrown out of a function that may not throw
//   terminate  std::terminate with no exception
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "kestrel/main.h"
#include "kestrel/program.h"

namespace {

[[noreturn]] void Throw() { throw std::runtime_error("the door's own failure"); }

void Fail(kestrel::Call&) {
  const char* how = std::getenv("FAILING_DOOR");
  const std::string way = how ? how : "";
  if (way == "escape") throw 7;
  if (way == "noexcept") []() noexcept { Throw(); }();
  if (way == "terminate") std::terminate();
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::DoorProgram door;
  door.name = "failing";
  door.version = "1";
  door.about = "A door that fails past its error trap.\n";
  door.run = Fail;
  return kestrel::DoorMain(argc, argv, door);
}
