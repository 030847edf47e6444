// The in-memory folder of the actor model fuzz target.
#pragma once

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

}  // namespace actorfuzz
