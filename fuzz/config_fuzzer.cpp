// The configuration file: the framework's four lines, then the door's five
// items. The scratch directory holds one drop file of each format, so the
// first line can lead to any reader. Only plain names are let through as the
// first line: a path elsewhere would have the fuzzer read the host's files.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "kestrel/caller.h"
#include "reelvault/archive.h"

#ifndef FIXTURES_DIR
#error "FIXTURES_DIR names the test fixtures"
#endif

namespace {

void LayDropFiles() {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(fs::path(FIXTURES_DIR) / "dropfiles"))
    if (e.is_regular_file() && e.path().extension() != ".md")
      fs::copy_file(e.path(), fs::path(fuzzsupport::ScratchDir()) / e.path().filename(),
                    fs::copy_options::overwrite_existing);
}

bool PlainFirstLine(const std::string& input) {
  size_t end = input.find_first_of("\r\n\x1a");
  std::string first = input.substr(0, end);
  if (first.rfind("C:\\", 0) == 0 || first.rfind("c:\\", 0) == 0) first = first.substr(3);
  return first.find_first_of("/\\:") == std::string::npos && first.find("..") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LayDropFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return -1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!PlainFirstLine(input)) return -1;
  // Written back only by an exit, which this target never reaches; laid
  // again anyway so that a stray write-back cannot change the next input.
  fuzzsupport::Write("REELVAULT.CFG", input);
  fuzzsupport::Session s;
  s.sim->dos.tail = "REELVAULT.CFG";
  s.Run([](kestrel::Call& call) {
    call.StartDoor();
    reelvault::ReadArchiveOptions(call);
    call.ConfigClose();
    reelvault::MakePortArgument(call.CallerRecord);
  });
  fuzzsupport::Require(s.sim->dos.runs.empty());
  return 0;
}
