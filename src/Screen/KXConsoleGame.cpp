// The HUD's ties to the running game: the world it reads, where its sounds and sparkles go, its
// load from the stage's archives, the sparkles behind the counter icons and the perform entry.
#include "Screen/KXConsole.h"

#include "Screen/ConsoleStr.h"
#include "Screen/HudSjis.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "System/Application.h"
#include "System/GameArchive.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/region.h"
#include "port/retrace.h"

namespace {

void defaultSound(std::uint32_t id) { startSoundNoPosGated(id); }

// Without the screen-effect emitter system, as when no scene has set it up, the burst is dropped.
// The position is in screen coordinates, so z stays 0.
void defaultBurst(std::int32_t resource, float x, float y) {
  if (gScreenEmitters == nullptr) return;
  const Vec at{x, y, 0.0f};
  gScreenEmitters->createEmitterAt(at, resource, nullptr, nullptr);
}

void defaultAlarm(std::int32_t milliseconds) {
  if (RSound* sound = RSound::instance()) sound->startTimerAlarm(milliseconds);
}

}  // namespace

// The initialisers follow the field order of THudOutputs: sound, burst, alarm. The object is
// writable, so another set of functions can take their place.
THudOutputs gHudOutputs{&defaultSound, &defaultBurst, &defaultAlarm};

// A player without a creature gives the default ride, whose state 0 hudTakeRide reads as not
// riding.
THudRide hudRideOf(const TRuvio& player) {
  THudRide ride;
  if (const TTarbo* creature = player.mTarbo.get()) {
    ride.state = static_cast<std::uint8_t>(creature->mState);
    ride.juice = creature->mJuice;
    ride.capacity = creature->mJuiceMax;
    ride.colour = creature->mJuiceType;
  }
  return ride;
}

// The juice fields are cleared before the riding test, so a world filled earlier keeps no old
// ride. For example, state 8 with juice -5, capacity 100 and colour 7 gives riding, juice 0 of 100
// and colour 0.
void hudTakeRide(THudWorld& w, const THudRide& ride) {
  w.riding = ride.state == 8;
  w.juice = w.juiceCapacity = 0;
  w.juiceColour = 0;
  if (!w.riding) return;
  // The clamp has to come before the cast: -1 cast straight to unsigned would read as 4294967295
  // units of juice.
  w.juice = static_cast<std::uint32_t>(ride.juice > 0 ? ride.juice : 0);
  w.juiceCapacity = static_cast<std::uint32_t>(ride.capacity > 0 ? ride.capacity : 0);
  w.juiceColour = ride.colour >= 0 && ride.colour <= 3 ? ride.colour : 0;
}

// The world is reset first and each source is then read only if it exists. With no player the
// health and air stay at 8, and with no director the state stays at 4, which counts as play.
void hudReadWorld(THudWorld& w) {
  w = THudWorld{};
  w.behaviour = static_cast<std::uint8_t>(port::game_behaviour());
  w.usBuild = port::build_region() == port::Region::US;
  if (TRuvio* player = gPlayerCurrent) {
    w.playerFlags = player->mFlags;
    w.playerStatus = getPlayerStatus();
    w.health = player->mHealth;
    w.air = player->mAir;
    w.submerged = player->isUnderBreathDepth();
    const TWaterGun& gun = player->mWaterGun;
    // The water and the tank size are signed in the gun and unsigned in the world, so negative
    // values become 0 here, as for the juice.
    w.water = static_cast<std::uint32_t>(gun.mWater > 0 ? gun.mWater : 0);
    const std::int32_t tank = gun.tankSize();
    w.waterCapacity = static_cast<std::uint32_t>(tank > 0 ? tank : 0);
    w.nozzleKind = gun.mNozzle;
    w.triggerNozzle = gun.isTriggerNozzle();
    w.triggerCharge = gun.getTriggerCharge();
    w.triggerMax = gun.getTriggerValue();
    hudTakeRide(w, hudRideOf(*player));
  }
  if (TRuvDirector* d = TRuvDirector::current()) {
    w.directorState = d->mState;
    w.lockedArea = TRuvDirector::isMovementLockedArea();
    w.area = d->mArea;
    w.scenario = d->mScenario;
  }
  if (gpCamera != nullptr) w.cameraAnimating = gpCamera->isCameraAnimationQueued();
  w.nowTicks = OSTimeNow();
}


void TKXConsole2::findTextDisplay() {
  static constexpr char kConsoleText[] = "\x83R\x83\x93\x83\x5C\x81[\x83\x8B\x95\xB6\x8E\x9A";  // the console text's name
  // The cast leaves mTextDisplay null when the search finds nothing or an object of another type,
  // so users of the pointer must allow for null.
  mTextDisplay = dynamic_cast<ConsoleStr*>(TNameRefFactory::searchRoot(TNameRef::hashName(kConsoleText), kConsoleText));
}

// Binding comes last, so the digit pictures, both message tables and the font are already set when
// bindScreen runs.
void TKXConsole2::loadScreen() {
  auto* archive = dynamic_cast<ZCOArchive*>(ZCOFileLoader::volumeByName("game_6"));
  // In a stage the archive waits in ARAM until the HUD copies it into the director's buffer.
  if (archive == nullptr && TRuvDirector::current() != nullptr && TRuvDirector::current()->mLoadArchive != nullptr) {
    // The first look-up gave null, so the volume has to be looked up again by name once the
    // archive is mounted.
    remountArchiveOnStageHeap(TRuvDirector::current()->mLoadArchive, game6Archive());
    archive = dynamic_cast<ZCOArchive*>(ZCOFileLoader::volumeByName("game_6"));
  }
  // A null here means either no archive or a failed allocation. Both lead to the empty screen
  // below, so binding still runs and finds no panes.
  Z2DScreen* screen = archive != nullptr ? new (std::nothrow) Z2DScreen("standard_1.blo", archive) : nullptr;
  if (screen == nullptr) {
    OSPrintReport("[screen] HUD: no \"standard_1.blo\" in the archive \"game_6\"; the HUD shows nothing\n");
    screen = new (std::nothrow) Z2DScreen();
  }
  char path[40];
  // The array index is the digit itself: d = 7 loads "/game_6/timg/coin_number_7.bti" into
  // mDigitImages[7]. The path takes 31 bytes with its terminator. A missing picture leaves a null
  // image with size 0.
  for (std::int32_t d = 0; d < 10; ++d) {
    std::snprintf(path, sizeof path, "/game_6/timg/coin_number_%d.bti", d);
    mDigitImages[d] = ZCOFileLoader::getResourceByPath(path);
    mDigitSizes[d] = mDigitImages[d] != nullptr ? ZCOFileLoader::getResourceSize(mDigitImages[d], nullptr) : 0;
  }
  // The message files live in the language archive; a disc without one carries them in the HUD's.
  const THudRegionNumbers& numbers = hudRegionNumbers(mRegion);
  // A negative result means the table did not load, and only then is the copy in the HUD's own
  // archive tried.
  if (mBalloons.load(numbers.balloonFile) < 0) mBalloons.load("/game_6/balloon.bmg");
  if (mInfo.load(numbers.infoFile) < 0) mInfo.load("/game_6/infomess.bmg");
  mFont = gApplication.mGameFont != nullptr ? gApplication.mGameFont : gApplication.mRomFont;
  bindScreen(screen);
}


// A live emitter is reused, so starting twice makes no second sparkle. The scale is applied only
// on creation: a later start with another scale keeps the first one while the emitter lives.
void TKXConsole2::sparkleStart(std::int32_t which, float scale) {
  Sparkle& s = mSparkles[which];
  if (s.handle.get() == nullptr && gScreenEmitters != nullptr) {
    // This is only a starting place; sparkleFollow moves the emitter to its icon.
    const Vec at{-20.0f, -20.0f, 0.0f};
    ZPAParticleEmitter* e = gScreenEmitters->createEmitterAtPosition(at, 507, nullptr, nullptr);
    // A failed create leaves no sparkle; the handle stays empty.
    s.handle = e != nullptr ? e->handle() : ZPAEmitterHandle{};
    if (e != nullptr) e->mGlobalScale = {scale, scale, scale};
  }
  // Clearing the stop bit resumes an emitter that sparkleStop had silenced; on a new one it makes
  // sure emission is on.
  if (ZPAParticleEmitter* e = s.handle.get()) e->mStatus &= ~kZPAEmitterStopEmit;
  // The flag records the request, so it is set even when no emitter could be made.
  s.running = true;
}

// The emitter is told to stop emitting but is not deleted here, and the handle is kept so that
// sparkleStart can wake it.
void TKXConsole2::sparkleStop(std::int32_t which) {
  Sparkle& s = mSparkles[which];
  s.running = false;
  if (ZPAParticleEmitter* e = s.handle.get()) e->mStatus |= kZPAEmitterStopEmit;
}

// The position is copied once per call, so this has to be called again whenever the pane moves.
void TKXConsole2::sparkleFollow(std::int32_t which, const Z2DPaneNode* pane) {
  ZPAParticleEmitter* e = mSparkles[which].handle.get();
  if (e == nullptr || pane == nullptr) return;
  float x, y;
  hudPaneCentre(pane, x, y);
  e->mGlobalTranslation = {x, y, 0.0f};
}


// "25@+120" gives count 25 and passes 120. "1000@+5", "25@120" and "25@+12x" are refused.
bool hudCoinsSwitch(const char* text, std::int32_t& count, std::uint32_t& passes) {
  if (text == nullptr) return false;
  const char* const end = text + std::strlen(text);
  // from_chars takes no sign nor space before the digits; a '-' is refused below.
  std::int32_t c = 0;
  std::uint32_t n = 0;
  auto [at, error] = std::from_chars(text, end, c);
  // The length test stands before the character tests, so at[0] and at[1] are read only when '@',
  // '+' and at least one more character can be there. "5@+" leaves two characters and stops at
  // that test.
  if (error != std::errc() || at == text || c < 0 || c > 999 || end - at < 3 || at[0] != '@' || at[1] != '+') return false;
  const char* const digits = at + 2;
  if (*digits == '-') return false;
  auto [last, nError] = std::from_chars(digits, end, n);
  if (nError != std::errc() || last == digits || last != end) return false;
  // The outputs are written only after the whole text has passed, which keeps the caller's values
  // on failure.
  count = c;
  passes = n;
  return true;
}

// One call may carry several pass bits; the step then runs before the draw, so the picture shows
// the state just computed.
void TKXConsole2::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassControl | kZSGPassCalc)) != 0) {
    THudWorld world;
    hudReadWorld(world);
    step(world, passFlags);
    // The static variables read the environment once, at the first control or calc pass, and keep
    // that answer for the rest of the run.
    static const char* const balloonAsk = std::getenv("KVR_PORT_HUD_BALLOON");
    static const char* const coinsAsk = std::getenv("KVR_PORT_HUD_COINS");
    if ((balloonAsk != nullptr || coinsAsk != nullptr) && world.directorState == 4 && (passFlags & kZSGPassControl) != 0) {
      // Only control passes in play count, so calc-only passes and pauses do not bring the "+N"
      // moment nearer. Both switches share this count.
      ++mSwitchPlayPasses;
    }
    // KVR_PORT_HUD_COINS=COUNT@+N: the stage's coin count becomes COUNT on the N-th movement pass in
    // play, as taken coins would make it; the counter then counts to it.
    if (coinsAsk != nullptr && !mCoinsAsked) {
      std::int32_t count = 0;
      std::uint32_t when = 0;
      TFlagStore* flags = TFlagStore::instance();
      if (!hudCoinsSwitch(coinsAsk, count, when)) {
        // Marking the switch as used makes this report appear once instead of on each pass.
        mCoinsAsked = true;
        OSPrintReport("[screen] HUD: KVR_PORT_HUD_COINS \"%.64s\" is not COUNT@+N (COUNT 0 to 999): not used\n", coinsAsk);
      } else if (mSwitchPlayPasses >= when && flags != nullptr) {
        // While the flag store does not exist this branch is not taken and mCoinsAsked stays
        // false, so the request waits. The test is "at least N" so that a late store still gets
        // the coins.
        mCoinsAsked = true;
        flags->setValue(TFlagStore::kAreaCoins, count);
        OSPrintReport("[screen] HUD: coins set to %d at frame %u\n", count, port::frame_count());
      }
    }
    // KVR_PORT_HUD_BALLOON=INDEX@FRAME or INDEX@+N: the balloon message asked for at that frame of
    // the program, or on the N-th movement pass in play (game time, which the host's frame pacing
    // does not stretch); then the program frames at which its text is typed, it starts to close and
    // it is gone.
    if (const char* text = balloonAsk) {
      std::int32_t index = -1;
      std::uint32_t when = 0;
      // The "+" form must be tried first: %u accepts a plus sign, so "%d@%u" would also match
      // "3@+60" and take 60 as a program frame.
      const bool passes = std::sscanf(text, "%d@+%u", &index, &when) == 2;
      // mBalloonAskedAt at 0 means not asked yet. Text in neither form is never asked for.
      if (mBalloonAskedAt == 0 && (passes || std::sscanf(text, "%d@%u", &index, &when) == 2) &&
          (passes ? mSwitchPlayPasses >= when : port::frame_count() >= when)) {
        // The frame is recorded before the outcome is known, so a refused message is not asked for
        // again.
        mBalloonAskedAt = port::frame_count();
        const bool shown = startBalloonMessage(index, true);
        // Taking the state at the request as already logged leaves only later changes to be
        // reported.
        mBalloonLogged = mBalloonState;
        OSPrintReport("[screen] HUD: balloon %d asked for at frame %u: %s\n", index, mBalloonAskedAt,
                      shown ? "shown" : "refused");
      } else if (mBalloonAskedAt != 0 && mBalloonState != mBalloonLogged) {
        // Each change of state is remembered, but only states 3, 4 and 0 print a line.
        mBalloonLogged = mBalloonState;
        const char* what = mBalloonState == 3 ? "typed" : mBalloonState == 4 ? "closing" : mBalloonState == 0 ? "closed" : nullptr;
        if (what != nullptr) OSPrintReport("[screen] HUD: balloon %s at frame %u\n", what, port::frame_count());
      }
    }
  }
  if ((passFlags & kZSGPassDraw) != 0) {
    draw(context);
    // KVR_PORT_TRACE containing "hud": the gauge as drawn, with the program frame.
    if (hudTraceOn()) {
      // The values from the world come from mLastWorld, because a draw pass may come without a
      // step. The icon slot is printed from 1, to match "nz01" to "nz04".
      OSPrintReport("[trace] hud frame %u water %u tank %u nozzle %d icon %d at %d shown %d charge %d of %d pulse %d meter %d of %d"
                    " ride %d juice %u of %u colour %d balloon %d typed %u left %d coins %d of %d jet %d\n",
                    port::frame_count(), mLastWorld.water, mLastWorld.waterCapacity, mLastWorld.nozzleKind, mNozzleSlot + 1,
                    mWater.icon.offset.y, mWater.onScreen, static_cast<int>(mLastWorld.triggerCharge),
                    static_cast<int>(mLastWorld.triggerMax), mChargePulse, mMeterState, mSegmentsShown,
                    mLastWorld.riding ? 1 : 0, mLastWorld.juice, mLastWorld.juiceCapacity, mLastWorld.juiceColour,
                    mBalloonState, mBalloonWritten, mBalloonFrames, mCoinsShown, mCoinsTarget, mJetShown);
      // The timer once it has appeared, whenever it starts, stops or is set anew.
      const std::int32_t timerState = static_cast<std::int32_t>(mTimerRunning) | mTimerUp << 1 |
                                      static_cast<std::int32_t>(mTimerStart) << 2;
      // The key packs running in bit 0, up in bit 1 and the start value above them: running, up
      // and start 90 give 1 + 2 + 360 = 363. The shown time is left out, so a ticking timer prints
      // nothing new. After the first line, changes are reported even when the timer element is no
      // longer running.
      if ((mTimer.running != 0 || mTimerTraced != -1) && timerState != mTimerTraced) {
        mTimerTraced = timerState;
        OSPrintReport("[trace] hud frame %u timer %s from %u running %d shows %u\n", port::frame_count(),
                      mTimerUp != 0 ? "up" : "down", mTimerStart, mTimerRunning, mTimerShown);
      }
    }
  }
}
