// The records that describe map objects by name: kind, manager, models and animations, hit
// cylinders, collision bodies, sounds, physical parameters and flags. The built-in table
// (MapObjTable.cpp) holds the game's 359 names; tests put tables of their own in its place.
#pragma once

#include <cstdint>

class ZSPInputStream;
class Z3DAnimTransform;
class Z3DModelResource;
struct Z3DFramePlayer;
struct Z3DModelInstance;

struct MapObjAnimEntry {
  const char* modelName = nullptr;  // null keeps the current model
  const char* animName = nullptr;   // without extension; null: none
  std::uint8_t animKind = 0;        // 0 .bck, 1 .blk, 2 .bpk, 3 .btp, 4 .btk, 5 .brk
  const char* extraName = nullptr;
  const char* soundAnim = nullptr;  // .bas path bound when the entry starts
};

struct MapObjAnimInfo {
  std::uint16_t count = 0;
  std::uint16_t modelCount = 0;  // 0: no model at all
  const MapObjAnimEntry* entries = nullptr;
};

struct MapObjHitSize {
  float attackRadius = 0.0f;  // negative: leave the current sizes
  float attackHeight = 0.0f;
  float damageRadius = 0.0f;
  float damageHeight = 0.0f;
};

struct MapObjHitInfo {
  std::uint32_t count = 0;
  std::uint32_t hitFlags = 0;
  float yOffsetFactor = 0.0f;
  const MapObjHitSize* sizes = nullptr;
};

struct MapObjCollisionEntry {
  const char* fileName = nullptr;  // in the "mapObj" folder, without ".col"
  std::uint16_t bodyFlags = 0;     // low two bits: the body kind
};

struct MapObjCollisionInfo {
  std::uint16_t count = 0;
  std::uint16_t capacity = 0;
  const MapObjCollisionEntry* entries = nullptr;
};

struct MapObjSoundInfo {
  std::uint32_t count = 0;
  const std::uint32_t* ids = nullptr;  // 0xFFFFFFFF: none
};

struct MapObjPhysicalInfo {
  std::uint32_t count = 0;  // 13 in every record
  const float* params = nullptr;
  std::uint32_t wallCheckFlags = 0;
};

// Sinking into goop and rising again: the depth step and the rise step per pass.
struct MapObjFloatInfo {
  float sinkStep = 0.0f;
  float riseStep = 0.0f;
  const char* modelName = nullptr;  // read by nothing
};

// A model whose named joint carries the object while it is held, and an animation whose joint 1
// moves the object along a path around its initial placement. What initMapObj loads for them is
// kept in the record itself, shared by every object of the name (the last one initialised wins).
// It lives on the stage's heap: forgetMapObjRunTimeData clears it when the stage goes, and an
// object whose files are missing leaves it null, so no stage reads what an earlier one loaded.
struct MapObjJointModelInfo {
  const char* modelPath = nullptr;
  const char* jointName = nullptr;
  mutable Z3DModelResource* model = nullptr;
  mutable Z3DModelInstance* instance = nullptr;
  mutable const float (*jointMtx)[4] = nullptr;  // the named joint's world matrix in `instance`
};

struct MapObjJointAnimInfo {
  const char* animPath = nullptr;
  mutable Z3DAnimTransform* anim = nullptr;
  mutable Z3DFramePlayer* frames = nullptr;
};

struct MapObjData {
  const char* name = nullptr;
  std::uint32_t actorKind = 0;
  const char* managerName = nullptr;
  const char* groupName = nullptr;
  const MapObjAnimInfo* anim = nullptr;
  const MapObjHitInfo* hit = nullptr;
  const MapObjCollisionInfo* collision = nullptr;
  const MapObjSoundInfo* sound = nullptr;
  const MapObjPhysicalInfo* physical = nullptr;
  const MapObjFloatInfo* floatInfo = nullptr;
  const MapObjJointModelInfo* jointModel = nullptr;
  const MapObjJointAnimInfo* jointAnim = nullptr;
  float shadowSize = 0.0f;
  std::uint32_t flags = 0;
};

// The physical parameters of moving objects: 13 in every record.
inline constexpr std::uint32_t kMapObjPhysicalCount = 13;

// Sound lists hold this many ids; the default list serves records without one.
inline constexpr std::uint32_t kMapObjSoundCount = 10;
extern const std::uint32_t kMapObjDefaultSounds[kMapObjSoundCount];

// The 16-bit key of a name: h = h × 3 + byte over its bytes.
std::uint16_t mapObjNameKey(const char* name);
// The record of a name; the end record (kind 0, nothing else but an empty animation list and one
// zero hit size) when the table has none. Keys are compared first, names only on a key match.
const MapObjData* findMapObjData(const char* name);
const MapObjData* mapObjEndRecord();
// The key of every record of the current table, computed once (the first manager does it); a
// lookup before that computes the keys as it walks.
void fillMapObjDataKeys();
// The stage is over: the joint models and joint animations that records hold are cleared, in the
// current table and in the built-in one.
void forgetMapObjRunTimeData();
// The table: record pointers ending at a null pointer or a record of kind 0. Null restores the
// built-in table.
void setMapObjDataTable(const MapObjData* const* table);
// The built-in table: 359 records, then the end record.
inline constexpr std::uint32_t kMapObjRecordCount = 359;
const MapObjData* const* builtInMapObjTable();

// Scene-record fields of every map object. The object name (big-endian u16 length, then the
// bytes) in a new array; null when the record ends before it.
char* readMapObjName(ZSPInputStream& stream);
// The hit height of records whose flag 0x80 asks for it; false when the record ends before it or
// it is not a height (not finite, below 0).
bool readMapObjHitHeight(ZSPInputStream& stream, float* out);

// The hide parameters of the item-hiding objects' scene records.
struct HideObjParams {
  std::uint32_t code = 0;
  float launchSpeed = 0.0f;
  float upSpeed = 0.0f;
  std::int32_t frames = 0;
};
// Item code, launch speed (× 0.06), upward speed (20 when negative), time (× 10; 1200 when not
// above 0), big-endian. False when the record ends before them, or when a speed is not finite (the
// item would fly to nowhere); `why`, when given, says which.
bool readHideObjParams(ZSPInputStream& stream, HideObjParams* out, const char** why = nullptr);
// A record's time in movement passes: × 10, or 1200 when not above 0.
std::int32_t recordTimeFrames(std::int32_t time);

// Scene fields of the items. Each reader is false when the record ends before its fields.
// A shine's: its appearance ("normal" 0, "quickly" 2, anything else 1; at most 32 bytes kept),
// its number (-1 is 120, no number) and its get camera (1: inside for 0; 0 for 1 and -1; else
// the value's lowest byte plus one).
struct ShineFields {
  std::int32_t appearKind = 1;
  std::uint32_t number = 120;
  std::uint8_t insideGetCamera = 0;
};
bool readShineFields(ZSPInputStream& stream, ShineFields* out);
// A nozzle box's: its item's record name (a new array the caller owns), whether its state word is
// "valid" (at most 32 bytes kept), and its launch speeds (horizontal × 0.02; vertical 20 when
// negative). Refused as well when a speed is not finite: the item would fly to nowhere. `why`
// says what was missing.
struct NozzleBoxFields {
  char* itemName = nullptr;
  bool valid = false;
  float speedH = 0.0f;
  float speedV = 0.0f;
};
bool readNozzleBoxFields(ZSPInputStream& stream, NozzleBoxFields* out, const char** why);
// A flag's texture name after its scene-actor block: at most kFlagTextureBytes bytes kept into
// `name` (kFlagTextureBytes + 1 chars). Refused when the record, its actor block included, ends
// before it; `why` says what was missing.
inline constexpr std::uint32_t kFlagTextureBytes = 64;
bool readFlagFields(ZSPInputStream& stream, char* name, const char** why);
// The flag manager's unused word (at most 8 bytes) after its named-object block; refused when
// the record ends before it.
bool readFlagManagerFields(ZSPInputStream& stream, const char** why);
// Scene fields of the grass, the pole manager and the revival graffiti; `why` says what was refused.
// A grass group's blade count (big-endian u32) after its scene-actor block: refused when the record
// ends inside the block or before the count, or when the count is above kMaxGrassBlades (one
// group's blades are one GX draw of three vertices each).
inline constexpr std::uint32_t kMaxGrassBlades = 4096;
bool readGrassBladeCount(ZSPInputStream& stream, std::uint32_t* count, const char** why);
// The pole manager's string (at most 32 bytes, not kept) after its named-object block.
bool readPoleManagerFields(ZSPInputStream& stream, const char** why);
// The revival graffiti's entries: a big-endian u32 count, then per entry the goop layer index and
// the value (two big-endian u32). Refused when cut, when the count is above kMaxRevivalEntries or a
// layer index is not below kMaxRevivalLayer (no stage has more goop layers); `count` is then 0.
inline constexpr std::uint32_t kMaxRevivalEntries = 20;
inline constexpr std::uint32_t kMaxRevivalLayer = 20;
struct RevivalEntryFields {
  std::int32_t layer = 0;
  std::uint32_t value = 0;
};
bool readRevivalPollutionFields(ZSPInputStream& stream, RevivalEntryFields (&entries)[kMaxRevivalEntries],
                                std::uint32_t* count, const char** why);
// A big-endian s32 field (a blue coin's number, a flower coin's value).
bool readRecordS32(ZSPInputStream& stream, std::int32_t* out);

// Scene fields of the exits, doors and switches.
// A switch's time in movement passes (recordTimeFrames), followed for the object switch by three
// colour components that are read past. False when the record ends before them.
bool readSwitchFields(ZSPInputStream& stream, bool withColours, std::int32_t* frames);
// A water spray's: the emission rate (÷ 100; 0.5 above 100), the effect's scale (÷ 100; 1.0 for
// −1) and four colour components (the lowest byte of each). Refused when cut or when the rate or
// scale is not a number; `why` says which.
struct WaterSprayFields {
  float rate = 0.0f;
  float effectScale = 1.0f;
  std::uint8_t colour[4] = {};
};
bool readWaterSprayFields(ZSPInputStream& stream, WaterSprayFields* out, const char** why);
// A damage volume's word (at most 32 bytes kept): "normal" is kind 0x10000036, "water"
// 0x40000053, anything else 0 (a volume that never hurts). False when the record ends before it.
bool readDamageKind(ZSPInputStream& stream, std::uint32_t* kind);

// A warp area's two model sets, for a player rising and for one falling through it: the low 16
// bits of two big-endian 32-bit values (-1 none). Refused when cut; `why` says so.
struct WarpAreaFields {
  std::int16_t up = -1;
  std::int16_t down = -1;
};
bool readWarpAreaFields(ZSPInputStream& stream, WarpAreaFields* out, const char** why);
// One big-endian f32 field that must be a number (false, with `cut` or `notNumber` as the reason,
// when the record ends before it or it is not one; *out is then untouched).
bool readFiniteF32(ZSPInputStream& stream, float* out, const char* cut, const char* notNumber, const char** why);
// A crane's swing range in degrees (big-endian f32). Refused when the record ends before it or it
// is not finite (the crane would swing without end); `why` says which.
bool readCraneRange(ZSPInputStream& stream, float* out, const char** why);
// Scene fields of the hill-stage objects; `why` says what was refused.
// The vertical water wheel's speed in degrees per pass (the stored value ÷ 1000); refused when cut
// or not a number.
bool readWatermillSpeed(ZSPInputStream& stream, float* speed, const char** why);
// The rotten leaf's rot time in passes (× 10); refused when cut, below 0, or too large to count.
bool readRotTime(ZSPInputStream& stream, std::int32_t* frames, const char** why);
// A seesaw lamp's depth below its initial height and its push strength (the stored value ×
// 0.0001); refused when cut or not numbers.
struct SeesawFields {
  float depth = 0.0f;
  float pushStrength = 0.0f;
};
bool readSeesawFields(ZSPInputStream& stream, SeesawFields* out, const char** why);
// A swing board's rope length (-1: 5000) and push factor (0 or above 10: 0.003); refused when cut
// or not numbers, or with a rope length not above 0.
struct SwingBoardFields {
  float ropeLength = 5000.0f;
  float pushFactor = 0.003f;
};
bool readSwingBoardFields(ZSPInputStream& stream, SwingBoardFields* out, const char** why);
// Scene fields of the rail platforms, the rail fence and the turning board; `why` says what was
// refused.
// A rail's name after the placement: at most `capacity` - 1 bytes kept into `name` (a rail fence
// keeps kRailNameBytes). Refused when the record ends inside the placement or before the name;
// `why` says which, and `name` is then empty.
inline constexpr std::uint32_t kRailNameBytes = 64;
bool readRailName(ZSPInputStream& stream, char* name, std::uint32_t capacity, const char** why);
// A lift's collision value (big-endian f32; the triangles' attribute when above 0); refused when
// cut or not a number.
bool readLiftCollisionValue(ZSPInputStream& stream, float* value, const char** why);
// A wood block's colour: four big-endian u32, the low bytes of the first three red, green and
// blue (the fourth is read past); refused when cut.
bool readWoodBlockColour(ZSPInputStream& stream, std::uint8_t (&rgb)[3], const char** why);
// A turning board's rate in degrees per frame (a big-endian s32 × 0.01); refused when cut.
bool readRollSpeed(ZSPInputStream& stream, float* speed, const char** why);
// A rideable cloud's two colours, each read as a wood block's (the fourth value of each has no
// effect); refused when cut, `why` saying which colour.
bool readCloudColours(ZSPInputStream& stream, std::uint8_t (&a)[3], std::uint8_t (&b)[3], const char** why);
// A puncher's launch speed (big-endian f32); refused when cut or not finite.
bool readPuncherSpeed(ZSPInputStream& stream, float* speed, const char** why);

// The bath water's parameter-file counts kept where its arrays and divisions allow: a drop set's
// count within 0..500 (its capacity) and the height image's side within 4..128. `clamped` says
// whether the value had to move.
std::int32_t clampBathDropCount(std::int32_t count, bool* clamped);
std::int32_t clampBathMeshTexWidth(std::int32_t width, bool* clamped);

// Scene fields of the beach's mirrors and melon goal; `why` says what was refused.
// A tilting mirror's half size (the stored value × 50), and in the scenario where the mirrors turn
// (`withSolvedPos`) a 64-byte block read past and the player's place once the mirror is solved.
// Refused when cut, when a value is not a number or when the half size is not above 0 (the tilt
// divides by it) or not finite.
struct LeanMirrorFields {
  float halfSize = 0.0f;
  float solvedPos[3] = {};
};
bool readLeanMirrorFields(ZSPInputStream& stream, bool withSolvedPos, LeanMirrorFields* out, const char** why);
// The melon goal's 32-byte block read past, then its shine's place (three big-endian f32); refused
// when cut or not numbers.
bool readGoalWatermelonFields(ZSPInputStream& stream, float (&shinePos)[3], const char** why);
// A picture's three colours: four big-endian s32 each (red, green, blue, alpha), each clamped to
// 0..255; refused when cut.
bool readPictureColours(ZSPInputStream& stream, std::uint8_t (&colours)[3][4], const char** why);
// The fluff manager's fields after its placement: the ride drop, the wind's strength (a number)
// and how long it blows, big-endian. Refused (`why` says so) when short or not a number.
struct FluffManagerFields {
  std::int32_t rideDrop = 0;
  float windStrength = 0.0f;
  std::int32_t windFrames = 0;
};
bool readFluffManagerFields(ZSPInputStream& stream, FluffManagerFields* out, const char** why);
