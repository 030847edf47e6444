// Fuzz target of the map objects' scene-record fields: the first byte says whether the record
// carries a hit height, the rest is the object name, the hit height and the bumpy wall's building
// number. Any bytes are read within the record: a name that arrives is whole and terminated, a hit
// height is a finite height, a building number has a two-digit file, or the field is refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Map/events/MapEventData.h"
#include "MapObj/MapObjData.h"
#include "Zstream/ZSPStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 17)) return 0;
  const bool hitHeight = (data[0] & 1u) != 0;
  ZSPMemoryInputStream stream(data + 1, static_cast<std::int32_t>(size - 1));
  char* name = readMapObjName(stream);
  if (name == nullptr) return 0;
  const std::size_t length = std::strlen(name);
  if (length > 0xFFFF || length + 2 > size - 1) std::abort();
  delete[] name;
  if (hitHeight) {
    float h = -1.0f;
    if (!readMapObjHitHeight(stream, &h)) return 0;
    if (!std::isfinite(h) || h < 0.0f) std::abort();
  }
  std::uint32_t building = 0;
  const char* why = nullptr;
  if (!mapevent::readBuildingNumber(stream, &building, &why)) {
    if (why == nullptr || *why == '\0') std::abort();
    return 0;
  }
  if (building > mapevent::kMaxBuildingNumber || stream.hasError()) std::abort();
  return 0;
}
