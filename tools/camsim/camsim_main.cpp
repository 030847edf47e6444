// kvr_camsim [script]: runs a camera script (standard input without a file) and prints eye and
// target each frame.
#include <cstdio>
#include <string>

#include "tools/camsim/camsim.h"
#include "tools/common/cli.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_camsim [SCRIPT]   (reads the script from stdin without one)\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_camsim", kUsage); code >= 0) return code;
  if (argc > 2) return kvr::tools::cliUsage(kUsage);
  std::vector<kvr::camsim::Frame> frames;
  std::string error;
  bool ok;
  if (argc > 1) {
    ok = kvr::camsim::runFile(argv[1], &frames, &error);
  } else {
    std::string script;
    ok = kvr::camsim::readScript(stdin, &script, &error) && kvr::camsim::run(script, &frames, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "kvr_camsim: %s\n", error.c_str());
    return 1;
  }
  std::fputs(kvr::camsim::format(frames).c_str(), stdout);
  return 0;
}
