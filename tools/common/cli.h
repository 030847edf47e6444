// The command line every tool shares: --help answers with the tool's usage, and an option the tool
// does not know is refused before anything is read or written, so a mistyped option never becomes
// the name of a file.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace kvr::tools {

// Exit status of a refused option, the same for every tool (sysexits' EX_USAGE).
inline constexpr int kCliRefused = 64;

// An option a tool takes. A name ending in '=' carries its value in the same argument
// ("--file=a:b"); otherwise `values` arguments after it are its values, never checked as options.
struct CliOption {
  std::string_view name;
  int values = 0;
};

// Usage to stderr for a command line of the wrong shape; returns `code` to exit with.
inline int cliUsage(std::string_view usage, int code = 2) {
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return code;
}

// Checks argv before the tool acts on it. Returns -1 to go on; otherwise the status to exit with:
// 0 after the usage went to `out` for --help or -h, kCliRefused after one line to `err` for an
// option not in `options`. An argument after "--", "-" alone and a negative number ("-5,0,3") are
// not options. The "--" itself is taken out of argv (argc shrinks), so no tool reads it as a name.
inline int cliCheck(int& argc, char** argv, std::string_view tool, std::string_view usage,
                    std::initializer_list<CliOption> options = {}, std::FILE* out = stdout,
                    std::FILE* err = stderr) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
    if (arg == "--help" || arg == "-h") {
      std::fwrite(usage.data(), 1, usage.size(), out);
      return 0;
    }
    if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.') continue;
    const CliOption* known = nullptr;
    for (const CliOption& option : options) {
      const bool attached = option.name.ends_with('=');
      if (attached ? arg.starts_with(option.name) : arg == option.name) {
        known = &option;
        break;
      }
    }
    if (known == nullptr) {
      std::fprintf(err, "%.*s: unknown option %.*s (see %.*s --help)\n", int(tool.size()), tool.data(),
                   int(arg.size()), arg.data(), int(tool.size()), tool.data());
      return kCliRefused;
    }
    i += known->values;
  }
  return -1;
}

}  // namespace kvr::tools
