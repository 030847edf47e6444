// The shadow decoy: a dark, see-through copy of the player that stands still, keeps facing where
// he stood when it started, and bursts into a ghost flying off along its rail once it sees him.
// Until then it is a walker in every other respect (contact hurts, attacks kill it).
#pragma once

#include "Enemy/MarchEnemy.h"

class KageRuvioModokiManager : public TMinorEnemyManager {
public:
  // カゲルヴィオモドキマネージャー
  static constexpr const char* kDefaultName =
      "\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83"
      "\x81\x5B";
  static constexpr const char* kParamPath = "/enemy/kageruviomodoki.prm";

  explicit KageRuvioModokiManager(const char* name = kDefaultName);
  ~KageRuvioModokiManager() override;
  // The walker block of its file, then the small-enemy manager's load.
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
};

class KageRuvioModoki : public TMarchEnemy {
public:
  // カゲルヴィオモドキ
  static constexpr const char* kDefaultName = "\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C";
  static constexpr const char* kWaitAnm = "ma_wait";
  static constexpr const char* kScreenDummy = "H_kageruvio_dummy";

  explicit KageRuvioModoki(const char* name = kDefaultName);
  ~KageRuvioModoki() override;
  void load(ZSPInputStream& stream) override;
  // The watch nerve as current and default; its body shows the screen behind it.
  void init(TActorManagerBase* manager) override;
};

// Turns toward the player's first position until it sees him, then becomes a ghost.
struct KageRuvioModokiNerveWatch : TNerveT<KageRuvioModokiNerveWatch> {
  bool execute(TSpineBase* spine) const override;
};
