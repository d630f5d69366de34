/*
 * Runs the wall as a door; DoorMain's result becomes the exit status.
 */
#include <kestrel/main.h>

#include "wall.h"

int main(int argc, char** argv) { return kestrel::DoorMain(argc, argv, wall::Program()); }
