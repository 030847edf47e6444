// What our webgpu.h declares, as seen by the compiler: struct layouts, enumerator values, functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nimbus::webgpu::test {

struct HeaderMember {
  const char* name;
  size_t offset;
};

struct HeaderStruct {
  const char* name;  // e.g. "WGPULimits"
  size_t size;
  std::vector<HeaderMember> members;
};

struct HeaderEnumerator {
  const char* type;  // without the WGPU prefix, e.g. "TextureFormat"
  const char* name;  // e.g. "RGBA8Unorm"
  uint64_t value;
  bool flag;  // a bit of a 64-bit flag type rather than an enumerator
};

std::span<const HeaderStruct> HeaderStructs();
std::span<const HeaderEnumerator> HeaderEnumerators();
std::span<const char* const> HeaderFunctions();

}  // namespace nimbus::webgpu::test
