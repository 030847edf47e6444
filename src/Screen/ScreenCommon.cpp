/*
 * Gives the screens their shared access to archives, layouts, particle effects, messages and stage
 * state. An archive is reused when its volume is already mounted and otherwise read from disc and
 * mounted. Effects go to one current emitter system, chosen by screenEffectSystem from a file-wide
 * override or the stage's default, and a TScreenSparkle remembers the system it started in so that
 * a later switch doesn't misdirect its destroy. The stage's director, flags, sounds and console
 * are reached through a single TScreenWorld object, whose answers fall back to fixed values when
 * the director or flag store is absent.
 */
#include "Screen/ScreenCommon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Screen/BmgMessage.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/GameArchive.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/widescreen.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"

namespace {

// Override for the emitter system. The flag beside it is true exactly while the pointer is
// non-null, because setScreenEffectSystem is where both are written.
ZPAEmitterSystem* gScreenOwnSystem = nullptr;
bool gScreenOwnSystemSet = false;

}  // namespace

ZCOArchive* screenArchive(const char* volume) {
  if (auto* mounted = dynamic_cast<ZCOArchive*>(ZCOFileLoader::volumeByName(volume))) {
    // A memory archive counts as mounted only while it has an image; one without is passed over
    // and the file is read again. Archives of another type are accepted as they are.
    if (auto* memory = dynamic_cast<ZCOMemArchive*>(mounted); memory == nullptr || memory->mImage != nullptr) {
      return mounted;
    }
  }
  char path[kGameArchivePathCapacity];
  static constexpr const char* kSuffix[5] = {"en", "ge", "fr", "sp", "it"};
  if (port::build_region() == port::Region::Europe) {
    const std::int32_t language = TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(TFlagStore::kLanguage) : 0;
    // A language outside 0 to 4 takes the first suffix, so the index stays inside the table. For
    // volume "menu", language 2 gives "/data/menu_fr.arc" and language 7 gives
    // "/data/menu_en.arc".
    std::snprintf(path, sizeof path, "/data/%s_%s.arc", volume, kSuffix[language >= 0 && language < 5 ? language : 0]);
  } else {
    std::snprintf(path, sizeof path, "/data/%s.arc", volume);
  }
  std::uint32_t size = 0;
  void* image = mountGameArchive(path, nullptr, 0, nullptr, &size);
  // A null image and a failed allocation both leave this null, so they end in the same report as a
  // refused mount.
  auto* archive = image != nullptr ? new (std::nothrow) ZCOMemArchive() : nullptr;
  if (archive == nullptr || !archive->mountImage(image, size, 0)) {
    OSPrintReport("[screen] %s could not be mounted as the volume \"%s\"\n", path, volume);
    return nullptr;
  }
  return archive;
}

void drawScreenInPass(Z2DScreen* screen, TGfxContext& context, bool widenViewport) {
  if (screen == nullptr) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  float viewport[6];
  // The array is read again only if widening took place, so the restore below depends on this
  // result and not on the parameter alone.
  const bool widened = widenViewport && port::widen_viewport(viewport);
  screen->drawScreen(0, 0, &ortho);
  if (widened) port::set_viewport_plain(viewport);
  const ZTLRect& s = context.scissorRect;
  // The rectangle holds two corners while the call takes an origin and a size: x1 = 10 and x2 =
  // 330 give a width of 320.
  GXSetScissorRect(static_cast<std::uint32_t>(s.x1), static_cast<std::uint32_t>(s.y1),
                   static_cast<std::uint32_t>(s.x2 - s.x1), static_cast<std::uint32_t>(s.y2 - s.y1));
}

Z2DPaneNode* findPane(Z2DPaneNode* root, std::uint32_t id) {
  Z2DPaneNode* pane = root != nullptr ? root->search(id) : nullptr;
  if (pane == nullptr) {
    // The id is four characters packed from the high byte down, so 0x74657874 prints as 'text'. A
    // null root is reported in the same way as an unknown id.
    OSPrintReport("[screen] no pane '%c%c%c%c' in the layout\n", static_cast<char>(id >> 24),
                  static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id));
  }
  return pane;
}

ZPAEmitterSystem* screenEffectSystem() { return gScreenOwnSystemSet ? gScreenOwnSystem : gScreenEmitters; }

// Null removes the override, after which screenEffectSystem returns gScreenEmitters again.
// Sparkles already started keep the system they were made in.
void setScreenEffectSystem(ZPAEmitterSystem* system) {
  gScreenOwnSystem = system;
  gScreenOwnSystemSet = system != nullptr;
}

bool TScreenSparkle::start(std::int32_t effect, float x, float y) {
  // Forgetting comes first, so each failing return leaves nothing held. An emitter from an earlier
  // start is not stopped here; call stop or destroy before starting again if it must end.
  mHandle = {};
  mSystem = screenEffectSystem();
  if (mSystem == nullptr || !mSystem->createEmitterAt({x, y, 0.0f}, effect, nullptr, nullptr)) return false;
  // The last emitter created is the one just made; a refused creation holds nothing.
  if (mSystem->mLastCreated == nullptr) return false;
  mHandle = mSystem->mLastCreated->handle();
  return true;
}

ZPAParticleEmitter* TScreenSparkle::get() {
  ZPAParticleEmitter* e = mHandle.get();
  if (e == nullptr) mHandle = {};
  return e;
}

void TScreenSparkle::stop() {
  // Setting the status bit leaves the emitter's other bits as they were. The handle is dropped
  // afterwards, so a later destroy can no longer reach this emitter.
  if (ZPAParticleEmitter* e = get()) e->mStatus |= kZPAEmitterStopEmit;
  mHandle = {};
}

void TScreenSparkle::destroy() {
  if (ZPAParticleEmitter* e = get(); e != nullptr && mSystem != nullptr) mSystem->destroyEmitter(e);
  mHandle = {};
}

void startScreenEffect(std::int32_t effect, float x, float y) {
  if (ZPAEmitterSystem* system = screenEffectSystem()) system->createEmitterAt({x, y, 0.0f}, effect, nullptr, nullptr);
}

namespace {

// Stage-backed answers for the screens. The director, flag store, console and sound object are
// looked up again on each call, so nothing goes stale when the stage changes.
class TStageScreenWorld : public TScreenWorld {
public:
  std::int32_t directorState() override {
    TRuvDirector* d = TRuvDirector::current();
    return d != nullptr ? d->mState : -1;
  }
  std::uint8_t area() override { return gApplication.mCurArea; }
  std::int32_t flag(std::uint32_t id) override {
    return TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(id) : 0;
  }
  void sound(std::uint32_t id) override { startSoundNoPosGated(id); }
  void hud(std::int32_t call) override {
    TKXConsole2* console = stageConsole();
    if (console == nullptr) return;
    // Any value other than kHudPrepareForPause restores the panels.
    if (call == kHudPrepareForPause) {
      console->prepareForPause();
    } else {
      console->restorePanels();
    }
  }
  void rumble(bool resume) override { screenRumble(resume); }
  void pauseSound(std::int32_t call) override {
    RSound* s = RSound::instance();
    if (s == nullptr) return;
    if (call == kPauseSoundReset) {
      s->resetPauseMenuSound(true);
    } else {
      s->pauseMenuSound(0);
    }
  }
  TNameRef* findObject(const char* name) override { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }
  // No multiplayer session runs in this build of the game.
  bool singleLevelMatch() override { return false; }
  bool exitLocked() override { return false; }
  bool usBuild() override { return port::build_region() == port::Region::US; }
  bool japanBuild() override { return port::build_region() == port::Region::Japan; }
  float widescreenFactor() override { return port::widescreen_factor(); }
  // KVR_PORT_TRACE containing "talk": with the program frame (as KVR_PORT_SHOT counts).
  void note(const char* what) override {
    // The environment is read once, at the first note; changing the variable later has no effect.
    static const bool trace = [] {
      const char* t = std::getenv("KVR_PORT_TRACE");
      return t != nullptr && std::strstr(t, "talk") != nullptr;
    }();
    if (trace) OSPrintReport("[screen] big text: %s at frame %u\n", what, port::frame_count());
  }
};

}  // namespace

TKXConsole2* stageConsole() {
  TRuvDirector* d = TRuvDirector::current();
  return d != nullptr ? d->mConsole : nullptr;
}

void screenRumble(bool resume) {
  TRumbleManager* r = gApplication.mRumble;
  if (r == nullptr) return;
  if (resume) {
    r->resume();
  } else {
    r->stopMotors();
  }
}

TScreenWorld& stageScreenWorld() {
  // Built at the first call and shared by all callers, so the reference may be kept while the
  // program runs.
  static TStageScreenWorld world;
  return world;
}

const char* commonMessage(const char* file, std::uint32_t index, bool us) {
  void* data = commonMessageFile(file, us);
  return data != nullptr ? getBmgMessage(data, index) : nullptr;
}

std::int32_t scenarioMessage(std::int32_t group, std::int32_t s) {
  static constexpr std::int32_t kBase[9] = {-1, -1, 0, 52, 12, 42, 62, 32, 22};
  if (group < 2 || group > 8) return -1;
  // The scenario is added without a range check, so the caller must keep it within its group.
  // Group 5 with scenario 3 gives 42 + 3 = 45; the table's first two entries are never reached
  // because of the test above.
  return kBase[group] + s;
}
