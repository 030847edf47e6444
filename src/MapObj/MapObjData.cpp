/*
 * Looks up map object records by name and decodes the extra fields that different kinds of object
 * store in their scene records. Lookup walks the current table, comparing 16-bit name keys before
 * the names themselves; the table, the cached keys and the table those keys belong to are shared
 * state, so the keys count only while the two tables agree. The field readers take big-endian
 * bytes from wherever the stream stands, so they must be called in the order the record was
 * written. They return false when the bytes run out or a value is refused, and those given a `why`
 * point it at a phrase for the report. Stored units are scaled and special values such as -1
 * replaced on the way out.
 */
#include "MapObj/MapObjData.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Zcore/ZCOHeap.h"
#include "Zstream/ZSPStream.h"
#include "port/disc/endian.h"

namespace {

// The table that lookups walk. It starts as the built-in one and setMapObjDataTable puts the
// built-in one back when given null.
const MapObjData* const* gTable = builtInMapObjTable();
// The keys of gTable's first records by index, once computed (records past them are keyed as the
// walk goes). A fixed array: the keys are often filled while a stage's heap is the current one, and
// must outlive it.
constexpr std::size_t kKeyRoom = 512;
std::uint16_t gKeys[kKeyRoom];
std::size_t gKeyCount = 0;
// The table gKeys was computed from. Null means the keys belong to no table and must not be used.
const MapObjData* const* gKeysOf = nullptr;

// A table ends at a null pointer or at a record whose actorKind is 0, so a record in the middle
// with kind 0 would hide those after it.
bool endsTable(const MapObjData* record) { return record == nullptr || record->actorKind == 0; }

}  // namespace

const std::uint32_t kMapObjDefaultSounds[kMapObjSoundCount] = {0xFFFFFFFFu, 14338, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                               0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                               14354,       0xFFFFFFFFu};

// Multiplies the running key by 3 and adds the next byte, kept to 16 bits: "ab" gives 97 * 3 + 98
// = 389. Null and the empty string both give 0. Different names can share a key, so a match has to
// be confirmed by comparing the names.
std::uint16_t mapObjNameKey(const char* name) {
  std::uint16_t h = 0;
  for (const char* p = name; p != nullptr && *p != '\0'; ++p)
    h = static_cast<std::uint16_t>(h * 3u + static_cast<std::uint8_t>(*p));
  return h;
}

// What a failed lookup returns. It comes from the built-in table even while another table is set,
// so a caller detects a miss by comparing with this record.
const MapObjData* mapObjEndRecord() { return builtInMapObjTable()[kMapObjRecordCount]; }

// Stops at the table's end or at kKeyRoom, whichever comes first. Records left over are still
// found, as findMapObjData computes their keys itself.
void fillMapObjDataKeys() {
  gKeyCount = 0;
  for (const MapObjData* const* at = gTable; !endsTable(*at) && gKeyCount < kKeyRoom; ++at)
    gKeys[gKeyCount++] = mapObjNameKey((*at)->name);
  gKeysOf = gTable;
}

// Returns the first record whose name matches exactly, so with duplicate names the earlier one
// wins. A null or unknown name gives the end record.
const MapObjData* findMapObjData(const char* name) {
  if (name == nullptr) return mapObjEndRecord();
  const std::uint16_t key = mapObjNameKey(name);
  const bool keyed = gKeysOf == gTable;
  std::size_t i = 0;
  for (const MapObjData* const* at = gTable; !endsTable(*at); ++at, ++i) {
    const MapObjData& record = **at;
    // The cached key stands for this record only if the cache was filled from this very table and
    // reaches index i; otherwise the key is computed now, which is slower but gives the same
    // result.
    const std::uint16_t recordKey = keyed && i < gKeyCount ? gKeys[i] : mapObjNameKey(record.name);
    // The null test is needed because a record without a name has key 0, the same as an empty
    // search name, and strcmp must not be given null.
    if (recordKey == key && record.name != nullptr && std::strcmp(record.name, name) == 0) return &record;
  }
  return mapObjEndRecord();
}

namespace {

// Clears the pointers that were filled in at run time but live in the static records, so that they
// don't outlast what they point to. Nothing is freed here; the owner of the data must do that.
void forgetRunTimeDataOf(const MapObjData* const* table) {
  for (const MapObjData* const* at = table; !endsTable(*at); ++at) {
    if (const MapObjJointAnimInfo* anim = (*at)->jointAnim) {
      anim->anim = nullptr;
      anim->frames = nullptr;
    }
    if (const MapObjJointModelInfo* model = (*at)->jointModel) {
      model->model = nullptr;
      model->instance = nullptr;
      model->jointMtx = nullptr;
    }
  }
}

}  // namespace

void forgetMapObjRunTimeData() {
  forgetRunTimeDataOf(gTable);
  // The built-in records may hold pointers from before another table was set, so they are cleared
  // as well.
  if (gTable != builtInMapObjTable()) forgetRunTimeDataOf(builtInMapObjTable());
}

void setMapObjDataTable(const MapObjData* const* table) {
  gTable = table != nullptr ? table : builtInMapObjTable();
  // Setting the table that is already keyed keeps its keys. Any other table drops them, and
  // lookups compute keys as they go until fillMapObjDataKeys is called.
  if (gKeysOf != gTable) {
    gKeyCount = 0;
    gKeysOf = nullptr;
  }
}

namespace {

// A big-endian f32 of a scene record.
float f32Of(const std::uint8_t* b) {
  // The bits are assembled in host order first and then copied into the float, since reading them
  // through a float pointer would break the aliasing rules.
  const std::uint32_t bits = port::disc::load_be32(b);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

constexpr std::int32_t kFieldWordBytes = 32;


// A name read for a record that is then refused. Records are read while a stage's solid heap is
// current, which frees no single block and refuses each free aloud: the name stays in it then.
void dropName(char* name) {
  if (!ZCOHeap::inSolidHeap(name)) delete[] name;
}

}  // namespace

// The name is allocated and belongs to the caller. Null means failure.
char* readMapObjName(ZSPInputStream& stream) {
  char* name = stream.readStringNew();
  // A string can come back even though the stream failed while reading it, so the error state is
  // tested too and the partial name dropped.
  if (name != nullptr && stream.hasError()) {
    dropName(name);
    return nullptr;
  }
  return name;
}

// Refuses a height that is negative, infinite or not a number. `out` is written only on success.
bool readMapObjHitHeight(ZSPInputStream& stream, float* out) {
  std::uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  const float h = f32Of(b);
  if (!std::isfinite(h) || h < 0.0f) return false;
  *out = h;
  return true;
}

// Sixteen bytes: code, launch speed, upward speed, time. Here `why` may be null, and `out` stays
// untouched on failure.
bool readHideObjParams(ZSPInputStream& stream, HideObjParams* out, const char** why) {
  std::uint8_t b[16];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    if (why != nullptr) *why = "ends before its hide parameters (16 bytes)";
    return false;
  }
  const float up = f32Of(b + 8);
  if (!std::isfinite(f32Of(b + 4)) || !std::isfinite(up)) {
    if (why != nullptr) *why = "has a launch speed that is not a number";
    return false;
  }
  out->code = port::disc::load_be32(b);
  // A stored 100 becomes 6. A negative upward speed is replaced by 20, while 0 is kept as 0.
  out->launchSpeed = f32Of(b + 4) * 0.06f;
  out->upSpeed = up < 0.0f ? 20.0f : up;
  out->frames = recordTimeFrames(static_cast<std::int32_t>(port::disc::load_be32(b + 12)));
  return true;
}

// A time of 12 gives 120 frames; 0 or a negative time gives 1200. The product is formed unsigned
// because signed overflow is undefined: 214748365 wraps to a negative count instead.
std::int32_t recordTimeFrames(std::int32_t time) {
  // Tenths of the time, wrapping as 32-bit arithmetic does for times no record holds.
  return time > 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(time) * 10u) : 1200;
}

bool readRecordS32(ZSPInputStream& stream, std::int32_t* out) {
  std::uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  *out = static_cast<std::int32_t>(port::disc::load_be32(b));
  return true;
}

// Reads a word, then a number, then a camera value; `out` is filled only once all three have been
// read.
bool readShineFields(ZSPInputStream& stream, ShineFields* out) {
  char appearance[kFieldWordBytes + 1] = {};
  if (stream.readString(appearance, sizeof appearance) == nullptr || stream.hasError()) return false;
  std::int32_t number = 0, camera = 0;
  if (!readRecordS32(stream, &number) || !readRecordS32(stream, &camera)) return false;
  // "normal" gives 0 and "quickly" gives 2. Other words, the empty one included, give 1 and are
  // not refused.
  out->appearKind = std::strcmp(appearance, "normal") == 0 ? 0 : (std::strcmp(appearance, "quickly") == 0 ? 2 : 1);
  // Only -1 stands for 120. Other negative numbers pass through as large unsigned values.
  out->number = number == -1 ? 120u : static_cast<std::uint32_t>(number);
  // The stored value is not used directly: 0 gives 1, 1 and -1 give 0, and others give their low
  // byte plus one, so 2 gives 3. The sum is cut to 8 bits, so a low byte of 255 gives 0.
  if (camera == 0) out->insideGetCamera = 1;
  else if (camera == 1 || camera == -1) out->insideGetCamera = 0;
  else out->insideGetCamera = static_cast<std::uint8_t>((camera & 0xFF) + 1);
  return true;
}

// Reads an allocated item name, a state word and two speeds. `why` must not be null, and `out` is
// written only on success.
bool readNozzleBoxFields(ZSPInputStream& stream, NozzleBoxFields* out, const char** why) {
  char* name = readMapObjName(stream);
  if (name == nullptr) {
    *why = "ends before its item name";
    return false;
  }
  char state[kFieldWordBytes + 1] = {};
  std::uint8_t b[8];
  if (stream.readString(state, sizeof state) == nullptr || stream.hasError()) {
    *why = "ends before its state word";
  } else if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before its launch speeds";
  } else if (!std::isfinite(f32Of(b)) || !std::isfinite(f32Of(b + 4))) {
    *why = "has a launch speed that is not a number";
  } else {
    // From here the allocated name belongs to `out`, which is why this branch returns before the
    // dropName below.
    out->itemName = name;
    out->valid = std::strcmp(state, "valid") == 0;
    // A stored 50 becomes 1. The vertical speed is not scaled, and a negative one is replaced by
    // 20.
    out->speedH = f32Of(b) * 0.02f;
    const float v = f32Of(b + 4);
    out->speedV = v < 0.0f ? 20.0f : v;
    return true;
  }
  // The failing branches after the name was read all arrive here, so the name is given up in one
  // place.
  dropName(name);
  return false;
}

// `withColours` must match the kind of record: a wrong choice leaves the stream 12 bytes off for
// whatever is read next. `frames` is written only after everything has been read.
bool readSwitchFields(ZSPInputStream& stream, bool withColours, std::int32_t* frames) {
  std::int32_t time = 0;
  if (!readRecordS32(stream, &time)) return false;
  // The object switch's three colour components are read past: nothing uses them.
  std::uint8_t colours[12];
  if (withColours && stream.read(colours, sizeof colours) != static_cast<std::int32_t>(sizeof colours)) return false;
  *frames = recordTimeFrames(time);
  return true;
}

bool readWaterSprayFields(ZSPInputStream& stream, WaterSprayFields* out, const char** why) {
  std::uint8_t b[24];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before its rate, scale and colour";
    return false;
  }
  const float rate = f32Of(b);
  const float scale = f32Of(b + 4);
  if (!std::isfinite(rate) || !std::isfinite(scale)) {
    *why = "has a rate or scale that is not a number";
    return false;
  }
  // The rate is a percentage: 25 becomes 0.25 and 100 becomes 1, but anything above 100 falls back
  // to 0.5 and is not clamped to 1.
  out->rate = rate > 100.0f ? 0.5f : rate / 100.0f;
  // A stored -1 means the normal scale of 1; otherwise this is a percentage too, so 150 gives 1.5.
  out->effectScale = scale == -1.0f ? 1.0f : scale / 100.0f;
  // Each component is a big-endian 32-bit word of which only the lowest byte is kept, at offsets
  // 11, 15, 19 and 23. A value above 255 is therefore cut, not clamped: 256 gives 0.
  for (int i = 0; i < 4; ++i) out->colour[i] = b[8 + 4 * i + 3];
  return true;
}

bool readWarpAreaFields(ZSPInputStream& stream, WarpAreaFields* out, const char** why) {
  std::int32_t up = 0, down = 0;
  if (!readRecordS32(stream, &up)) {
    *why = "ends before its rising model set";
    return false;
  }
  if (!readRecordS32(stream, &down)) {
    *why = "ends before its falling model set";
    return false;
  }
  // Keeps the low 16 bits as a signed number: -1 stays -1, while 65536 becomes 0.
  out->up = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(up) & 0xFFFFu));
  out->down = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(down) & 0xFFFFu));
  return true;
}

// An unknown word is not a failure: it gives kind 0 and true. False means only that the word could
// not be read.
bool readDamageKind(ZSPInputStream& stream, std::uint32_t* kind) {
  char word[kFieldWordBytes + 1] = {};
  if (stream.readString(word, sizeof word) == nullptr || stream.hasError()) return false;
  if (std::strcmp(word, "normal") == 0) *kind = 0x10000036;
  else if (std::strcmp(word, "water") == 0) *kind = 0x40000053;
  else *kind = 0;
  return true;
}

// `cut` and `notNumber` are the phrases for a short read and for a value that is not finite. The
// chosen pointer itself is stored in `why`, so the text must outlive the call, as string literals
// do.
bool readFiniteF32(ZSPInputStream& stream, float* out, const char* cut, const char* notNumber, const char** why) {
  std::uint8_t b[4];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = cut;
    return false;
  }
  const float v = f32Of(b);
  if (!std::isfinite(v)) {
    *why = notNumber;
    return false;
  }
  *out = v;
  return true;
}

// Stored in thousandths: 250 gives 0.25. The sign is kept.
bool readWatermillSpeed(ZSPInputStream& stream, float* speed, const char** why) {
  float v = 0.0f;
  if (!readFiniteF32(stream, &v, "ends before the wheel's speed", "has a wheel speed that is not a number", why))
    return false;
  *speed = v / 1000.0f;
  return true;
}

bool readRotTime(ZSPInputStream& stream, std::int32_t* frames, const char** why) {
  std::int32_t time = 0;
  if (!readRecordS32(stream, &time)) {
    *why = "ends before the rot time";
    return false;
  }
  // The upper bound keeps the multiplication from overflowing: 214748364 * 10 = 2147483640 still
  // fits. Unlike in recordTimeFrames, a time of 0 is accepted and stays 0.
  if (time < 0 || time > INT32_MAX / 10) {
    *why = "has a rot time out of range";
    return false;
  }
  *frames = time * 10;
  return true;
}

// The depth is taken as stored, while the strength is scaled down: 100 becomes 0.01.
bool readSeesawFields(ZSPInputStream& stream, SeesawFields* out, const char** why) {
  std::uint8_t b[8];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before the lamp's depth and push strength";
    return false;
  }
  const float depth = f32Of(b), strength = f32Of(b + 4);
  if (!std::isfinite(depth) || !std::isfinite(strength)) {
    *why = "has a lamp depth or push strength that is not a number";
    return false;
  }
  out->depth = depth;
  out->pushStrength = strength * 0.0001f;
  return true;
}

bool readFluffManagerFields(ZSPInputStream& stream, FluffManagerFields* out, const char** why) {
  std::uint8_t b[12];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before the fluff manager's ride drop, wind strength and wind frames";
    return false;
  }
  // Only the middle word is a float and needs the check; the words on either side are integers,
  // for which any bit pattern is a number.
  const float strength = f32Of(b + 4);
  if (!std::isfinite(strength)) {
    *why = "has a fluff wind strength that is not a number";
    return false;
  }
  out->rideDrop = static_cast<std::int32_t>(port::disc::load_be32(b));
  out->windStrength = strength;
  out->windFrames = static_cast<std::int32_t>(port::disc::load_be32(b + 8));
  return true;
}

bool readSwingBoardFields(ZSPInputStream& stream, SwingBoardFields* out, const char** why) {
  std::uint8_t b[8];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before the swing board's rope length and push factor";
    return false;
  }
  float length = f32Of(b);
  float factor = f32Of(b + 4);
  if (!std::isfinite(length) || !std::isfinite(factor)) {
    *why = "has a swing board rope length or push factor that is not a number";
    return false;
  }
  // This must come before the test for lengths not above 0, which would otherwise refuse the
  // stored -1.
  if (length == -1.0f) length = 5000.0f;
  // A board on no rope would divide its swing by nothing; the stored -1 is the only stand-in.
  if (length <= 0.0f) {
    *why = "gives the swing board a rope length not above 0";
    return false;
  }
  // A factor of 0 or above 10 is replaced by 0.003. Exactly 10 is kept, and so is a negative
  // factor.
  if (factor == 0.0f || factor > 10.0f) factor = 0.003f;
  out->ropeLength = length;
  out->pushFactor = factor;
  return true;
}

// `name` needs room for kFlagTextureBytes + 1 characters. The error test up front tells a failure
// in the fields read earlier from one in the name itself; on either, `name` is left as an empty
// string.
bool readFlagFields(ZSPInputStream& stream, char* name, const char** why) {
  if (stream.hasError()) {
    *why = "ends inside its placement";
  } else if (stream.readString(name, kFlagTextureBytes + 1) == nullptr || stream.hasError()) {
    *why = "ends before its texture name";
  } else {
    return true;
  }
  name[0] = '\0';
  return false;
}

// The word is read and discarded, so the result only tells whether the record is long enough.
bool readFlagManagerFields(ZSPInputStream& stream, const char** why) {
  char unused[8 + 1];
  if (stream.hasError() || stream.readString(unused, sizeof unused) == nullptr || stream.hasError()) {
    *why = "ends before its word";
    return false;
  }
  return true;
}

// `count` is 0 after any failure, so a caller that ignores the result makes no blades. A count
// equal to kMaxGrassBlades is still accepted.
bool readGrassBladeCount(ZSPInputStream& stream, std::uint32_t* count, const char** why) {
  *count = 0;
  std::uint8_t b[4];
  if (stream.hasError()) {
    *why = "ends inside its placement";
    return false;
  }
  if (stream.read(b, 4) != 4) {
    *why = "ends before its blade count";
    return false;
  }
  const std::uint32_t n = port::disc::load_be32(b);
  if (n > kMaxGrassBlades) {
    *why = "gives more blades than a group holds";
    return false;
  }
  *count = n;
  return true;
}

bool readPoleManagerFields(ZSPInputStream& stream, const char** why) {
  char unused[32 + 1];
  if (stream.hasError() || stream.readString(unused, sizeof unused) == nullptr || stream.hasError()) {
    *why = "ends before its string";
    return false;
  }
  return true;
}

// `count` stays 0 until the whole list has been read. After a failure some entries may already be
// filled, so only `count` tells how many are valid.
bool readRevivalPollutionFields(ZSPInputStream& stream, RevivalEntryFields (&entries)[kMaxRevivalEntries],
                                std::uint32_t* count, const char** why) {
  *count = 0;
  std::uint8_t b[8];
  if (stream.hasError() || stream.read(b, 4) != 4) {
    *why = "ends before its entry count";
    return false;
  }
  const std::uint32_t n = port::disc::load_be32(b);
  // Must come before the loop, as it keeps the index inside `entries`. The count is unsigned, so a
  // stored -1 is 4294967295 and is refused here too.
  if (n > kMaxRevivalEntries) {
    *why = "lists more entries than a stage has goop layers";
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (stream.read(b, 8) != 8) {
      *why = "ends inside its entries";
      return false;
    }
    const std::uint32_t layer = port::disc::load_be32(b);
    if (layer >= kMaxRevivalLayer) {
      *why = "names a goop layer beyond the last a stage can have";
      return false;
    }
    entries[i].layer = static_cast<std::int32_t>(layer);
    entries[i].value = port::disc::load_be32(b + 4);
  }
  *count = n;
  return true;
}

bool readCraneRange(ZSPInputStream& stream, float* out, const char** why) {
  return readFiniteF32(stream, out, "ends before the crane's swing range",
                       "gives the crane a swing range that is not a number", why);
}

// Works like readFlagFields with the caller's own buffer size. The capacity test at the end avoids
// writing a terminator into a buffer of no bytes.
bool readRailName(ZSPInputStream& stream, char* name, std::uint32_t capacity, const char** why) {
  if (stream.hasError()) {
    *why = "ends inside its placement";
  } else if (stream.readString(name, capacity) == nullptr || stream.hasError()) {
    *why = "ends before its rail name";
  } else {
    return true;
  }
  if (capacity != 0) name[0] = '\0';
  return false;
}

bool readLiftCollisionValue(ZSPInputStream& stream, float* value, const char** why) {
  return readFiniteF32(stream, value, "ends before the lift's collision value",
                       "has a lift collision value that is not a number", why);
}

// Reads four words but uses three, taking the lowest byte of each at offsets 3, 7 and 11. The
// fourth is consumed so that the stream stands at the next field.
bool readWoodBlockColour(ZSPInputStream& stream, std::uint8_t (&rgb)[3], const char** why) {
  std::uint8_t b[16];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) {
    *why = "ends before the block's colour";
    return false;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = b[4 * i + 3];
  return true;
}

// Stored as an integer in hundredths: 150 gives 1.5 and -50 gives -0.5.
bool readRollSpeed(ZSPInputStream& stream, float* speed, const char** why) {
  std::int32_t v = 0;
  if (!readRecordS32(stream, &v)) {
    *why = "ends before the board's turning rate";
    return false;
  }
  *speed = static_cast<float>(v) * 0.01f;
  return true;
}

// Two colours of 16 bytes each. The phrase set by readWoodBlockColour is overwritten so that the
// report names the right colour. `a` has already been written if the second one fails.
bool readCloudColours(ZSPInputStream& stream, std::uint8_t (&a)[3], std::uint8_t (&b)[3], const char** why) {
  if (!readWoodBlockColour(stream, a, why)) {
    *why = "ends before the cloud's first colour";
    return false;
  }
  if (!readWoodBlockColour(stream, b, why)) {
    *why = "ends before the cloud's second colour";
    return false;
  }
  return true;
}

bool readPuncherSpeed(ZSPInputStream& stream, float* speed, const char** why) {
  std::int32_t v = 0;
  if (!readRecordS32(stream, &v)) {
    *why = "ends before the puncher's launch speed";
    return false;
  }
  float f;
  // The word holds a float, so its bits are reinterpreted, not converted: 0x41200000 gives 10,
  // where a cast would give 1092616192.
  std::memcpy(&f, &v, sizeof f);
  if (!std::isfinite(f)) {
    *why = "gives a launch speed that is not a finite number";
    return false;
  }
  *speed = f;
  return true;
}

// Keeps the count within 0 to 500 and reports whether it had to change: 600 gives 500 with
// `clamped` true, 500 stays with `clamped` false.
std::int32_t clampBathDropCount(std::int32_t count, bool* clamped) {
  const std::int32_t kept = count < 0 ? 0 : (count > 500 ? 500 : count);
  *clamped = kept != count;
  return kept;
}

// Keeps the width within 4 to 128. It isn't rounded to a power of two: 100 stays 100.
std::int32_t clampBathMeshTexWidth(std::int32_t width, bool* clamped) {
  const std::int32_t kept = width < 4 ? 4 : (width > 128 ? 128 : width);
  *clamped = kept != width;
  return kept;
}

namespace {

// Three big-endian floats that must all be numbers; false (nothing written) otherwise.
bool readFinitePoint(ZSPInputStream& stream, float (&out)[3]) {
  std::uint8_t b[12];
  if (stream.read(b, sizeof b) != static_cast<std::int32_t>(sizeof b)) return false;
  const float p[3] = {f32Of(b), f32Of(b + 4), f32Of(b + 8)};
  for (float v : p)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < 3; ++i) out[i] = p[i];
  return true;
}

// Reads and discards at most 64 bytes. A larger `n` is refused before anything is read, so the
// buffer must grow with any longer block.
bool skipBytes(ZSPInputStream& stream, std::int32_t n) {
  std::uint8_t b[64];
  return n <= static_cast<std::int32_t>(sizeof b) && stream.read(b, n) == n;
}

}  // namespace

// `withSolvedPos` says whether the record carries the 64-byte block and the point after it.
// Without them solvedPos is set to zeros. `out` is written only at the end, so a refused record
// leaves it unchanged.
bool readLeanMirrorFields(ZSPInputStream& stream, bool withSolvedPos, LeanMirrorFields* out, const char** why) {
  float size = 0.0f;
  if (!readFiniteF32(stream, &size, "ends before the mirror's size", "gives the mirror a size that is not a number",
                     why))
    return false;
  // The product is tested as well because a finite size can still overflow once scaled: 1e38 * 50
  // is infinite. An accepted size of 3 gives a half size of 150.
  if (!(size > 0.0f) || !std::isfinite(size * 50.0f)) {
    *why = "gives the mirror a size that is not above 0, or too large to scale";
    return false;
  }
  float solved[3] = {};
  if (withSolvedPos) {
    if (!skipBytes(stream, 64)) {
      *why = "ends inside the mirror's 64-byte block";
      return false;
    }
    if (!readFinitePoint(stream, solved)) {
      *why = "ends before the player's place of a solved mirror, or it is not a number";
      return false;
    }
  }
  out->halfSize = size * 50.0f;
  for (int i = 0; i < 3; ++i) out->solvedPos[i] = solved[i];
  return true;
}

// Passes over 32 bytes and then reads the point, which is left unchanged on failure.
bool readGoalWatermelonFields(ZSPInputStream& stream, float (&shinePos)[3], const char** why) {
  if (!skipBytes(stream, 32)) {
    *why = "ends inside the goal's 32-byte block";
    return false;
  }
  if (!readFinitePoint(stream, shinePos)) {
    *why = "ends before its shine's place, or it is not a number";
    return false;
  }
  return true;
}

// Three colours of four components, each stored as a 32-bit integer, so 48 bytes in all. If the
// stream ends early, the components already read stay written.
bool readPictureColours(ZSPInputStream& stream, std::uint8_t (&colours)[3][4], const char** why) {
  for (auto& colour : colours) {
    for (std::uint8_t& c : colour) {
      std::int32_t v = 0;
      if (!readRecordS32(stream, &v)) {
        *why = "ends before the picture's colours";
        return false;
      }
      // Clamped, unlike the block and spray colours, which keep the low byte: 300 gives 255 here
      // and -5 gives 0.
      c = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return true;
}
