#include "MapObj/MapObjData.h"

#include <cmath>
#include <cstring>

#include "Zstream/ZSPStream.h"
#include "port/disc/endian.h"

namespace {

constexpr MapObjAnimInfo kEndAnim = {};
constexpr MapObjHitSize kEndHitSize = {};
constexpr MapObjHitInfo kEndHit = {1, 0, 0.0f, &kEndHitSize};
constexpr MapObjData kEndRecord = {nullptr, 0, nullptr, nullptr, &kEndAnim, &kEndHit, nullptr, nullptr, 0.0f, 0};

// Stand-in until the object-data table lands: no record but the end record.
constexpr const MapObjData* kBuiltInTable[] = {&kEndRecord};

const MapObjData* const* gTable = kBuiltInTable;

}  // namespace

const std::uint32_t kMapObjDefaultSounds[kMapObjSoundCount] = {0xFFFFFFFFu, 14338, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                               0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                               14354,       0xFFFFFFFFu};

std::uint16_t mapObjNameKey(const char* name) {
  std::uint16_t h = 0;
  for (const char* p = name; p != nullptr && *p != '\0'; ++p)
    h = static_cast<std::uint16_t>(h * 3u + static_cast<std::uint8_t>(*p));
  return h;
}

const MapObjData* mapObjEndRecord() { return &kEndRecord; }

const MapObjData* findMapObjData(const char* name) {
  if (name == nullptr) return &kEndRecord;
  const std::uint16_t key = mapObjNameKey(name);
  for (const MapObjData* const* at = gTable; *at != nullptr && (*at)->actorKind != 0; ++at) {
    const MapObjData& record = **at;
    if (record.name != nullptr && mapObjNameKey(record.name) == key && std::strcmp(record.name, name) == 0)
      return &record;
  }
  return &kEndRecord;
}

void setMapObjDataTable(const MapObjData* const* table) { gTable = table != nullptr ? table : kBuiltInTable; }

char* readMapObjName(ZSPInputStream& stream) {
  char* name = stream.readStringNew();
  if (name != nullptr && stream.hasError()) {
    delete[] name;
    return nullptr;
  }
  return name;
}

bool readMapObjHitHeight(ZSPInputStream& stream, float* out) {
  std::uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  const std::uint32_t bits = port::disc::load_be32(b);
  float h;
  std::memcpy(&h, &bits, sizeof h);
  if (!std::isfinite(h) || h < 0.0f) return false;
  *out = h;
  return true;
}
