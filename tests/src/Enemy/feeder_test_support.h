// Shared set-up of the tests of what feeds enemies into a stage: a current conductor with an
// optional rail group, enemy managers of recording enemies, a water drop as a sender, and the
// game's factory loading one written block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/HitActor.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace feeder_test {

// A conductor made current for one test and taken down with it; with rails when asked.
struct Stage {
  explicit Stage(const std::vector<kvr::fixtures::RailSpec>& rails = {}) {
    conductor = std::make_unique<Conductor>();
    gConductor = conductor.get();
    if (!rails.empty()) {
      railFile = kvr::fixtures::rail_file(rails);
      conductor->createRailGraphGroup(railFile.data(), static_cast<std::uint32_t>(railFile.size()));
    }
  }
  ~Stage() {
    conductor.reset();
    gConductor = nullptr;
  }
  std::vector<std::uint8_t> railFile;
  std::unique_ptr<Conductor> conductor;
};

// One appearance with pose, as an enemy saw it.
struct Pose {
  Vec point, rotation, scale, velocity;
};

// An enemy (of the given class) that records its appearances with pose and comes alive and
// reusable there; its nerves are not under test.
template <class TBase>
class RecordingEnemyOf : public TBase {
public:
  explicit RecordingEnemyOf(const char* name = "enemy") : TBase(name) {}
  void generateAtWithPose(const Vec& point, const Vec& rotation, const Vec& scale, const Vec& velocity) override {
    poses.push_back({point, rotation, scale, velocity});
    this->mPosition = point;
    this->mRotation = rotation;
    this->mScale = scale;
    this->mVelocity = velocity;
    this->mLiveFlag = (this->mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED)) | 0x800u;
  }
  void generateAt(const Vec& point) override {
    at.push_back(point);
    this->mPosition = point;
    this->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED);
  }
  void perform(std::uint32_t, TGfxContext&) override {}
  std::vector<Pose> poses;
  std::vector<Vec> at;
};
using RecordingEnemy = RecordingEnemyOf<TGenericEnemy>;

// A manager of recording enemies with the given live flags (dead ones are free).
template <class TEnemy>
class RecordingManagerOf : public EnemyManager {
public:
  RecordingManagerOf(const char* name, const std::vector<std::uint32_t>& flags) : EnemyManager(name) {
    mCapacity = static_cast<std::uint32_t>(flags.size()) + 1;
    mActors = new TLiveActor*[mCapacity]{};
    for (std::size_t i = 0; i < flags.size(); ++i) {
      enemies.push_back(std::make_unique<TEnemy>());
      TEnemy& e = *enemies.back();
      e.mLiveFlag = flags[i];
      addActor(&e);
      e.mManager = this;
    }
  }
  ~RecordingManagerOf() override {
    for (auto& e : enemies) e->mManager = nullptr;
    mCount = 0;
    enemies.clear();
  }
  std::size_t appearances() const {
    std::size_t n = 0;
    for (const auto& e : enemies) n += e->poses.size() + e->at.size();
    return n;
  }
  std::vector<std::unique_ptr<TEnemy>> enemies;
};
using RecordingManager = RecordingManagerOf<RecordingEnemy>;

// A sprayed water drop as the drop manager sends it.
struct WaterDrop : HitActor {
  WaterDrop() : HitActor("drop") { mActorKind = kActorKindWaterDrop; }
};

// The object the game's factory makes from one written block, loaded (no after-load); the caller
// owns it. Null when the factory refused the block.
template <class T>
T* loadBlock(const kvr::fixtures::SceneBlock& block) {
  const std::vector<std::uint8_t> bytes = block.build();
  TRuvNameRefGen factory;
  TNameRefFactory* previous = TNameRefFactory::instance();
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TNameRef* made = factory.loadRoot(in);
  TNameRefFactory::setInstance(previous);
  T* typed = dynamic_cast<T*>(made);
  if (made != nullptr && typed == nullptr) {
    ADD_FAILURE() << "the factory made another class";
    delete made;
  }
  return typed;
}

// The block's body after its size and type name (the object's key and name, then its class data).
inline std::vector<std::uint8_t> bodyOf(const kvr::fixtures::SceneBlock& block, const std::string& type) {
  const std::vector<std::uint8_t> whole = block.build();
  return std::vector<std::uint8_t>(whole.begin() + static_cast<std::ptrdiff_t>(4 + 2 + 2 + type.size()), whole.end());
}
// The block with only the first `keep` bytes of its body.
inline kvr::fixtures::SceneBlock cutBlock(const kvr::fixtures::SceneBlock& block, const std::string& type, std::size_t keep) {
  std::vector<std::uint8_t> body = bodyOf(block, type);
  body.resize(keep < body.size() ? keep : body.size());
  return kvr::fixtures::SceneBlock::raw(type, body);
}

inline void expectVec(const Vec& actual, const Vec& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " z";
}

}  // namespace feeder_test
