// Our webgpu.h against the pinned Dawn binary: struct layouts against its DWARF (read with pahole)
// and every declared function against its dynamic exports (nm).
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/nimbus/webgpu/header_tables.h"

namespace nimbus::webgpu::test {
namespace {

// Runs pahole and nm on the Dawn library through a shell, parses their text with regular
// expressions and compares the result with the tables from HeaderStructs() and HeaderFunctions().
// Both tests take the same path: the output as one string, a check of the status, a map or set
// filled line by line, a minimum count, then the comparison. The minimum counts matter because
// output that the patterns fail to match would otherwise leave too little to compare. Struct
// members are checked in both directions, functions only from the header to the library.
std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *exitCode = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, got);
  }
  *exitCode = pclose(pipe);
  return output;
}

struct TDwarfStruct {
  size_t size = 0;
  std::map<std::string, size_t> offsets;
};

// pahole prints the C-import structs of Dawn's wrapper as
//   struct cimport.struct_WGPUExtent3D {
//           u32   width __attribute__((__aligned__(4))); /*     0     4 */
//           /* size: 12, cachelines: 1, members: 3 */
std::map<std::string, TDwarfStruct> ReadDwarfStructs(const std::string& pahole) {
  static const std::regex open(R"(^struct cimport\.struct_(WGPU\w+) \{)");
  // Captures the last word before the optional attribute and the first number in the trailing
  // comment, which is the offset; the second number, the member's size, is matched but dropped.
  // The sample line above yields width and 0.
  static const std::regex member(
      R"(^\s+.*?(\w+)\s*(?:__attribute__\(\([^;]*\)\))?\s*;\s*/\*\s*(\d+)\s+\d+\s*\*/)");
  static const std::regex size(R"(/\* size: (\d+),)");
  std::map<std::string, TDwarfStruct> structs;
  TDwarfStruct* current = nullptr;
  size_t start = 0;
  while (start < pahole.size()) {
    size_t end = pahole.find('\n', start);
    if (end == std::string::npos) {
      // The last line may lack a newline; start then becomes size + 1 and the loop ends.
      end = pahole.size();
    }
    const std::string line = pahole.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_search(line, m, open)) {
      // The pointer stays valid while more structs are added, since std::map does not move its
      // nodes. The entry exists from here on, even if no member follows.
      current = &structs[m[1].str()];
    } else if (current != nullptr && std::regex_search(line, m, member)) {
      current->offsets[m[1].str()] = std::stoul(m[2].str());
    } else if (current != nullptr && std::regex_search(line, m, size)) {
      current->size = std::stoul(m[1].str());
    } else if (line.rfind("}", 0) == 0) {
      // Without this reset, members of a following struct whose name does not match would be added
      // to the previous one.
      current = nullptr;
    }
  }
  return structs;
}

TEST(WebGpuHeader, StructLayoutsMatchDawnDwarf) {
  int exitCode = 0;
  const std::string pahole =
      RunCommand(fmt::format("pahole '{}' 2>/dev/null", KVR_DAWN_LIBRARY_PATH), &exitCode);
  // RunCommand passes on the result of pclose, a wait status: 0 means the command exited normally
  // with 0, and -1 also covers a pipe that could not be opened.
  ASSERT_EQ(exitCode, 0) << "pahole failed on " << KVR_DAWN_LIBRARY_PATH;
  const auto dwarf = ReadDwarfStructs(pahole);
  // Opaque handles (WGPUxxxImpl) have no members; they are not layouts to compare.
  size_t dwarfLayouts = 0;
  for (const auto& [name, layout] : dwarf) {
    dwarfLayouts += layout.offsets.empty() ? 0 : 1;
  }
  ASSERT_GE(dwarfLayouts, 70u) << "pahole output not understood";

  size_t compared = 0;
  size_t members = 0;
  std::vector<std::string> headerOnly;
  for (const HeaderStruct& s : HeaderStructs()) {
    auto found = dwarf.find(s.name);
    if (found == dwarf.end()) {
      // A struct absent from the DWARF is only listed in the printout; the minimum on compared
      // keeps this from hiding a wholesale mismatch.
      headerOnly.push_back(s.name);
      continue;
    }
    ++compared;
    const TDwarfStruct& d = found->second;
    EXPECT_EQ(s.size, d.size) << s.name << ": size in our header " << s.size << ", in Dawn "
                              << d.size;
    // Names met in the header, so the second loop can report members that only Dawn has.
    std::set<std::string> seen;
    for (const HeaderMember& m : s.members) {
      seen.insert(m.name);
      auto offset = d.offsets.find(m.name);
      if (offset == d.offsets.end()) {
        ADD_FAILURE() << s.name << "." << m.name << " (offset " << m.offset
                      << " in our header) is not a member in Dawn";
        continue;
      }
      ++members;
      EXPECT_EQ(m.offset, offset->second) << s.name << "." << m.name << ": offset in our header "
                                          << m.offset << ", in Dawn " << offset->second;
    }
    for (const auto& [name, offset] : d.offsets) {
      EXPECT_TRUE(seen.count(name)) << s.name << "." << name << " (offset " << offset
                                    << " in Dawn) is missing from our header";
    }
  }
  std::string notInDwarf;
  for (const std::string& name : headerOnly) {
    notInDwarf += " " + name;
  }
  std::printf("compared %zu structs (%zu members) with Dawn's DWARF (%zu layouts there); "
              "%zu structs of our header are not described there:%s\n",
              compared, members, dwarfLayouts, headerOnly.size(), notInDwarf.c_str());
  EXPECT_GE(compared, 60u) << "too few of our structs found in Dawn's DWARF";
}

TEST(WebGpuHeader, EveryDeclaredFunctionIsExported) {
  int exitCode = 0;
  const std::string nm = RunCommand(
      fmt::format("nm -D --defined-only '{}' 2>/dev/null", KVR_DAWN_LIBRARY_PATH), &exitCode);
  ASSERT_EQ(exitCode, 0) << "nm failed on " << KVR_DAWN_LIBRARY_PATH;
  std::set<std::string> exported;
  // Takes global (T) and weak (W) code symbols whose whole line fits, so "00000000000a1b20 T
  // wgpuCreateInstance" gives wgpuCreateInstance.
  static const std::regex symbol(R"(^[0-9a-f]+ [TW] (wgpu\w+)$)");
  size_t start = 0;
  while (start < nm.size()) {
    size_t end = nm.find('\n', start);
    if (end == std::string::npos) {
      end = nm.size();
    }
    std::smatch m;
    const std::string line = nm.substr(start, end - start);
    if (std::regex_match(line, m, symbol)) {
      exported.insert(m[1].str());
    }
    start = end + 1;
  }
  ASSERT_GE(exported.size(), 200u) << "nm output not understood";
  size_t declared = 0;
  for (const char* name : HeaderFunctions()) {
    ++declared;
    // An export that the header does not declare is no failure.
    EXPECT_TRUE(exported.count(name)) << name << " is declared in our header but Dawn does not "
                                      << "export it";
  }
  std::printf("%zu declared functions, all checked against %zu wgpu* exports\n", declared,
              exported.size());
}

}  // namespace
}  // namespace nimbus::webgpu::test
