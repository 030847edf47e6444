// The walking mud chestnut and the stolen cap. A mud chestnut that hits the player while he wears
// his cap makes the stage's cap item appear and hands it to a chestnut of its manager (one off
// screen if there is one), which carries it wearing the moustache, runs from the player and can be
// robbed by the other mud chestnuts; when the carrier dies the cap comes back on the ground below
// it. The moustache helpers here serve the winged mud kind too.
//
// Factory keys "DoroHamuKuri" and "DoroHamuKuriManager" (file "/enemy/dorohamukuri.prm").
#pragma once

#include <cstdint>
#include <new>

#include "Enemy/HamuKuri.h"
#include "Strategic/script/SpineBase.h"

struct TGfxContext;
class TMirrorActor;

// The stage's cap item ("ruvio_cap") made at the origin; it waits dead, out of play, until a theft
// makes it appear (the item manager hands out only dead items). Null when it cannot be made.
MapObjBase* makeStageCap();

// The moustache of a mud manager: its model and the joint of the chestnut it follows.
struct TMoustacheModel {
  const char* mPath;
  std::int32_t mJoint;
};
inline constexpr TMoustacheModel kDoroMoustache = {"/scene/dorokuri/dorokuriHige.bmd", 5};
inline constexpr TMoustacheModel kHaneMoustache = {"/scene/hanekuri/dorokuriHige.bmd", 7};
inline constexpr std::uint32_t kMoustacheLoadFlags = 0x10210000;
inline constexpr std::uint32_t kMoustacheModelFlags = 3;

// The moustache made over `chestnut` (null when its model cannot be made).
TMirrorActor* makeMoustache(TLiveActor* chestnut, const TMoustacheModel& model);
// From now on it follows `chestnut`.
void bindMoustache(TMirrorActor* moustache, TLiveActor* chestnut);
// Whether it is shown: its chestnut carries the cap and is neither dead, hidden nor clipped.
bool isMoustacheShown(const TMirrorActor* moustache);
// Performed when shown.
void performMoustache(TMirrorActor* moustache, std::uint32_t passFlags, TGfxContext& context);

class DoroHamuKuri : public HamuKuri {
public:
  static constexpr std::uint32_t kActorKind = kDoroKind;
  // The handing of a stolen cap.
  static constexpr float kBehindFrames = 20.0f;
  static constexpr float kAbove = 100.0f;
  static constexpr float kCarrierJumpSpeed = 12.0f;
  static constexpr float kRobberJumpSpeed = 6.0f;
  static constexpr float kHopSpeed = 3.0f;
  static constexpr float kCapHopSpeed = 10.0f;
  // A robber above the carrier by more than this takes the cap.
  static constexpr float kRobHeight = 10.0f;

  explicit DoroHamuKuri(const char* name = "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // どろハムクリ

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  void reset() override;
  // Follows the carrier while there is one.
  void adjustMove() override;
  // A flipped one is kicked; otherwise the steal.
  void touchRuvio() override;
  void createModel() override;
  // Carriers push nobody; a mud chestnut jumping onto the carrier robs it.
  bool canBePushed(const TLiveActor* other) const override;
  // Carries the cap: the manager's carrier, wearing the moustache.
  void takeCap() override;

  // The player damaged and, if he wore his cap and no chestnut carries one yet, the cap stolen.
  // Other enemies call it on a mud chestnut just before they kill it.
  void stealCap();
  class DoroHamuKuriManager* getDoroManager() const;
  // The carrier's jump (initial vertical speed `upSpeed`) from `from` towards the node two random
  // steps along the rail from `from`'s current node; towards `from` itself when it has none.
  void jumpAlongRailFrom(const TGenericEnemy& from, float upSpeed);

private:
  // Hands the appeared cap to a carrier (steps 1 to 5 of the theft).
  void handCap(MapObjBase& cap);
  // The robbery of a carrier standing on the ground; false when the cap changed hands.
  bool rob(DoroHamuKuri& carrier);
};

class DoroHamuKuriManager : public HamuKuriManager {
public:
  explicit DoroHamuKuriManager(const char* name = "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // どろハムクリマネージャー
  ~DoroHamuKuriManager() override;
  // The chestnut's, then the stage's cap item ("ruvio_cap").
  void afterLoad() override;
  // "dorokuri_model.bmd" with 0x10240000 and the chestnut animations.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  HamuKuriParams* makeParams() override;
  // The chestnuts, then the moustache.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TMirrorActor* mMoustache = nullptr;
};

// A mud chestnut runs after the cap carrier until the carrier changes or goes.
struct HamuKuriNerveFollowThief : TNerveT<HamuKuriNerveFollowThief> {
  bool execute(TSpineBase* spine) const override;
};
