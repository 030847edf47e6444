// Fuzz target of the map objects' scene-record fields and of the record lookup: the first four bytes
// (low byte first) say whether the record carries a hit height, whether the hide parameters follow,
// whether the table's keys are filled first, and which fields of a class follow (a shine's, a nozzle
// box's, a coin's number, a flag's texture name, the flag manager's word, a switch's time with or
// without its colours, a water spray's, a damage volume's word, a warp area's model sets, a crane's
// swing range, a vertical wheel's speed with a seesaw lamp's depth and strength, a rotten leaf's rot
// time, a grass group's blade count with the revival graffiti's entries and the pole manager's
// string, a swing board's rope length and push factor, a rail platform's rail name, collision
// value, colour and a turning board's rate, a rail fence's rail name, the bath water's drop count
// and height-image side, a tilting mirror's size and solved place with the melon goal's shine, a
// rideable cloud's colours and a puncher's launch speed, the park's and devices' record kinds with
// the wheel's and balance's regional rules, the hiding objects' and lamps' record kinds with a
// picture's colours, the one-up mushrooms' kinds and the jump mushroom's triangle attribute, the
// fluff manager's ride drop, wind strength and wind frames);
// the rest is the object name, the hit height, the hide parameters, the item fields and the bumpy
// wall's building number. Any bytes are read within the record: a name that arrives is whole and
// terminated, and its lookup gives the record of exactly that name or the end record (the same with
// the keys filled or not); a hit height is a finite height; hide parameters and item fields come out
// in their ranges (wheel speeds and lamp fields finite, a rot time a whole number of tens of
// passes, not negative; blade counts and graffiti entries within their caps, layers below the
// last; a rail name at most 64 bytes; the bath water's counts within 0..500 and 4..128, moved only
// when outside; a mirror's size a number above 0, its place and the goal's shine numbers); a
// building number has a two-digit file, or the field is refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Map/events/MapEventData.h"
#include "MapObj/MapObjData.h"
#include "MapObj/ParkDeviceRules.h"
#include "Zcore/ZCOHeap.h"
#include "Zstream/ZSPStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 17)) return 0;
  const std::uint32_t form =
      data[0] | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
  const bool hitHeight = (form & 1u) != 0;
  const bool hide = (form & 2u) != 0;
  const bool keyed = (form & 4u) != 0;
  static const MapObjData* const kEmptyTable[] = {nullptr};
  // Keys as the previous input left them: cleared or filled as this one asks.
  setMapObjDataTable(kEmptyTable);
  setMapObjDataTable(nullptr);
  if (keyed) fillMapObjDataKeys();
  ZSPMemoryInputStream stream(data + 4, static_cast<std::int32_t>(size - 4));
  char* name = readMapObjName(stream);
  if (name == nullptr) return 0;
  const std::size_t length = std::strlen(name);
  if (length > 0xFFFF || length + 2 > size - 4) std::abort();
  const MapObjData* record = findMapObjData(name);
  if (record == nullptr) std::abort();
  if (record != mapObjEndRecord() && (record->name == nullptr || std::strcmp(record->name, name) != 0)) std::abort();
  if (record == mapObjEndRecord() && record->actorKind != 0) std::abort();
  // The other way to the record (keys computed as the walk goes, or filled) finds the same.
  if (keyed) {
    setMapObjDataTable(kEmptyTable);
    setMapObjDataTable(nullptr);
  } else {
    fillMapObjDataKeys();
  }
  if (findMapObjData(name) != record) std::abort();
  delete[] name;
  if (hitHeight) {
    float h = -1.0f;
    if (!readMapObjHitHeight(stream, &h)) return 0;
    if (!std::isfinite(h) || h < 0.0f) std::abort();
  }
  if (hide) {
    HideObjParams p;
    if (!readHideObjParams(stream, &p)) return 0;
    if (!(p.upSpeed >= 0.0f) && !std::isnan(p.upSpeed)) std::abort();
  }
  if ((form & 8u) != 0) {
    ShineFields f;
    if (!readShineFields(stream, &f)) return 0;
    if (f.appearKind < 0 || f.appearKind > 2) std::abort();
  }
  if ((form & 16u) != 0) {
    NozzleBoxFields f;
    const char* why = nullptr;
    if (!readNozzleBoxFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0' || f.itemName != nullptr) std::abort();
      return 0;
    }
    if (f.itemName == nullptr || std::strlen(f.itemName) + 2 > size) std::abort();
    if (!std::isfinite(f.speedH) || !std::isfinite(f.speedV) || !(f.speedV >= 0.0f)) std::abort();
    delete[] f.itemName;
  }
  if ((form & 32u) != 0) {
    std::int32_t value = 0;
    if (!readRecordS32(stream, &value)) return 0;
  }
  if ((form & 64u) != 0) {
    char texture[kFlagTextureBytes + 1];
    const char* why = nullptr;
    if (!readFlagFields(stream, texture, &why)) {
      if (why == nullptr || *why == '\0' || texture[0] != '\0') std::abort();
      return 0;
    }
    if (std::strlen(texture) > kFlagTextureBytes) std::abort();
  }
  if ((form & 128u) != 0) {
    const char* why = nullptr;
    if (!readFlagManagerFields(stream, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
  }
  if ((form & 0x300u) != 0) {
    std::int32_t frames = 0;
    if (!readSwitchFields(stream, (form & 0x200u) != 0, &frames)) return 0;
  }
  if ((form & 0x400u) != 0) {
    WaterSprayFields f;
    const char* why = nullptr;
    if (!readWaterSprayFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(f.rate) || !std::isfinite(f.effectScale)) std::abort();
  }
  if ((form & 0x800u) != 0) {
    std::uint32_t kind = 1;
    if (!readDamageKind(stream, &kind)) return 0;
    if (kind != 0 && kind != 0x10000036u && kind != 0x40000053u) std::abort();
  }
  if ((form & 0x1000u) != 0) {
    WarpAreaFields f;
    const char* why = nullptr;
    if (!readWarpAreaFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0' || f.up != -1 || f.down != -1) std::abort();
      return 0;
    }
  }
  if ((form & 0x2000u) != 0) {
    float range = 0.0f;
    const char* rangeWhy = nullptr;
    if (!readCraneRange(stream, &range, &rangeWhy)) {
      if (rangeWhy == nullptr || *rangeWhy == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(range)) std::abort();
  }
  if ((form & 0x4000u) != 0) {
    float speed = 0.0f;
    const char* why = nullptr;
    if (!readWatermillSpeed(stream, &speed, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(speed)) std::abort();
    SeesawFields f;
    if (!readSeesawFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(f.depth) || !std::isfinite(f.pushStrength)) std::abort();
  }
  if ((form & 0x8000u) != 0) {
    std::int32_t frames = -1;
    const char* why = nullptr;
    if (!readRotTime(stream, &frames, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (frames < 0 || frames % 10 != 0) std::abort();
  }
  if ((form & 0x10000u) != 0) {
    std::uint32_t blades = 0;
    const char* why = nullptr;
    if (!readGrassBladeCount(stream, &blades, &why)) {
      if (why == nullptr || *why == '\0' || blades != 0) std::abort();
      return 0;
    }
    if (blades > kMaxGrassBlades) std::abort();
    RevivalEntryFields entries[kMaxRevivalEntries];
    std::uint32_t count = 0;
    if (!readRevivalPollutionFields(stream, entries, &count, &why)) {
      if (why == nullptr || *why == '\0' || count != 0) std::abort();
      return 0;
    }
    if (count > kMaxRevivalEntries) std::abort();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (entries[i].layer < 0 || static_cast<std::uint32_t>(entries[i].layer) >= kMaxRevivalLayer) std::abort();
    }
    if (!readPoleManagerFields(stream, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
  }
  if ((form & 0x80000u) != 0) {
    // A rail platform's: the rail's name, a lift's collision value, a wood block's colour, a
    // turning board's rate.
    char rail[257];
    std::memset(rail, 0x5A, sizeof rail);
    const char* why = nullptr;
    if (!readRailName(stream, rail, sizeof rail, &why)) {
      if (why == nullptr || *why == '\0' || rail[0] != '\0') std::abort();
      return 0;
    }
    if (std::memchr(rail, '\0', sizeof rail) == nullptr) std::abort();
    float value = 0.0f;
    if (!readLiftCollisionValue(stream, &value, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(value)) std::abort();
    std::uint8_t rgb[3] = {};
    if (!readWoodBlockColour(stream, rgb, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!readRollSpeed(stream, &value, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(value) || std::fabs(value) > 21474837.0f) std::abort();
  }
  if ((form & 0x40000u) != 0) {
    SwingBoardFields f;
    const char* why = nullptr;
    if (!readSwingBoardFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!(f.ropeLength > 0.0f) || !std::isfinite(f.ropeLength) || f.pushFactor == 0.0f || !(f.pushFactor <= 10.0f))
      std::abort();
  }
  if ((form & 0x100000u) != 0) {
    char rail[kRailNameBytes + 1];
    const char* why = nullptr;
    if (!readRailName(stream, rail, sizeof rail, &why)) {
      if (why == nullptr || *why == '\0' || rail[0] != '\0') std::abort();
      return 0;
    }
    if (std::strlen(rail) > kRailNameBytes) std::abort();
  }
  if ((form & 0x200000u) != 0) {
    // The bath water's drop count and height-image side as its parameter files give them.
    std::uint8_t raw[8];
    if (stream.read(raw, 8) != 8) return 0;
    const auto s32 = [&](int at) {
      return static_cast<std::int32_t>(std::uint32_t{raw[at]} << 24 | std::uint32_t{raw[at + 1]} << 16 |
                                       std::uint32_t{raw[at + 2]} << 8 | raw[at + 3]);
    };
    bool moved = false;
    const std::int32_t drops = clampBathDropCount(s32(0), &moved);
    if (drops < 0 || drops > 500 || moved != (drops != s32(0))) std::abort();
    const std::int32_t width = clampBathMeshTexWidth(s32(4), &moved);
    if (width < 4 || width > 128 || moved != (width != s32(4)) || (width & ~3) < 4) std::abort();
  }
  if ((form & 0x400000u) != 0) {
    // A tilting mirror's size and, in the turning scenario, its solved place; the melon goal's shine.
    LeanMirrorFields f;
    const char* why = nullptr;
    if (!readLeanMirrorFields(stream, (form & 0x1u) != 0, &f, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!(f.halfSize > 0.0f) || !std::isfinite(f.halfSize)) std::abort();
    for (float v : f.solvedPos)
      if (!std::isfinite(v)) std::abort();
    float shine[3] = {};
    if (!readGoalWatermelonFields(stream, shine, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    for (float v : shine)
      if (!std::isfinite(v)) std::abort();
  }
  if ((form & 0x1000000u) != 0) {
    std::uint8_t a[3] = {}, b[3] = {};
    const char* why = nullptr;
    if (!readCloudColours(stream, a, b, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    float speed = 0.0f;
    if (!readPuncherSpeed(stream, &speed, &why)) {
      if (why == nullptr || *why == '\0' || speed != 0.0f) std::abort();
      return 0;
    }
    if (!std::isfinite(speed)) std::abort();
  }
  if ((form & 0x2000000u) != 0) {
    FluffManagerFields f;
    const char* why = nullptr;
    if (!readFluffManagerFields(stream, &f, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
    if (!std::isfinite(f.windStrength)) std::abort();
  }
  if ((form & 0x800000u) != 0) {
    // The park's and the devices' records keep the kinds their objects and their neighbours are
    // told by, and the wheel's and the balance's regional rules hold for any behaviour, area,
    // scenario and beam speed.
    struct Kind {
      const char* name;
      std::uint32_t kind;
    };
    static constexpr Kind kKinds[] = {
        {"merry", 0x4000012C},          {"FerrisWheel", 0x4000012D}, {"FerrisGondola", 0x4000012E},
        {"viking", 0x4000012F},         {"RedazDoor", 0x40000130},   {"balloonGraskJr", 0x40000132},
        {"ShellCup", 0x40000133},       {"merry_egg", 0x40000135},   {"merry_pole", 0x40000136},
        {"Coaster", 0x40000139},        {"ChangeStageMerrygoround", 0x40000050},
        {"amiking", 0x10000034},        {"WaterRecoverObj", 0x20000002}, {"fence_revolve_inner", 0x4000006A}};
    for (const Kind& k : kKinds) {
      const MapObjData* r = findMapObjData(k.name);
      if (r == nullptr || r->actorKind != k.kind) std::abort();
    }
    std::uint8_t raw[7];
    if (stream.read(raw, 7) != 7) return 0;
    const std::int32_t behaviour = raw[0] % 3;
    const std::uint8_t area = raw[1], scenario = raw[2];
    const bool europe = behaviour == port::kBehaviourEurope;
    const bool fast = ferrisStartsFast(behaviour, area, scenario);
    if (europe && fast != ((area == 5 && scenario == 4) || (area == 13 && scenario == 2))) std::abort();
    if (!europe && fast != (scenario == 2)) std::abort();
    const float rate = static_cast<float>(raw[3] % 200 + 1) / 100.0f;
    const float normal = ferrisNormalSpeed(behaviour, rate);
    if (!(normal > 0.0f) || normal >= 10.0f) std::abort();
    std::uint32_t bits = std::uint32_t{raw[3]} << 24 | std::uint32_t{raw[4]} << 16 | std::uint32_t{raw[5]} << 8 | raw[6];
    float speed;
    std::memcpy(&speed, &bits, 4);
    const float creak = cogwheelCreakParam(speed, behaviour);
    const float size = std::fabs(speed);
    const float floor = behaviour == port::kBehaviourJapan ? 3.0f : 0.01f;
    if (creak < 0.0f) {
      if (size > floor) std::abort();
    } else if (!(size > floor) || creak != (behaviour == port::kBehaviourJapan ? size : size * 10.0f)) {
      std::abort();
    }
  }
  if ((form & 0x2000000u) != 0) {
    // The hiding objects' and lamps' records keep the kinds their classes tell the pictures, the
    // boxes and the lamps by; a picture's colours come out in 0..255, or the cut record is refused.
    struct Kind {
      const char* name;
      std::uint32_t kind;
    };
    static constexpr Kind kKinds[] = {
        {"ChipShine", 0x40000012},  {"GraskJrSignM", 0x40000013}, {"SignCircle", 0x40000018},
        {"SignCross", 0x40000019},  {"SignTriangle", 0x4000001A}, {"star_sign", 0x40000020},
        {"PosterRudoza", 0x400001A1}, {"PictureRudoza", 0x400001A2}, {"WoodBox", 0x4000001C},
        {"WaterMelonBlock", 0x400002C3}, {"lamptrapspike", 0x4000001E}, {"lamptrapiron", 0x4000001D}};
    for (const Kind& k : kKinds) {
      const MapObjData* r = findMapObjData(k.name);
      if (r == nullptr || r->actorKind != k.kind) std::abort();
    }
    std::uint8_t colours[3][4];
    std::memset(colours, 0xA5, sizeof colours);
    const char* why = nullptr;
    if (!readPictureColours(stream, colours, &why)) {
      if (why == nullptr || *why == '\0') std::abort();
      return 0;
    }
  }
  if ((form & 0x1000000u) != 0) {
    // The one-up mushrooms' records keep the item kind the hero collects, and the jump mushroom's
    // triangle attribute is read whole or refused.
    for (const char* name : {"mushroom1up", "mushroom1upR", "mushroom1upX"}) {
      const MapObjData* r = findMapObjData(name);
      if (r == nullptr || r->actorKind != 0x20000005u) std::abort();
    }
    const std::int32_t before = stream.remaining();
    std::int32_t attribute = 0;
    if (!readRecordS32(stream, &attribute)) {
      if (before >= 4) std::abort();
      return 0;
    }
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
