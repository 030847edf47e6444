// Fuzz target of the map events' scene data: the first byte picks the block's form, the rest is the
// block. Any bytes are read within the block and either refused with a reason or give a step count
// within its bounds, 16-bit goop joints and terminated object names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Map/events/MapEventData.h"
#include "Zstream/ZSPStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  const std::uint32_t form = data[0] & 3u;
  ZSPMemoryInputStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  auto out = std::make_unique<mapevent::TSinkData>();
  const char* why = nullptr;
  std::int32_t value = 0;
  if (!mapevent::readSinkData(stream, form, out.get(), &why, &value)) {
    if (why == nullptr || *why == '\0') std::abort();
    return 0;
  }
  if (out->mStepCount < 1 || out->mStepCount > mapevent::kMaxSinkSteps || out->mFirstBuilding > 0xFFFF) std::abort();
  for (std::int32_t i = 0; i < out->mStepCount; ++i) {
    if (std::memchr(out->mSteps[i].mObject, 0, sizeof out->mSteps[i].mObject) == nullptr) std::abort();
    if (out->mSteps[i].mJoint == 0xFFFF) std::abort();  // its following joint must be addressable
  }
  return 0;
}
