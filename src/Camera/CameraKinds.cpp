// The kind table, the kind families and the kind parameter blocks.
#include "Camera/CameraKinds.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace {

// The index is the kind number, so the order is fixed: each name becomes part of a file path and
// of an entry name. Kind 10, TalkE, gives "/Camera/kindTalkE.prm" and the entry "mSLInbetTalkE".
constexpr const char* kKindNames[kCameraKindCount] = {
    "Follow",     "Parallel",     "MultiPlayer", "WallJump",  "HipAttack",  "RocketJump",    "Wire",
    "LNormal",    "MareUnderGround", "DefiniteD2", "TalkE",   "LeanMirror", "TalkA",         "UnderGround",
    "Indoor",     "Hang",         "WireHang",    "SandBird",  "Hovering",   "JumpCode",      "Calvetta",
    "Climb",      "FixA",         "FixB",        "FixC",      "FixD",       "FixE",          "FixF",
    "FixG",       "FixH",         "DefiniteA",   "DefiniteB", "DefiniteC",  "DefiniteD",     "DefiniteE",
    "DefiniteF",  "DefiniteG",    "DefiniteH",   "ExMap0",    "TowerA",     "TowerB",        "TowerC",
    "Slider",     "Diving",       "Turbo",       "TalkB",     "JetCoaster", "ParallelB",     "Surfing",
    "Swimming",   "ClimbJump",    "LookDown",    "RailFence", "FollowB",    "FollowC",       "TowerD",
    "CalvettaAttic", "BossGeso",  "FixI",        "DefiniteI", "Fence",      "MonteFence",    "MonteHang",
    "TalkC",      "TalkD",        "TowerE",      "CalvettaB", "Cancan",     "AquaticTurbo",  "FollowD",
    "FollowE",    "ParallelC",    "ParallelD",
};

// A family as a 73-bit set built from its list.
struct KindSet {
  // Kinds 0..63, one bit each.
  std::uint64_t low = 0;
  // Kinds 64..72 in bits 0..8.
  std::uint16_t high = 0;
  constexpr KindSet(std::initializer_list<std::int32_t> kinds) {
    for (std::int32_t k : kinds) {
      // Shifting a 64-bit value by 64 or more is undefined, hence the second word: kind 65 sets
      // bit 1 of high.
      if (k < 64) {
        low |= std::uint64_t{1} << k;
      } else {
        high = static_cast<std::uint16_t>(high | (1u << (k - 64)));
      }
    }
  }
  constexpr bool has(std::int32_t k) const {
    // Numbers outside the table belong to no family, kCameraKindAnimation (73) among them; the
    // test also keeps both shift counts in range.
    if (k < 0 || k >= kCameraKindCount) return false;
    return k < 64 ? ((low >> k) & 1u) != 0 : ((high >> (k - 64)) & 1u) != 0;
  }
};

constexpr KindSet kTalk{10, 12, 45, 63, 64};
constexpr KindSet kFixed{22, 23, 24, 25, 26, 27, 28, 29, 58};
constexpr KindSet kDefinite{9, 30, 31, 32, 33, 34, 35, 36, 37, 59};
constexpr KindSet kTower{39, 40, 41, 55, 65};
constexpr KindSet kFollow{0, 53, 54, 69, 70};
// The families overlap: kind 0 is in kFollow, in this set and in kSlopeFollowing, so a new kind
// has to be weighed against each list separately.
constexpr KindSet kPlayerFollowing{0,  1,  3,  4,  5,  6,  8,  11, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                   38, 42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 54, 56, 57, 60, 61, 62,
                                   66, 67, 68, 69, 70, 71, 72};
constexpr KindSet kKeptInHipDrop{8,  9,  11, 13, 14, 17, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                 35, 36, 37, 38, 39, 40, 41, 42, 47, 51, 55, 56, 57, 58, 59, 65, 66, 67, 71, 72};
constexpr KindSet kSlopeFollowing{0, 1, 4, 11, 14, 20, 38, 39, 40, 41, 42, 44, 47, 53, 54, 55, 56, 65, 66, 69, 70, 71, 72};
constexpr KindSet kWithoutHeightFollow{8, 13, 15, 18, 19, 43, 49, 51, 62, 65};

// "mSLInbet" + name for every kind, in static storage: the blocks live on stage heaps that come
// and go, the names outlive them all.
struct InbetNameTable {
  // The longest name, MareUnderGround, needs 8 + 15 characters and the terminator, 24 bytes of the
  // 32.
  char names[kCameraKindCount][32];
  InbetNameTable() {
    for (std::int32_t k = 0; k < kCameraKindCount; ++k) std::snprintf(names[k], sizeof names[k], "mSLInbet%s", kKindNames[k]);
  }
};
const InbetNameTable& InbetNames() {
  // Built on the first call, so a block constructed during static initialisation of another file
  // still finds the names filled in.
  static const InbetNameTable table;
  return table;
}

// FixC to FixH (24..29) and DefiniteC to DefiniteH (32..37) cut at once.
std::int16_t DefaultInbet(std::int32_t kind) { return (kind >= 24 && kind <= 29) || (kind >= 32 && kind <= 37) ? 1 : 16; }

template <typename T>
T SaneEntry(T value, T fallback) {
  // Only floating-point entries can hold NaN or infinity; integer entries pass through as read.
  if constexpr (std::is_floating_point_v<T>) {
    return std::isfinite(value) ? value : fallback;
  } else {
    return value;
  }
}

}  // namespace

const char* cameraKindName(std::int32_t kind) {
  return kind >= 0 && kind < kCameraKindCount ? kKindNames[kind] : nullptr;
}

bool isLNormalKind(std::int32_t kind) { return kind == kCamLNormal; }
bool isTalkKind(std::int32_t kind) { return kTalk.has(kind); }
bool isFixedKind(std::int32_t kind) { return kFixed.has(kind); }
bool isDefiniteKind(std::int32_t kind) { return kDefinite.has(kind); }
bool isTowerKind(std::int32_t kind) { return kTower.has(kind); }
bool isFollowKind(std::int32_t kind) { return kFollow.has(kind); }
bool isPlayerFollowingKind(std::int32_t kind) { return kPlayerFollowing.has(kind); }
bool isKeptInHipDropKind(std::int32_t kind) { return kKeptInHipDrop.has(kind); }
bool isSlopeFollowingKind(std::int32_t kind) { return kSlopeFollowing.has(kind); }
bool isWithoutHeightFollowKind(std::int32_t kind) { return kWithoutHeightFollow.has(kind); }

void TCameraKindBlock::setKind(std::int32_t kind) {
  // kind must lie in 0..72, where cameraKindName has a string to give. The longest path takes 32
  // bytes with its terminator.
  std::snprintf(mPathBuffer, sizeof mPathBuffer, "/Camera/kind%s.prm", cameraKindName(kind));
  mPath = mPathBuffer;
}

// The base starts with a null path, since the kind is not known until setKind. The entries
// declared as members are already built when this body runs, so the blend entries come after them.
TCameraKindBlock::TCameraKindBlock() : TParamBlock(nullptr) {
  mPathBuffer[0] = '\0';
  const InbetNameTable& table = InbetNames();
  for (std::int32_t k = 0; k < kCameraKindCount; ++k) {
    new (mInbet[k]) TParamT<std::int16_t>(this, table.names[k], DefaultInbet(k));
  }
}

// Entries made by placement new are not destroyed by the compiler. This body runs before the
// members and the base go, so the block they were given is still whole.
TCameraKindBlock::~TCameraKindBlock() {
  for (std::int32_t k = 0; k < kCameraKindCount; ++k) inbet(k).~TParamT<std::int16_t>();
}

void TCameraKindBlock::copyTo(TCameraParams* out) const {
  // A file's value the solver cannot work with (NaN, infinite) gives way to the default, so that
  // no bad number reaches the view.
#define KVR_CAMERA_COPY(type, name, value) out->name = SaneEntry(name.get(), static_cast<type>(value));
  // One assignment per listed entry, each with its own listed default as the fallback.
  KVR_CAMERA_KIND_ENTRIES(KVR_CAMERA_COPY)
#undef KVR_CAMERA_COPY
  const TCameraParams defaults;
  // A finite value can still be unusable: a field of view of 180 would give no projection, so it
  // becomes the default 50. Likewise a near clip of 0 or less becomes 10.
  if (!(out->mSLFovy > 0.0f && out->mSLFovy < 180.0f)) out->mSLFovy = defaults.mSLFovy;
  if (!(out->mSLNearClip > 0.0f)) out->mSLNearClip = defaults.mSLNearClip;
}

std::int16_t TCameraKindBlock::inbetFrames(std::int32_t toKind) const {
  // The range test has to come first, because inbet() indexes its storage unchecked.
  return toKind >= 0 && toKind < kCameraKindCount ? inbet(toKind).get() : 1;
}
