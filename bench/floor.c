/* What any program costs on this machine before it does work of its own:
 * the exec, the loader and the shared C library. It starts as the door does,
 * one byte to the caller, then waits for the line to close. */
#include <unistd.h>

int main(void) {
  char c;
  if (write(1, "\f", 1) != 1) return 1;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
