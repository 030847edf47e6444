// Writes the start-up tests' small synthetic disc image: small_disc_tool PATH [GAME_ID].
#include <cstdio>
#include <string>

#include "tests/port/startup/small_disc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH [GAME_ID]\n", argv[0]);
    return 2;
  }
  startup_test::write_small_disc(argv[1], argc > 2 ? argv[2] : "RQVE5X");
  return 0;
}
