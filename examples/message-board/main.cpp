/*
 * Starts the message board; DoorMain's result is the exit code.
 */
#include <kestrel/main.h>

#include "board.h"

int main(int argc, char** argv) { return kestrel::DoorMain(argc, argv, board::Program()); }
