// The spy program: `DOOR --spy PATH` shows, on this terminal, the PC
// screen of the door that serves its console on the socket PATH, and sends
// this terminal's keys to it as its sysop's keyboard. Ctrl+] detaches and
// leaves the call as it was. With a directory for PATH it lists the doors
// serving there and attaches to the one chosen.
#pragma once
#include <string>

namespace platform {

// The program's exit status: 0 after detaching or when the door ended.
// `program` is the name it says its messages under.
int RunSpy(const std::string& target, const std::string& program);

}  // namespace platform
