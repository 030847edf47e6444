/*
 * Draws models in groups that share lighting, by loading a pair's light just before drawing the
 * buffers its models were entered into. The manager's constructor makes four sets from kKinds, and
 * markLightSetUsed flags those that are wanted. setupSets then builds pairs for the flagged sets
 * alone, so marking comes first, and the scene's light and ambient arrays must be findable by
 * then. In each pass the manager picks the used sets by the pass bits, and a set walks its pairs.
 * Allocations do not throw, so sets, pairs, buffers and lights may be null and are tested before
 * use.
 */
#include "Strategic/gxstate/LightManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "nimbus/gx/gx.h"

namespace {

// Set names, sun lights and ambients as the stage's scene names them (Shift-JIS).
constexpr char kPlayerSet[] = "\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x97\x70\x83\x89\x83\x43\x83\x67";
constexpr char kPlayerSun[] = "\x91\xBE\x97\x7A\x81\x69\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x81\x6A";
constexpr char kPlayerAmbient[] =
    "\x91\xBE\x97\x7A\x83\x41\x83\x93\x83\x72\x83\x47\x83\x93\x83\x67\x81\x69\x83\x76\x83\x8C\x83\x43\x83\x84\x81"
    "\x5B\x81\x6A";
constexpr char kObjectSet[] = "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x97\x70\x83\x89\x83\x43\x83\x67";
constexpr char kObjectSun[] = "\x91\xBE\x97\x7A\x81\x69\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x81\x6A";
constexpr char kObjectAmbient[] =
    "\x91\xBE\x97\x7A\x83\x41\x83\x93\x83\x72\x83\x47\x83\x93\x83\x67\x81\x69\x83\x49\x83\x75\x83\x57\x83\x46\x83"
    "\x4E\x83\x67\x81\x6A";
constexpr char kMapObjectSet[] =
    "\x83\x7D\x83\x62\x83\x76\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x97\x70\x83\x89\x83\x43\x83\x67";
constexpr char kMapObjectSun[] = "\x83\x7D\x83\x62\x83\x76\x83\x49\x83\x75\x83\x57\x83\x46\x91\xBE\x97\x7A";
constexpr char kMapObjectShade[] = "\x83\x7D\x83\x62\x83\x76\x83\x49\x83\x75\x83\x57\x83\x46\x89\x65";
constexpr char kIndirectSet[] =
    "\x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67\x83\x82\x83\x66\x83\x8B\x97\x70\x83\x89\x83\x43\x83"
    "\x67";
constexpr char kIndirectSun[] = "\x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67\x91\xBE\x97\x7A";
constexpr char kIndirectShade[] = "\x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67\x89\x65";

// The index of the first named entry of that name, or -1.
template <class Entry>
std::int32_t indexOfName(const Entry* entries, std::int32_t count, const char* name) {
  if (entries == nullptr) return -1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (entries[i].mName != nullptr && std::strcmp(entries[i].mName, name) == 0) return i;
  }
  return -1;
}

std::int32_t findLight(const char* name) {
  const TLightAry* a = findSceneLightArray();
  return a != nullptr ? indexOfName(a->mLights, a->mCount, name) : -1;
}

std::int32_t findAmbient(const char* name) {
  const TAmbAry* a = findSceneAmbientArray();
  return a != nullptr ? indexOfName(a->mColors, a->mCount, name) : -1;
}

// The name of ambient entry k, or "" outside the array.
const char* ambientName(std::int32_t k) {
  const TAmbAry* a = findSceneAmbientArray();
  if (a == nullptr || a->mColors == nullptr || k < 0 || k >= a->mCount || a->mColors[k].mName == nullptr) return "";
  return a->mColors[k].mName;
}

}  // namespace

// Points to the manager constructed last; the destructor clears it only if it still names the
// manager being destroyed.
TLightManager* gLightManager = nullptr;

// The position is the set number that markLightSetUsed takes and TLightManager::perform runs, so
// the order must not change. Sets 1 to 3 look up the same sun and ambient names; sets 2 and 3
// bring their own pair names, and set 0 alone asks for the player's light class.
const TLightSet::TKind TLightSet::kKinds[4] = {
    {kPlayerSet, kPlayerSun, kPlayerAmbient, {nullptr, nullptr}, 128, true},
    {kObjectSet, kObjectSun, kObjectAmbient, {nullptr, nullptr}, 256, false},
    {kMapObjectSet, kObjectSun, kObjectAmbient, {kMapObjectSun, kMapObjectShade}, 256, false},
    {kIndirectSet, kObjectSun, kObjectAmbient, {kIndirectSun, kIndirectShade}, 256, false},
};

// The buffer names are built in the pair's own arrays and so live as long as the pair. Each array
// holds 49 bytes and a terminator: a 46-byte name keeps its whole suffix, while a 48-byte one
// keeps just the suffix's first letter.
TLightDrawBufPair::TLightDrawBufPair(std::int32_t index, std::uint32_t buckets, const char* name)
    : TViewObj(name), mIndex(index) {
  std::snprintf(mOpaqueName, sizeof mOpaqueName, "%s%s", name, "opa");
  std::snprintf(mTranslucentName, sizeof mTranslucentName, "%s%s", name, "xlu");
  mOpaque = new (std::nothrow) TDrawBufObj(TDrawBufObj::kOpaque, buckets, mOpaqueName);
  mTranslucent = new (std::nothrow) TDrawBufObj(TDrawBufObj::kTranslucent, buckets, mTranslucentName);
}

TLightDrawBufPair::~TLightDrawBufPair() {
  delete mOpaque;
  delete mTranslucent;
  delete mLight;
}

// The pair owns the light from here on and deletes it in its destructor.
void TLightDrawBufPair::attachLight(TLightCommon* light) {
  mLight = light;
  if (light != nullptr) light->afterLoad();
}

// Loads the light and draws nothing; TLightSet::perform draws the buffers right after this call.
void TLightDrawBufPair::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassLight) != 0 && mLight != nullptr) mLight->setLight(context, mIndex);
}

TLightSet::~TLightSet() {
  if (mPairs == nullptr) return;
  for (std::int32_t i = 0; i < mPairCount; ++i) delete mPairs[i];
  delete[] mPairs;
}

// Runs once per set, as mPairs is overwritten without a look at earlier pairs.
void TLightSet::setup() {
  const std::int32_t sun = findLight(mKind.sunLight);
  const std::int32_t ambient = findAmbient(mKind.firstAmbient);
  // The trailing () sets the entries to null, so a pair that fails to allocate below stays null
  // and the loops over the pairs skip it.
  mPairs = new (std::nothrow) TLightDrawBufPair*[mPairCount]();
  if (mPairs == nullptr) return;
  // With the first ambient found at index 4, pairs 0 and 1 of a set without pair names of its own
  // are named after ambient entries 4 and 5.
  for (std::int32_t i = 0; i < mPairCount; ++i) {
    // The pair keeps only a pointer to its name: the ambient entry's, or the set's constant.
    const char* name = mKind.pairNames[i] != nullptr ? mKind.pairNames[i] : ambientName(ambient + i);
    auto* pair = new (std::nothrow) TLightDrawBufPair(i, mKind.buckets, name);
    if (pair == nullptr) continue;
    TLightCommon* light = mKind.playerLight ? new (std::nothrow) TLightRuvio("<TLightRuvio>")
                                            : new (std::nothrow) TLightCommon("<TLightCommon>");
    pair->attachLight(light);
    // attachLight has already run afterLoad with both bases at 0. It runs again here, after the
    // bases are set, so that anything it takes from them belongs to this set.
    if (light != nullptr) {
      light->mAmbientBase = ambient;
      light->mLightBase = sun;
      light->afterLoad();
    }
    mPairs[i] = pair;
  }
}

// A light pass with only the opaque bit goes light 0, opaque 0, light 1, opaque 1. Loading and
// drawing must stay in one loop, because pair 1's light replaces pair 0's in the same GX lights.
// With neither buffer bit the lights are loaded and nothing is drawn.
void TLightSet::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mPairs == nullptr) return;
  if ((passFlags & kZSGPassLight) != 0) {
    for (std::int32_t i = 0; i < mPairCount; ++i) {
      TLightDrawBufPair* p = mPairs[i];
      if (p == nullptr) continue;
      p->perform(kZSGPassLight, context);
      if ((passFlags & kLightPassOpaque) != 0 && p->mOpaque != nullptr) p->mOpaque->perform(kZSGPassDraw, context);
      if ((passFlags & kLightPassTranslucent) != 0 && p->mTranslucent != nullptr) {
        p->mTranslucent->perform(kZSGPassDraw, context);
      }
    }
  }
  if ((passFlags & kZSGPassDrawBuf) != 0) {
    for (std::int32_t i = 0; i < mPairCount; ++i) {
      TLightDrawBufPair* p = mPairs[i];
      if (p == nullptr) continue;
      // The buffers get fixed flags instead of passFlags, so they do not see the manager's own
      // bits.
      if (p->mOpaque != nullptr) p->mOpaque->perform(kZSGPassDrawBuf | kZSGPassSetup, context);
      if (p->mTranslucent != nullptr) p->mTranslucent->perform(kZSGPassDrawBuf | kZSGPassSetup, context);
    }
  }
}

// A set first marked after setupSets has no pairs, and its perform returns at once.
void markLightSetUsed(std::int32_t n) {
  if (gLightManager == nullptr || n < 0 || n >= 4 || gLightManager->mSets[n] == nullptr) return;
  gLightManager->mSets[n]->mUsed = 1;
}

TLightManager::TLightManager(const char* name) : TViewObj(name) {
  for (int i = 0; i < 4; ++i) mSets[i] = new (std::nothrow) TLightSet(TLightSet::kKinds[i]);
  gLightManager = this;
}

TLightManager::~TLightManager() {
  for (TLightSet* s : mSets) delete s;
  if (gLightManager == this) gLightManager = nullptr;
}

// The point light starts from light entry 0. Without one it keeps its defaults, colour 0 at the
// origin.
void TLightManager::afterLoad() {
  const TLightAry* lights = findSceneLightArray();
  if (lights == nullptr || lights->mLights == nullptr || lights->mCount < 1) return;
  GXQueryLightColor(&lights->mLights[0].mLightObj, &mPointColor);
  mPointPosition = lights->mLights[0].mPosition;
}

void TLightManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  const auto run = [&](int set) {
    if (mSets[set] != nullptr && mSets[set]->mUsed != 0) mSets[set]->perform(passFlags, context);
  };
  // One group runs per light pass, and the indirect bit wins: with both 0x80000 and 0x40000 set,
  // only set 3 is drawn. With neither, the player and object sets follow each other.
  if ((passFlags & kZSGPassLight) != 0) {
    if ((passFlags & kLightPassIndirect) != 0) {
      run(3);
    } else if ((passFlags & kLightPassMapObjects) != 0) {
      run(2);
    } else {
      run(0);
      run(1);
    }
  }
  if ((passFlags & kZSGPassDrawBuf) != 0) {
    for (TLightSet* s : mSets) {
      if (s != nullptr && s->mUsed != 0) s->perform(passFlags, context);
    }
  }
}

// Needs setupSets to have run, as sets without pairs add nothing. A group that is not a pointer
// list is left unchanged.
void TLightManager::addDrawBuffers(TViewObj* group) {
  auto* list = dynamic_cast<TViewObjPtrListT*>(group);
  if (list == nullptr) return;
  for (TLightSet* s : mSets) {
    if (s == nullptr || s->mUsed == 0 || s->mPairs == nullptr) continue;
    for (std::int32_t i = 0; i < s->mPairCount; ++i) {
      TLightDrawBufPair* p = s->mPairs[i];
      if (p == nullptr) continue;
      if (p->mOpaque != nullptr) list->append(p->mOpaque);
      if (p->mTranslucent != nullptr) list->append(p->mTranslucent);
    }
  }
}

void TLightManager::setupSets() {
  for (TLightSet* s : mSets) {
    if (s != nullptr && s->mUsed != 0) s->setup();
  }
}

void TLightManager::loadPointLight(const TGfxContext& view, GXLightObject& light) {
  if (mPointOn == 0 || mPointEnabled == 0) return;
  Vec p;
  // GX lights work in view space, so the stored world position is transformed with each view's
  // matrix.
  MTXTransformPoint(view.view, &mPointPosition, &p);
  // The scaling works on a copy, so it does not build up in mPointColor from call to call. The
  // product wraps at 8 bits: alpha 200 at scale 1.5 is 300 and comes out as 44.
  GXColor c = mPointColor;
  c.a = scaleLightAlpha(c.a, mPointAlphaScale);
  GXSetupLightPos(&light, p.x, p.y, p.z);
  GXSetupLightColor(&light, c);
  // These coefficients give no falloff by angle, so the light shines equally in all directions.
  GXSetupLightAttnA(&light, 1.0f, 0.0f, 0.0f);
  GXSetupLightDistAttn(&light, 1000.0f, 0.5f, 3);
  // Light ids are single bits: 0x2 is GX light 1, which leaves lights 0 and 2 to setLight.
  GXUploadLightObj(&light, 0x2);
}
