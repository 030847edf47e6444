// Program start-up. Until the start-up order is in place the program only reports what it is.
#include "port/main.h"

#include <cstdio>

#include "port/build_info.h"

namespace port {

int main(int argc, char** argv) {
  std::fprintf(stderr, "[port] %s %s, build region %s\n", program_name(), program_version(),
               build_region_name());
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "[port] disc candidate: %s\n", argv[i]);
  return 0;
}

}  // namespace port
