// Names and source lines of code addresses, from the program's symbol tables and debug information.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct CodeLocation {
  char name[256];             // demangled symbol name; "?" when no symbol holds the address
  std::uint64_t symbol_start;  // address of the symbol's first byte; 0 without a symbol
  char file[256];             // source file; empty without line information
  unsigned long line;         // 0 without line information
};

// Describes the code at `address` (the program and every loaded library). Safe on any thread.
// Reads the symbol tables and debug information on first use, with its own memory mapping: no
// heap allocation apart from demangling the name, which a crash report (in_crash_report) leaves
// out: its names stay mangled. Without `with_line` the line tables, whose first reading takes a
// while in a large program, are left alone.
void describe_code(std::uint64_t address, CodeLocation& out, bool with_line = true);
// Sets the lookup up ahead of a crash, so that the handler only reads.
void prepare_symbols();


// The name of the symbol that holds `address`, cut to fit `size` bytes; true when one was found,
// else the address in "%p" form and false.
bool symbol_name(std::uint64_t address, char* buffer, std::size_t size);

}  // namespace platform
