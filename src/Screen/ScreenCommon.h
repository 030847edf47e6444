// Helpers the talk window, the pause menu and the console strings share: their archive, the
// pass's drawing of a screen, sounds through the gate, and sparkles held through a checked handle.
#pragma once

#include <cstdint>

#include "Zparticle/ZPAEmitter.h"

struct TGfxContext;
class Z2DPaneNode;
class Z2DScreen;
class ZCOArchive;
class ZPAEmitterSystem;
class ZPAParticleEmitter;

// The mounted volume of that name; when none is mounted, the build's (and language's) disc file
// of it is read onto the current heap and mounted as that volume (the stage unmounts it when it
// ends). Null, with a report line naming the file, when it cannot be had.
ZCOArchive* screenArchive(const char* volume);

// The screen drawn at (0, 0) over the pass's viewport; the pass's scissor put back. With
// `widenViewport`, inside the viewport widened for the display (put back after the draw).
void drawScreenInPass(Z2DScreen* screen, TGfxContext& context, bool widenViewport = false);

// The pane of that id, or null (a report line names the id once per look-up).
Z2DPaneNode* findPane(Z2DPaneNode* root, std::uint32_t id);

// Particle effect `id` at (x, y, 0) in the stage's screen-effect system. A handle holds the emitter
// only while the system still runs it: an emitter that ended by itself and went back to the free
// list reads as gone, never as a stale pointer.
class TScreenSparkle {
public:
  // Starts the effect; false (nothing held) when the system is missing or refused it.
  bool start(std::int32_t effect, float x, float y);
  // The emitter while it runs, else null (the handle then forgets it).
  ZPAParticleEmitter* get();
  // Stops its emission (the particles live on) and forgets it.
  void stop();
  // Destroys it at once and forgets it.
  void destroy();
  bool held() { return get() != nullptr; }

  ZPAEmitterHandle mHandle;
  ZPAEmitterSystem* mSystem = nullptr;
};

// Starts an effect that nothing keeps.
void startScreenEffect(std::int32_t effect, float x, float y);
// The system the screens start their effects in (the stage's; tests may set their own).
ZPAEmitterSystem* screenEffectSystem();
void setScreenEffectSystem(ZPAEmitterSystem* system);

class TNameRef;

// What the pause menu and the console strings ask of the stage; tests give their own.
class TScreenWorld {
public:
  enum : std::int32_t { kHudPrepareForPause = 0, kHudRestorePanels = 1 };
  enum : std::int32_t { kPauseSoundReset = 0, kPauseSoundClose = 1 };
  virtual ~TScreenWorld() = default;
  // The in-stage director's state, -1 without one.
  virtual std::int32_t directorState() = 0;
  virtual std::uint8_t area() = 0;
  virtual std::int32_t flag(std::uint32_t id) = 0;
  virtual void sound(std::uint32_t id) = 0;
  virtual void hud(std::int32_t call) = 0;
  virtual void rumble(bool resume) = 0;
  virtual void pauseSound(std::int32_t call) = 0;
  virtual TNameRef* findObject(const char* name) = 0;
  // A multiplayer match of one level, and a lock that refuses leaving the stage.
  virtual bool singleLevelMatch() = 0;
  virtual bool exitLocked() = 0;
  virtual bool usBuild() = 0;
  virtual bool japanBuild() { return false; }
  virtual float widescreenFactor() = 0;
  // A moment of a screen's animation worth a trace line ("clear letters at rest").
  virtual void note(const char* what) {}
};

TScreenWorld& stageScreenWorld();

// The stage's HUD (null outside a stage), and the rumble paused or resumed, for the screens'
// worlds.
class TKXConsole2* stageConsole();
void screenRumble(bool resume);

// The message of a file of the 2D common messages ("/cmn2d/", or "/common/2d/" in the US build),
// or null when the file or the message is missing.
const char* commonMessage(const char* file, std::uint32_t index, bool us);
// The message file under "/common/2d/" (US and Japanese discs) or "/cmn2d/" (European); null
// when missing.
void* commonMessageFile(const char* file, bool common);
// The scenario name's message number for an area group and scenario (-1: none).
std::int32_t scenarioMessage(std::int32_t group, std::int32_t scenario);

class Z2DTextBoxPane;

// A text box's string written in place into its buffer of `capacity` bytes (cut to fit): the
// stage's heap is a solid heap, which frees no block, so the screens keep every buffer they were
// given. ensureTextCapacity gives a box a blank buffer of that size once, keeping the layout's
// when it is long enough.
void ensureTextCapacity(Z2DTextBoxPane* box, std::uint32_t capacity);
void writeText(Z2DTextBoxPane* box, const char* text, std::uint32_t capacity);
