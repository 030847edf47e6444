// Program entry. Until start-up is in place the program only reports what it is.
#include <cstdio>

#include "port/build_info.h"

int main(int argc, char** argv) {
  std::fprintf(stderr, "[port] %s %s, build region %s\n", port::program_name(), port::program_version(),
               port::build_region_name());
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "[port] disc candidate: %s\n", argv[i]);
  return 0;
}
