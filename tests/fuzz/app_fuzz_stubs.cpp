// What the application's loaders call outside themselves, as empty answers: the fuzz tree builds
// no graphics layer, console OS, movie player or sound. Used with the scene framework's stubs.
#include <cstdint>
#include <cstring>
#include <new>

#include "Enemy/EffectObj.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Screen/Wipe.h"
#include "Screen/WipeDraw.h"
#include "port/retrace.h"
#include "Strategic/ActorManager.h"
#include "StandIn/StandIns.h"
#include "Strategic/ActorAnmSound.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/script/SpineBase.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "System/FrameMeter.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGViewObj.h"
#include "Zcore/ZCOFileLoader.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/console/thp/thp.h"
#include "port/region.h"
#include "port/route.h"
#include "port/settings.h"

// Supplies link-time answers for the engine functions, globals and factory makers that loaders
// call outside themselves, so a target runs without a renderer or sound. Singletons start null,
// queries mostly answer null, zero, false or a fixed value, and commands do nothing. The makers
// build one plain view object whatever kind is asked for, except the mirror draw buffer.
// Definitions marked weak give way to a target's own strong ones, while the others clash with a
// second definition. The little state kept includes the floor switches read by the ground checks,
// the system flags, the screen image record and the current shadow manager.
TFrameMeter* TFrameMeter::sInstance = nullptr;
RuvioParticleManager* gParticleManager = nullptr;
// Atomic like its declaration, and null from the start. Nothing here creates a manager, so the
// member functions below exist to satisfy the linker for code that names them.
std::atomic<TDrawSyncManager*> TDrawSyncManager::sInstance{nullptr};
// Drops the three numbers and reports false for any sample, so a caller that branches on the
// result takes the same path on each run.
bool TFrameMeter::addSample(std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
void TFrameMeter::markTime(std::uint32_t) {}
// The handler pointer is not followed or compared, so this may be called for a handler that was
// never registered or is halfway through its destructor.
void TDrawSyncManager::clearHandler(const TDrawSyncHandler*) {}
void TFrameMeter::onToken(std::uint16_t) {}
// No token is requested here and set_draw_sync_token below sends none, so code must not wait for
// onToken to be called as a result of either.
void TDrawSyncManager::requestToken() {}

namespace standin {
namespace {
// The anonymous namespace gives this word internal linkage, so z3dSysFlags is the way to reach it
// from other units.
std::uint32_t gFlags = 0;
}
// Returns a reference, so callers can both read the flags and change them in place. The word has
// static storage: it starts at 0 and a bit set while one input runs is still set for the next one
// in the same process, unless the target clears it.
std::uint32_t& z3dSysFlags() { return gFlags; }
}  // namespace standin
namespace port {
void set_draw_sync_token(std::uint16_t) {}
// The byte pointer and its length are ignored, so the traced object's memory is not read here and
// costs nothing on each run.
void trace_object(const char*, const char*, const std::uint8_t*, std::size_t, const automation::Vec3&) {}
// Answers that tracing is off, so callers that ask first can skip building their message. The
// trace functions beside it are empty as well, so a caller that does not ask prints nothing
// either.
bool trace_machine_on() { return false; }
void trace_machine(const char*, ...) {}
// Same answer for any family name, including a null pointer, because the name is not looked at.
bool trace_family_on(const char*) { return false; }
void trace_family(const char*, const char*, ...) {}
}  // namespace port
void resetModelGXState() {}

void resetGXDefaults() {}
// The light, channel, stage and matrix calls from here on discard their arguments. Nothing is
// written through the light pointers, so a light object keeps whatever it held before the call and
// must not be read back as if it had been set up.
void GXSetupLightAttnA(GXLightObject*, float, float, float) {}
void GXSetupLightDistAttn(GXLightObject*, float, float, uint32_t) {}
void GXSetupSpecularDir(GXLightObject*, float, float, float) {}
void GXSetDestAlphaConst(bool, uint8_t) {}
void GXSetChannelMaterial(uint32_t, GXColor) {}
void GXSetTevStageSources(uint32_t, uint32_t, uint32_t, uint32_t) {}
// The matrix is taken as a pointer to rows of four floats and is not read, so bad values in a
// loaded transform, such as infinities, pass by without effect at this point.
void GXUploadPosMatrix(const float[3][4], uint32_t) {}
void GXSelectPosMatrix(uint32_t) {}
// Returns the fixed value -1 without reading the render mode or the rectangle, so the render mode
// pointer may be null here.
std::int32_t THPMovieDrawCurrentFrame(const GXRenderModeRecord*, float, float, float, float) { return -1; }

// The scene objects' stand-ins: their settings, reports and resources.
namespace port {
// The empty braces start the record from its defaults instead of leaving it to a settings file. It
// is one shared global, so a target that changes a field changes it for the inputs that follow
// too.
Settings settings_record{};
}
// The format string and its arguments are not expanded. A report that prints a name out of loaded
// data therefore does not read that name here, and the return value is 0 however long the message
// would be.
int OSPrintReport(const char*, ...) { return 0; }
// Answers null for any path, so loaders that ask for a resource by name go down their branch for
// an absent one. The size query further down answers 0, which keeps the two in agreement.
void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
// Managers find no group script (the script machine is fuzzed on its own).
TSpcScript* LiveManager::loadScript() { return nullptr; }
// The stage's rails are fuzzed on their own: no rail file here. Weak: a target that links the
// enemy framework keeps its own.
__attribute__((weak)) TRailGraphGroup::TRailGraphGroup(void* data, std::uint32_t, const char*) : mData(data) {}
// Releases nothing. The constructor above only notes the data pointer it was given, so the buffer
// stays the business of the code that passed it in.
__attribute__((weak)) TRailGraphGroup::~TRailGraphGroup() {}
// Builds no graphs from the data, which is why getGraph below has none to offer. A target that
// needs rails has to bring the whole group, since these pieces rely on one another's empty
// answers.
__attribute__((weak)) void TRailGraphGroup::initGraphs() {}
// Null for any name, including one that a scene record spells correctly, so users of a rail must
// handle its absence.
__attribute__((weak)) TRailGraph* TRailGraphGroup::getGraph(const char*) const { return nullptr; }
// The factory makes no enemy manager here: the conductor's appearances find no enemy. Weak: a
// target that links the managers keeps their own.
__attribute__((weak)) TGenericEnemy* EnemyManager::getReusableEnemy() const { return nullptr; }
// Zero alive agrees with the null from getReusableEnemy above: a conductor that compares this
// count with a limit sees room for more, asks for an enemy and gets none.
__attribute__((weak)) std::int32_t EnemyManager::countAliveEnemies() const { return 0; }
__attribute__((weak)) void EnemyManager::killEnemiesWithin(const Vec&, float) {}
// No goop layer (its pointer is the player stubs'): the conductor's random generation finds none.
__attribute__((weak)) bool TPollution::isPolluted(float, float, float) const { return false; }
// The stage's application record and an absent map: live actors find no ground.
TApplication gApplication;
// The body runs after the members' own initialisers, so the memset overwrites whatever they set
// and the record ends up as all zero bytes. A member that needs another starting value has to be
// assigned after this call. The cast to void pointer tells the compiler that clearing a class type
// bytewise is intended, which it may otherwise warn about.
TApplication::TApplication() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
// No map is current, and nothing here sets one. The ground and wall checks below are non-static
// members, so a target that wants the flat floor must create a map object and point this at it;
// turning on the floor switch alone is not enough.
TMap* TMap::sCurrent = nullptr;
// Weak: a target that links the collision grid itself takes the grid's own.
__attribute__((weak)) const TCollisionTriangle* getNoGroundTriangle() {
  // One static triangle serves all callers, so the returned address is the same on each call,
  // stays valid until the program ends and must not be freed.
  static TCollisionTriangle none;
  // Assigned, not or-ed in, so this is the one flag set. It is stored again on each call with the
  // same value, which leaves the shared triangle unchanged.
  none.mFlags = TCollisionTriangle::kFlagNoGround;
  return &none;
}
// A target may lay a flat floor at height 0 under the whole map (the player's does), and on it a
// strip of water (kind 256) for 400 <= x < 800; the others find no ground.
bool gFuzzFlatFloor = false;
// Has an effect only together with gFuzzFlatFloor, because fuzzFloor looks at the strip after the
// floor test has passed. Both switches have external linkage so that a target can set them, and
// both keep their value from one input to the next.
bool gFuzzWaterStrip = false;
namespace {
// Shared by the two ground checks: returns the ground height and writes the matching triangle
// through out, which must not be null because both branches store to it. With both switches on and
// water true, x = 400, y = 50 gives height 0 and the pond; x = 800, y = 50 gives height 0 and the
// floor, since the upper end is excluded; y = -1 gives no ground at any x.
float fuzzFloor(float x, float y, bool water, const TCollisionTriangle** out) {
  // A point exactly at height 0 still stands on the floor, while one below it finds nothing, as
  // the search looks downwards. A y that is not a number fails the comparison and so also finds no
  // ground.
  if (gFuzzFlatFloor && y >= 0.0f) {
    // Built once by the lambda on the first call that gets here, then kept for good. Callers may
    // hold the pointer across frames and compare it with an earlier one to see whether the ground
    // has changed.
    static const TCollisionTriangle floor = [] {
      TCollisionTriangle t;
      // Points straight up, so slope tests see level ground. The other fields keep what the
      // triangle's default construction gives them.
      t.mNormal = {0.0f, 1.0f, 0.0f};
      return t;
    }();
    // A second triangle for the water, level with the floor and with the same normal. Only the
    // kind tells them apart, so two separate objects are needed for the caller to see which one it
    // stands on.
    static const TCollisionTriangle pond = [] {
      TCollisionTriangle t;
      t.mNormal = {0.0f, 1.0f, 0.0f};
      // The kind has to be the value that the game's ground code takes for water; with the default
      // kind the strip would behave as plain floor.
      t.mKind = 256;
      return t;
    }();
    *out = water && gFuzzWaterStrip && x >= 400.0f && x < 800.0f ? &pond : &floor;
    // Floor and water share this height, so it does not reveal which was hit; the triangle stored
    // in out does. For x = 500 the water check and the check that ignores water both return 0,
    // with different triangles.
    return 0.0f;
  }
  *out = getNoGroundTriangle();
  // Absence is signalled twice, by this height and by the flag on the triangle, so callers may
  // test either one. Returning one without the other would make them disagree.
  return TMapCollisionGrid::kNoGroundHeight;
}
}  // namespace
// Passes true, so the strip can be found. The third coordinate is dropped, which makes the floor
// endless and lets the strip run on without limit along that axis.
float TMap::checkGround(float x, float y, float, const TCollisionTriangle** out) const {
  return fuzzFloor(x, y, true, out);
}
// Passes false, so even inside the strip the answer is the ordinary floor. At x = 500, y = 10 with
// both switches on this stores the floor triangle where checkGround stores the pond.
float TMap::checkGroundIgnoreWater(float x, float y, float, const TCollisionTriangle** out) const {
  return fuzzFloor(x, y, false, out);
}
// Reports no contact and leaves both coordinates behind the pointers untouched, so objects move on
// as if there were no walls.
bool TMap::resolveWall(float*, float, float*, float) const { return false; }
// The faders are loaded for real; their wipes and drawing are not reached from a load.
void wipeInit(std::uint32_t, std::uint32_t) {}
// The texture setters keep no pointer, so the caller may free the texture at any time, and
// wipeClearTextures has nothing to undo.
void wipeSetTexture(const void*) {}
void wipeSetSubTexture(const void*) {}
void wipeClearTextures() {}
// Starts nothing and records neither argument. A later wipeUpdate therefore answers 0 whether or
// not a wipe was started before it.
void wipeStart(std::int32_t, std::int32_t) {}
std::uint8_t wipeKindType(std::int32_t) { return 0; }
// The time step is ignored and the answer stays 0 however often this is called, so a loop must not
// wait here for a different value.
std::uint8_t wipeUpdate(float) { return 0; }
void faderFlatSetup() {}
void faderQuad(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {}
void faderBands(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint8_t) {}
// Null for any resource name, in line with the file loader's answer above.
const void* wipeResource(const char*) { return nullptr; }
// The fader's trace of a wipe's start counts no frames here. Weak: a target with a frame count of
// its own keeps it.
__attribute__((weak)) std::uint32_t port::frame_count() { return 0; }

// The map's own rows of the map-scene factory (the map and its goop): the map itself is fuzzed by
// its own target, so here they make a plain named view object that draws nothing.
namespace {
// The object behind nearly all makers below. It inherits the base's constructors and overrides
// just perform, so construction, name and loading follow the base class. The anonymous namespace
// keeps the type private to this unit, so other code can handle it only through its base types.
class TFuzzMapObj : public TViewObj {
public:
  using TViewObj::TViewObj;
  // Empty so that a list which runs its members can call it in any phase without touching the
  // graphics context.
  void perform(std::uint32_t, TGfxContext&) override {}
};
}  // namespace
// Uses the non-throwing form of new, so a failed allocation gives null instead of an exception,
// and the caller has to check for it. The pointer is returned as the base type and is not
// remembered or freed here, so the object's lifetime is up to the caller. The makers below work
// the same way.
TNameRef* makeMapRoot(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The effect objects (fuzzed with the enemies' scene records, not here).
EffectObjManager* gpEffectObjManager = nullptr;
// The result is a plain view object and not an EffectObjManager, and gpEffectObjManager stays null
// after the call. Code must reach the manager through that pointer and its null test, and must not
// cast this object.
TNameRef* makeEffectObjManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectFire(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectRedazFunsui(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectRozereFunsui(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectColumWaterManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectBombColumWaterManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectColumSandManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEffectExplosionManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapDrawWall(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePollution(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePollutionTest(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The event kind is dropped, so each kind gives the same sort of object and no event logic runs.
// The parameter stays in the signature because it is part of the function's linked name.
TNameRef* makeMapEvent(TMapEventKind, const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSky(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeShimmer(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMarineSnow(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSunMgr(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The number is ignored, so different sun models come out alike except for their names.
TNameRef* makeSunModel(const char* defaultName, std::int32_t) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapStaticObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjSoundGroup(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapWireManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// Weak, unlike its neighbours, so a target can link the real base object. The neighbours without
// the attribute must not be linked twice: a real maker of the same name next to one of them gives
// a duplicate definition error, and the attribute has to be added here first.
__attribute__((weak)) TNameRef* makeMapObjBase(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjGeneral(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjBaseManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWoodBarrel(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeItem(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeItemManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCoin(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFlowerCoin(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCoinRed(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCoinBlue(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeEggTarbo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeNozzleBox(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeItemNozzle(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeShine(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBrzWeathercock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The hiding objects, lamps, gimmicks, mushrooms and gates: plain named objects here.
TNameRef* makeHideObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWaterHitHideObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFruitHitHideObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeHipDropHideObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWaterHitPictureHideObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeHideObjPictureTwin(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePictureRudoza(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFruitBasket(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFruitBasketEvent(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWatermelonBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWoodBox(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLampTrapSpike(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLampTrapIron(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeDemoCannon(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTurboNozzleDoor(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeDptMonteFence(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMareGate(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjSmoke(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjSteam(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjNail(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMonteRoot(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeJumpMushroom(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeGoalFlag(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMushroom1up(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeJumpBase(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeModelGate(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The variant number is not used, so the variants differ from makeMushroom1up in nothing but the
// name they are given.
TNameRef* makeMushroom1upVariant(const char* defaultName, std::int32_t) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// Weak for targets that bring their own enemy manager. Elsewhere the object made here manages
// nothing, which fits the zero count and the null enemy answered above.
__attribute__((weak)) TNameRef* makeEnemyManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// What feeds enemies into a stage (the feeder fuzz target links the real ones).
__attribute__((weak)) TNameRef* makeGenerator(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The makers of generators, launchers and their managers are weak one by one, so a target may link
// some of them and leave the others as plain objects. Such a mix has to cope with a launcher whose
// manager is just a plain view object.
__attribute__((weak)) TNameRef* makeOneShotGenerator(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHamukuriLauncher(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeNamekuriLauncher(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeCommonLauncher(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeLauncherManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeCommonLauncherManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTobiPukuLaunchPad(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMoePukuLaunchPad(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTobiPukuLaunchPadManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMoePukuLaunchPadManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTobiPukuManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMoePukuManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makePukuPuku(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMoePuku(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTabePukuManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTabePuku(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The enemy records' name reader (the targets with the generic enemy link the real one); the area
// cylinders of the other targets refuse every area name.
__attribute__((weak)) bool readEnemyRecordName(ZSPInputStream&, char*, std::uint32_t) { return false; }
// Unlike readEnemyRecordName above, which returns false without touching the stream, this one does
// read from it, so the reads that follow do not start at the string being skipped.
__attribute__((weak)) void skipEnemyRecordString(ZSPInputStream& stream) {
  char scratch[1];
  // Called for its effect on the stream; the text goes into a local that disappears on return.
  // Passing sizeof keeps the limit equal to the buffer, here 1, so it still holds if the buffer is
  // resized.
  stream.readString(scratch, sizeof scratch);
}
TNameRef* makeMerryPole(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjChangeStage(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjChangeStageHipDrop(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjStartDemo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeDoor(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeManhole(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjSwitch(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedCoinSwitch(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeHideObjInfo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjWaterSpray(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeDamageObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBasketReverse(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBillboard(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFootball(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeResetFruit(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRandomFruit(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCoverFruit(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWaterMelon(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBreakableBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLeanBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeIceBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBrickBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeJuiceBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTelesaBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSuperHipDropBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjFlag(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjFlagManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjGrassManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjGrassGroup(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjPoleManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePolluterBase(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBathtub(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBathWater(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLeanMirror(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeShiningStone(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMirrorMapOperator(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRozuvBlockRotate(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRozuvYacht(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandBird(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeGoalWatermelon(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWatermelonStatic(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandEgg(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjRevivalPollution(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFence(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFenceRevolve(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFenceInner(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFenceWaterH(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFenceWaterV(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRailFence(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePool(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePoolManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFileLoadBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFluffManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeAirportSwitch(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeAirportEventSink(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMonumentShine(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The second argument is ignored, so the bells made for different numbers are the same apart from
// their names.
TNameRef* makeBellBrenzo(const char* defaultName, std::int32_t) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjWave(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjFloatOnSea(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedarLog(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSlotDrum(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeItemSlotDrum(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCasinoPanelGate(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCloset(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeNormalLift(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRailBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWoodBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRollBlock(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCasinoRoulette(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeDonchou(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSakuCasino(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeZezozebossWall(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeZezozeCasinoRoof(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeChestRevolve(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePanelRevolve(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWarpArea(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCraneRotY(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCraneUpDown(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCraneCargo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedarWatermill(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedarSwitch(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedarSwitchShine(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSurfGesoRed(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandLeafBase(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandLeaf(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandBombBase(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandBomb(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandCastle(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeHangingBridge(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeHangingBridgeBoard(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSwingBoard(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePalmTree(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjTreeScale(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCoinFish(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRockPlane(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSandPlane(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRideCloud(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMuddyBoat(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makePuncher(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMareFall(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMareCork(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMareEventPoint(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeFerrisWheel(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeViking(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMerrygoround(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjChangeStageMerrygoround(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeShellCup(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeAmiKing(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedazCoaster(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBalloonGraskJr(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeRedazDoor(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWaterRecoverObj(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeGateShadow(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCogwheel(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeCogwheelPan(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjElasticCode(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjGrowTree(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeWireBell(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTestWalker(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTestWalkerManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// This and the other enemy base makers around it are strong, in contrast to the families that
// follow, so a target cannot replace them by simply linking its own.
TNameRef* makeMinorEnemyManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMarchEnemy(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTypicalEnemy(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTypicalManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTestMarcher(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeTestMarcherManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The enemy families. Weak: a target that links a family (the family fuzz target links most)
// keeps its real makers.
__attribute__((weak)) TNameRef* makePakkunManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// A weak definition yields to a strong one in an object that is part of the link. A linker does
// not normally fetch a member from a static library just to replace a weak symbol it already has,
// so a family's real makers should be linked as objects or be pulled in for another reason.
__attribute__((weak)) TNameRef* makePakkun(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeStayPakkun(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// Manager and enemy are replaced separately throughout this block. When adding a family to a
// target, link both halves, or real enemies will meet a manager that is only a plain view object,
// or the reverse.
__attribute__((weak)) TNameRef* makeElecNokonokoManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeElecNokonoko(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeChuuHanaManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makePoiHanaManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makePoiHana(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makePoiHanaRed(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSleepPoiHana(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeFireHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeFireHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeIgaigaManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeGorogoroManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHaneHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHaneHamuKuri2(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDoroHaneKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHaneHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDoroHaneKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDangoHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBossDangoHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDangoHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBossDangoHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDoroHamuKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDoroHamuKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBombHei(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBombHeiManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKiller(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKillerManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTamaNoko(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTamaNokoManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRedarHook(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRedarHookManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeCannon(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeCannonManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHinoKuri2(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHinoKuri2Manager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRocket(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRocketManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRode(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRodeManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeWireTrap(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeWireTrapManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeAmiNoko(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeAmiNokoManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeERuvio(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeERuvioManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKumokun(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKumokunManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSamboFlower(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSamboFlowerManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHanaSambo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHanaSamboManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSamboHead(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSamboHeadManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKazekun(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKazekunManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBeamManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeYumbo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeYumboManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeOrangeSeal(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSealManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeEffectEnemy(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeEffectEnemyManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeHauntLegManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeFruitsBoat(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The extra number is dropped, so the kinds of boat manager are not told apart. A real replacement
// must have the same two parameters: with a different list it is another function, and this one
// stays in use.
__attribute__((weak)) TNameRef* makeFruitsBoatManager(const char* defaultName, std::int32_t) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeEggGenerator(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeEggGenManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKukku(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKukkuManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeAmenbo(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeAmenboManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeNameKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDiffusionNameKuriManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeNameKuri(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMameGessoManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeMameGesso(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeGesso(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeLandGesso(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSurfGesso(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeGessoManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTelesaManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeSeeTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeLoopTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeBoxTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeRuvioModokiTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKageRuvioModokiManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeKageRuvioModoki(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDebuTelesaManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
__attribute__((weak)) TNameRef* makeDebuTelesa(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// From here on the makers are strong again, so these objects stay plain in each target that links
// this unit.
TNameRef* makeBigWindmill(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMapObjRootPakkun(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMiniWindmill(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBiaWatermill(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBiaWatermillVertical(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBiaBell(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeBellWatermill(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLeafBoat(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLeafBoatRotten(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLampSeesawMain(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeLampSeesaw(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMirrorCamera(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeMirrorModelManager(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// The exception among the makers: it takes no name and returns a real draw buffer object, built by
// the class's own default constructor. Failure to allocate still gives null.
TNameRef* makeMirrorMapDrawBuf() { return new (std::nothrow) TDrawBufObj(); }
TNameRef* makeAfterEffect(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// Making the object does not set gpScreenTexture, which stays null below; the same holds for the
// after effect and the silhouette and their pointers. Code that uses those pointers sees no such
// object even after the scene has made one.
TNameRef* makeScreenTexture(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
TNameRef* makeSilhouette(const char* defaultName) { return new (std::nothrow) TFuzzMapObj(defaultName); }
// What the stage's teardown forgets.
TParticleScreenImage& particleScreenImage() {
  // A function-local static, so it is ready whenever it is first asked for, even from another
  // unit's start-up code. It is returned by reference, and setParticleScreenImage writes through
  // that reference.
  static TParticleScreenImage image;
  return image;
}
// Replaces the whole record, so the address and size always change together and no field of the
// earlier image survives. Passing null and 0 is how to forget an image, which matters because the
// record outlives a single input.
void setParticleScreenImage(void* image, std::uint32_t size) { particleScreenImage() = {image, size}; }
// These declarations are enough because only null pointers to the types are defined here; the full
// classes, and what they would need from the graphics layer, stay out of the build.
class TSilhouette;
class TAfterEffect;
class ScreenTexture;
TSilhouette* gSilhouette = nullptr;
TAfterEffect* gpAfterEffect = nullptr;
ScreenTexture* gpScreenTexture = nullptr;

// The quality-of-life options the stage stand-ins read: all off.
namespace port::qol {
// Off, so a stage that would save by itself does not go into saving during a run.
bool auto_save() { return false; }
bool continue_after_shine() { return false; }
// The text is neither shown nor stored, so the pointer need not stay valid after the call, and it
// may be null here.
void show_message(const char*) {}
}  // namespace port::qol

// Live actors without models or sound: no model files, no audio library.
TAnmModelKeeper::TAnmModelKeeper(TActorManagerBase*, std::uint16_t capacity) : mCapacity(capacity) {}
// Defined out of line because the class declares its destructor without a body. There are no
// models to release, as neither create function below makes any.
TAnmModelKeeper::~TAnmModelKeeper() = default;
// Null for any index, even one below the capacity noted by the constructor, so actors run without
// a model and must test for that.
TAnmModel* TAnmModelKeeper::createByIndex(std::int32_t, std::uint32_t) { return nullptr; }
TAnmModel* TAnmModelKeeper::createFromFolder(const char*, std::uint32_t) { return nullptr; }
// No manager has a folder, which goes with createFromFolder above: it ignores its folder and
// answers null too.
const char* TActorManagerBase::folderOf(const TNameRef*) { return nullptr; }
// Weak: a target that builds managers' models brings its own.
__attribute__((weak)) void TActorManagerBase::makeModelDataList() {}
// Stores its four arguments without looking through either pointer, so a null owner or null rows
// gets past construction. Whoever uses the table later has to check them.
TAnmSwitchTable::TAnmSwitchTable(TAnmModel* owner, const std::int32_t* rows, std::int32_t column, float unused)
    : mOwner(owner), mRows(rows), mColumn(column), mUnused(unused) {}
// The per-frame steps of a model are all empty, so their usual order puts no demand on callers
// here, and no joint or matrix result may be expected after them.
void TAnmModel::updateFrames() {}
void TAnmModel::calc() {}
void TAnmModel::viewCalc() {}
void TAnmModel::entry() {}
void TAnmModel::updateLightType(const TCollisionTriangle*, const Vec&) {}
// Null for any slot, so there is no player to read a frame or a rate from. Callers that steer an
// animation must skip the work.
Z3DFramePlayer* TAnmModel::getAnmFrameCtrl(std::int32_t) const { return nullptr; }
// Minus one cannot be an entry in a table of animations, so it reads as none playing, in step with
// the null player above. Callers must test it before using it as an index.
std::int32_t TAnmModel::getCurAnmIndex(std::int32_t) const { return -1; }
// Null for both values of the argument. The member functions below are still needed, because code
// that calls them through a tested pointer has to link.
TActorAnmSound* makeActorAnmSound(bool) { return nullptr; }
void TActorAnmSound::setAnimation(void*, std::uint32_t, std::int32_t, float) {}
void TActorAnmSound::animateFrom(const TAnmSoundFrameSource&, const Vec*) {}
void ZSIAnimSoundBase::stopAll() {}
// Zero bytes for any pointer, null included, and the archive argument is not consulted. Code that
// divides by the size or subtracts from it has to expect 0.
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0; }
namespace port {
// A constant, so the same input takes the same regional branches on each run and a failing case
// can be repeated. The European and Japanese branches behind this query are not reached with it.
std::int32_t game_behaviour() { return kBehaviourUS; }
}  // namespace port

// The actor shadows and the markers load their key and name and draw nothing (no graphics layer).
TMBindShadowManager* gShadowManager = nullptr;
// Unlike the shadow manager, whose constructor registers itself, nothing here fills in this
// pointer or the question manager's. Both stay null unless the target sets them.
TTargetArrow* gTargetArrow = nullptr;
QuestionManager* gQuestionManager = nullptr;
// Registers itself as the current manager, and the latest one built wins. Code that reads the
// global must therefore run after construction and before destruction.
TMBindShadowManager::TMBindShadowManager(const char* name) : TViewObj(name) { gShadowManager = this; }
TMBindShadowManager::~TMBindShadowManager() {
  // Clears the global only if it still names this object. If A is built and then B, the global
  // names B; destroying A leaves it alone, and destroying B sets it to null, not back to A.
  // Without the test, destroying A would hide the live B.
  if (gShadowManager == this) gShadowManager = nullptr;
}
// Names the base class outright, so the call goes to that version and is not dispatched back to
// this one, which would recurse without end. Only what the base reads is taken from the stream;
// the rest of the record is left unread.
void TMBindShadowManager::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TMBindShadowManager::perform(std::uint32_t, TGfxContext&) {}
TTargetArrow::~TTargetArrow() = default;
// Empty, so an arrow finishes loading without looking up a model or another object, and does not
// set gTargetArrow.
void TTargetArrow::afterLoad() {}
void TTargetArrow::perform(std::uint32_t, TGfxContext&) {}
QuestionManager::~QuestionManager() = default;
// Takes the same route as the shadow manager's load: the base part of the record is read and
// anything after it stays in the stream.
void QuestionManager::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void QuestionManager::perform(std::uint32_t, TGfxContext&) {}
// Refuses any request, so no marker is queued and the position is not read.
bool QuestionManager::request(const Vec&, float) { return false; }
bool TMBindShadowManager::requestShadow(const TShadowRequestRecord&, std::int32_t) { return false; }
// Refuses just like requestShadow, in spite of its name. The record is not copied or kept, so the
// caller may build it on the stack.
bool TMBindShadowManager::requestShadowAlways(const TShadowRequestRecord&, std::int32_t) { return false; }
// Allocates no memory, so a batch has no display lists at any time. The other batch calls are
// empty too, and calling begin, draw and end out of order goes unnoticed here.
void TQuadBatch::allocDisplayLists() {}
void TQuadBatch::init(std::uint16_t) {}
void TQuadBatch::begin() {}
void TQuadBatch::end() {}
void TQuadBatch::draw() {}
// Releases nothing, which matches the batch calls above that allocate nothing. The two belong
// together: if either is given a real aligned buffer to hold, this operator needs a matching
// release.
void AlignedFree32::operator()(std::uint8_t*) const {}

// The conductor draws shared models; the fuzz tree makes none.
#include "Strategic/AnmModelData.h"
// The list is created on first use and returned by reference, so it starts empty and a loop over
// it does nothing. Anything added through the reference would stay for later inputs, including
// pointers to models freed in between.
HostVector<TSharedModelData*>& TSharedModelData::registry() {
  static HostVector<TSharedModelData*> none;
  return none;
}
// Linked for callers that name it; the empty registry gives a loop over the shared models nothing
// to call it on.
void TSharedModelData::drawShared() {}

// The sunflower event starts with each conductor (Enemy/SunflowerEvent.cpp is not linked here).
__attribute__((weak)) void resetSunflowerEvent() {}
