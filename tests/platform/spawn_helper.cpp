// Child program of the process tests: exits, raises, checks its environment and arguments, or
// starts a grandchild of its own, as its first argument says.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "tests/platform/spawn_helper_args.h"

namespace {

[[noreturn]] void sleep_forever() {
  for (;;) pause();
}

// env NAME EXPECTED [NAME EXPECTED ...]; EXPECTED "-" means the variable must be unset.
int check_env(int argc, char** argv) {
  int failures = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* value = std::getenv(argv[i]);
    const std::string expected = argv[i + 1];
    const std::string actual = value ? value : "-";
    if (actual != expected) {
      std::fprintf(stderr, "%s: expected \"%s\", got \"%s\"\n", argv[i], expected.c_str(),
                   actual.c_str());
      ++failures;
    }
  }
  return failures;
}

int check_args(int argc, char** argv) {
  const auto& expected = platform::test::kTrickyArgs;
  if (static_cast<std::size_t>(argc - 2) != expected.size()) {
    std::fprintf(stderr, "expected %zu arguments, got %d\n", expected.size(), argc - 2);
    return 1;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::strcmp(argv[i + 2], expected[i]) != 0) {
      std::fprintf(stderr, "argument %zu: expected \"%s\", got \"%s\"\n", i, expected[i],
                   argv[i + 2]);
      return 1;
    }
  }
  return 0;
}

// grandchild PIDFILE DIE: starts this program again (sleeping) with die_with_parent = DIE, writes
// the grandchild's pid to PIDFILE (complete when it appears) and sleeps until it is killed.
int start_grandchild(char** argv) {
  platform::ChildProcess child;
  platform::SpawnOptions options;
  options.exe = platform::executable_path();
  options.args = {"sleep"};
  options.die_with_parent = std::strcmp(argv[3], "1") == 0;
  std::string error;
  if (!child.spawn(options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string path = argv[2];
  const std::string partial = path + ".partial";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "%d\n", child.pid());
  std::fclose(out);
  std::rename(partial.c_str(), path.c_str());
  sleep_forever();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "raise" && argc > 2) {
    signal(std::atoi(argv[2]), SIG_DFL);
    raise(std::atoi(argv[2]));
    return 1;
  }
  if (mode == "env") return check_env(argc, argv);
  if (mode == "args") return check_args(argc, argv);
  if (mode == "sleep") sleep_forever();
  if (mode == "grandchild" && argc > 3) return start_grandchild(argv);
  std::fprintf(stderr, "spawn_helper: unknown mode \"%s\"\n", mode.c_str());
  return 100;
}
