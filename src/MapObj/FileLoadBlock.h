// The title stage's file blocks A, B and C: the hero jumps into one to choose a save file, and all
// three then ignore hits for a while; the file-select screen readies and locks them. And the option
// wall: a bare collision body the screen opens and closes in front of the option area.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "Strategic/HitActor.h"

class TSwitchableCollisionBody;

class FileLoadBlock : public MapObjBase {
public:
  enum : std::uint16_t { kStateReady = 1, kStateLocked = 2 };
  static constexpr std::int32_t kLockFrames = 120;
  static constexpr std::int32_t kBurstEffect = 110, kDustEffect = 57;
  static constexpr std::int32_t kRumble = 21, kRumbleRepeats = 8;
  static constexpr std::uint32_t kMsgHitFromBelow = 2;
  static constexpr const char kEffectFile[] = "/scene/map/map/ms_m_fileblock.zpa";
  static constexpr const char kHitAnim[] = "fileloadblock";
  // ロードブロックＡ, ロードブロックＢ, ロードブロックＣ: the scene's names of the three blocks.
  static const char* const kSceneNames[3];

  explicit FileLoadBlock(const char* name) : MapObjBase(name) {}
  // The base's set-up; the slot from the record's name ("FileLoadBlockA" to "C"); the burst point.
  void initMapObj() override;
  // The ground probe, then the two other scene blocks as partners (a missing one is said once).
  void placeAfterLoad() override;
  // The hero below, in the air and rising.
  void touchPlayer(HitActor* actor) override;
  // Message 2 (a hit from below) hits a ready block; nothing else is taken.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void setReady();
  void setLocked();
  // A ready block whose lockout has run out is hit: the bump, the screen told, rumble, effects,
  // and this block and its partners locked out. False when it was not ready.
  bool hit();

  std::uint8_t mSlot = 0;
  FileLoadBlock* mPartner1 = nullptr;
  FileLoadBlock* mPartner2 = nullptr;
  Vec mBurstPos = {0.0f, 0.0f, 0.0f};
};

// The scene's block of slot 0 to 2; null when the scene has none.
FileLoadBlock* findFileLoadBlock(std::int32_t slot);

class OptionWall : public HitActor {
public:
  static constexpr const char kBodyFile[] = "/scene/map/map/option_wall.col";
  // オプション用壁
  static constexpr const char kDefaultName[] = "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x97\x70\x95\xc7";

  explicit OptionWall(const char* name = kDefaultName) : HitActor(name) {}
  ~OptionWall() override;
  OptionWall(const OptionWall&) = delete;
  OptionWall& operator=(const OptionWall&) = delete;
  // The body from its file, entered (the wall starts solid).
  void setUp();
  void enable();
  void disable();
  bool enabled() const { return mEnabled; }

  TSwitchableCollisionBody* mWallBody = nullptr;

private:
  bool mEnabled = false;
};

// The scene's option wall; null when the stage has none.
OptionWall* findOptionWall();
