// The reelvault program: the door on the real platform.
#include "kestrel/main.h"
#include "reelvault/archive.h"

int main(int argc, char** argv) { return kestrel::DoorMain(argc, argv, reelvault::Program()); }
