// Stage set-up the game benchmarks share: the stepped or flat floor their actors stand on, a scene
// loaded through the game's object factory, and for the enemy benches the director, rail rings
// through a conductor, a goop layer over the floor and a family's manager with its block.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/MinorEnemy.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/goop_writer.h"

namespace kvr::bench {

// 16 x 16 floor squares over 8000 x 8000 units, each (i + j) % 3 steps of `step` high.
inline kvr::fixtures::ColFile squares_floor_file(float step) {
  kvr::fixtures::ColFile file;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j)
      kvr::fixtures::col_add_floor(file, 0, -4000.0f + i * 500, -4000.0f + j * 500, -3500.0f + i * 500,
                                   -3500.0f + j * 500, static_cast<float>((i + j) % 3) * step);
  return file;
}

// Stepping 0, 20, 40 in height.
inline kvr::fixtures::ColFile stepped_floor_file() { return squares_floor_file(20.0f); }
// All at height 0.
inline kvr::fixtures::ColFile flat_floor_file() { return squares_floor_file(0.0f); }

// The collision file into `floors` (which must live as long as the body reads it), the body and
// the map's grid over the same 8000 x 8000 units.
inline void install_floor(TMap& map, TFixedCollisionBody& body, std::vector<std::uint8_t>& floors,
                          const kvr::fixtures::ColFile& file) {
  map.mGrid.init(8, 8, 4096, 65536, 256);
  floors = kvr::fixtures::col_file(file);
  body.initFromData(floors.data(), static_cast<std::uint32_t>(floors.size()), "bench.col", 0, nullptr);
}

inline void stepped_floor(TMap& map, TFixedCollisionBody& body, std::vector<std::uint8_t>& floors) {
  install_floor(map, body, floors, stepped_floor_file());
}

// The stage director of an enemy bench, whose calculation steps are the stage's frame. Made before
// the other stage objects (making it forgets those made before it) and kept to the end of the run.
inline TRuvDirector& stage_director() { return *new TRuvDirector(); }

// `count` points of a ring of `radius` round the origin at height 0: as the rail file holds them
// and, in `nodes` (appended), as a plain walker aims at them.
inline std::vector<std::array<std::int16_t, 3>> ring_points(int count, float radius, std::vector<Vec>* nodes = nullptr) {
  std::vector<std::array<std::int16_t, 3>> points;
  for (int i = 0; i < count; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
    points.push_back({static_cast<std::int16_t>(radius * std::sin(a)), 0, static_cast<std::int16_t>(radius * std::cos(a))});
    if (nodes != nullptr) nodes->push_back({std::trunc(radius * std::sin(a)), 0.0f, std::trunc(radius * std::cos(a))});
  }
  return points;
}

// The rails in a conductor of their own, the current one while this lives.
class RailConductor {
public:
  explicit RailConductor(const std::vector<kvr::fixtures::RailSpec>& rails)
      : mBytes(kvr::fixtures::rail_file(rails)), mConductor(std::make_unique<Conductor>()) {
    mConductor->createRailGraphGroup(mBytes.data(), static_cast<std::uint32_t>(mBytes.size()));
    gConductor = mConductor.get();
  }
  ~RailConductor() { gConductor = nullptr; }
  RailConductor(const RailConductor&) = delete;
  RailConductor& operator=(const RailConductor&) = delete;
  Conductor& conductor() { return *mConductor; }

private:
  std::vector<std::uint8_t> mBytes;
  std::unique_ptr<Conductor> mConductor;
};

// One floor goop layer over the floors' 8000 x 8000 units, the current goop while this lives.
class FloorGoop {
public:
  FloorGoop() {
    kvr::fixtures::GoopLayer floor;
    floor.minU = -4096.0f;
    floor.minV = -4096.0f;
    floor.maxU = 4096.0f;
    floor.maxV = 4096.0f;
    floor.cellSize = 1024.0f;
    std::vector<std::uint8_t> file = kvr::fixtures::goop_table({floor});
    mLoaded = mGoop.loadTable(file.data(), static_cast<std::uint32_t>(file.size()));
  }
  ~FloorGoop() { TPollution::forgetCurrent(); }
  FloorGoop(const FloorGoop&) = delete;
  FloorGoop& operator=(const FloorGoop&) = delete;
  // False, said on stderr as "<what>: the goop layer did not load", when it is not the current goop.
  bool ok(const char* what) const {
    if (mLoaded && TPollution::current() == &mGoop) return true;
    std::fprintf(stderr, "%s: the goop layer did not load\n", what);
    return false;
  }
  TPollution& goop() { return mGoop; }
  // Stamps of `kind` queued since the queues were last emptied.
  int queued(std::uint16_t kind) const {
    return kind < mGoop.mRenderer.mKindCount ? mGoop.mRenderer.mKinds[kind].mCount : 0;
  }
  // The count queued of `kind`, then the queues emptied, as the goop's last layer update of a frame does.
  int takeQueued(std::uint16_t kind) {
    const int n = queued(kind);
    mGoop.mRenderer.clearQueues();
    return n;
  }

private:
  TPollution mGoop{"goop"};
  bool mLoaded = false;
};

// A block for `count` enemies, all of them active, with full-size bodies.
template <class Params>
void size_block(Params& params, int count) {
  params.mSLInstanceNum.set(count);
  params.mSLActiveEnemyNum.set(count);
  params.mSLBodyScaleLow.set(1.0f);
  params.mSLBodyScaleHigh.set(1.0f);
}

// Every walker of a block at one march speed and turn speed.
template <class Params>
void pace_block(Params& params, float speed, float turn) {
  params.mSLMarchSpeedLow.set(speed);
  params.mSLMarchSpeedHigh.set(speed);
  params.mSLTurnSpeedLow.set(turn);
  params.mSLTurnSpeedHigh.set(turn);
}

// A family's manager with its parameter block (of no file: the defaults, full-size bodies) and room
// for `count` enemies, which it makes itself.
template <class Manager, class Params>
struct Family {
  Family(const char* path, int count) : params(path) {
    size_block(params, count);
    params.refreshRanges();
    manager.mParams = &params;
    manager.mCapacity = static_cast<std::uint32_t>(count);
    manager.mActors = new TLiveActor*[count]{};
  }
  // The block is the family's, not the manager's to delete.
  ~Family() { manager.mParams = nullptr; }
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;
  Params params;
  Manager manager;
};

// The scene's root made by the factory (installed as the current one) and loaded after; null,
// said on stderr as "<what>: the scene did not load", when it does not load.
inline TNameRef* load_scene(TRuvNameRefGen& factory, const std::vector<std::uint8_t>& bytes, const char* what) {
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TNameRef* root = factory.loadRoot(stream);
  if (root == nullptr) {
    std::fprintf(stderr, "%s: the scene did not load\n", what);
    return nullptr;
  }
  root->afterLoad();
  return root;
}

}  // namespace kvr::bench
