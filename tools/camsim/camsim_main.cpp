// kvr_camsim [script]: runs a camera script (standard input without a file) and prints eye and
// target each frame.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/camsim/camsim.h"

int main(int argc, char** argv) {
  std::stringstream script;
  if (argc > 1) {
    std::ifstream file(argv[1]);
    if (!file) {
      std::fprintf(stderr, "kvr_camsim: cannot open %s\n", argv[1]);
      return 1;
    }
    script << file.rdbuf();
  } else {
    script << std::cin.rdbuf();
  }
  std::vector<kvr::camsim::Frame> frames;
  std::string error;
  if (!kvr::camsim::run(script.str(), &frames, &error)) {
    std::fprintf(stderr, "kvr_camsim: %s\n", error.c_str());
    return 1;
  }
  std::fputs(kvr::camsim::format(frames).c_str(), stdout);
  return 0;
}
