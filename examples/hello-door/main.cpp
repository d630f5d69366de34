// The hello-door program: the platform's options, then the door.
#include <kestrel/main.h>

#include "hello.h"

int main(int argc, char** argv) { return kestrel::DoorMain(argc, argv, hello::Program()); }
