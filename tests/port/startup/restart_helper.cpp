// Child of the restart tests: restarts itself once, then reports what the restarted run saw.
#include <cstdlib>
#include <cstring>

#include "port/region.h"

int main(int argc, char** argv) {
  if (std::getenv("KVR_PORT_RESTARTED") != nullptr) {
    const bool same_arguments = argc == 3 && std::strcmp(argv[1], "first-argument") == 0 &&
                                std::strcmp(argv[2], "second argument") == 0;
    return std::strcmp(std::getenv("KVR_PORT_RESTARTED"), "1") == 0 && same_arguments ? 42 : 2;
  }
  port::remember_command_line(argc, argv);
  port::restart_process();
}
