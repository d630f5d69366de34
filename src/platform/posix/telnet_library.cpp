/*
 * Keeps one table of libtelnet's calls for the whole process, filled on the first request for it
 * and handed out by address after that.
 */
#include "platform/posix/telnet_library.h"

#include "platform/posix/shared_library.h"

namespace platform {

const pc::TelnetLibrary* LoadTelnetLibrary(std::string* why) {
  static pc::TelnetLibrary table;
  static std::string failure;
  // A failed load is not tried again; later calls get the first failure's text.
  static const bool loaded = LoadSharedLibrary(
      {"libtelnet.so.2", "libtelnet2"},
      {Symbol("telnet_init", table.init), Symbol("telnet_free", table.free),
       Symbol("telnet_recv", table.recv), Symbol("telnet_negotiate", table.negotiate),
       Symbol("telnet_send", table.send)},
      &failure);
  if (!loaded && why) *why = failure;
  return loaded ? &table : nullptr;
}

}  // namespace platform
