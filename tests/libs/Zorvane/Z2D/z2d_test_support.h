// Shared by the 2D library's tests: an archive of the sample resources mounted in memory, screens
// read from layout bytes, and readers of the vertex bytes the GX path recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/layout/layout_samples.h"

namespace z2dtest {

using Bytes = std::vector<std::uint8_t>;

// The archive "z2d": the sample resources, then `extra`, in folders named by their `folder`;
// mounted for the object's life.
class MountedResources {
public:
  explicit MountedResources(const std::vector<kvr::fixtures::NamedResource>& extra = {});
  ~MountedResources();
  MountedResources(const MountedResources&) = delete;
  MountedResources& operator=(const MountedResources&) = delete;
  ZCOArchive* archive() { return &mArchive; }
  bool mounted() const { return mArchive.mMounted; }

private:
  std::uint8_t* mImage = nullptr;
  ZCOMemArchive mArchive;
};

// A screen over layout bytes; `result` receives readLayout's result.
std::unique_ptr<Z2DScreen> readScreen(const Bytes& layout, std::int32_t* result = nullptr);
// Four characters as a pane id.
std::uint32_t id(const char (&text)[5]);

// Big-endian fields of recorded vertex bytes.
float f32At(const Bytes& v, std::size_t at);
std::int16_t s16At(const Bytes& v, std::size_t at);
std::uint16_t u16At(const Bytes& v, std::size_t at);
std::uint32_t u32At(const Bytes& v, std::size_t at);

}  // namespace z2dtest
