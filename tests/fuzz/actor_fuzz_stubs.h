// The in-memory folder of the actor model fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace actorfuzz {

struct File {
  std::string name;
  std::uint8_t* data;  // 32-byte aligned copy, owned by the target
  std::uint32_t size;
};
extern std::vector<File> gFiles;
// The folder the loader serves them from ("/f" unless a target names another).
extern const char* gFolder;

// Fills gFiles from a fuzz input: records of a name length byte, the name, a big-endian 32-bit
// length and that many bytes, up to `maxFiles`; a record running past the input ends the list.
void readFiles(const std::uint8_t* data, std::size_t size, std::size_t maxFiles);
// Frees and forgets the files.
void clearFiles();

}  // namespace actorfuzz
