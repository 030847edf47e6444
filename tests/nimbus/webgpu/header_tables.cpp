// Compiles the tables that tools/webgpu/gen_header_tables.py writes from our webgpu.h.
#include "tests/nimbus/webgpu/header_tables.h"

#include <webgpu/webgpu.h>

#include <cstddef>

namespace nimbus::webgpu::test {

namespace {
#include "webgpu_header_tables.inc"
}  // namespace

std::span<const HeaderStruct> HeaderStructs() { return kHeaderStructs; }
std::span<const HeaderEnumerator> HeaderEnumerators() { return kHeaderEnumerators; }
std::span<const char* const> HeaderFunctions() { return kHeaderFunctions; }

}  // namespace nimbus::webgpu::test
