// The option menu over the synthetic disc's "option" archive, mounted as its volume, in a world
// the tests script: the stick, the hero's jumps, the region flags, and what the menu asks of the
// stage (flags written, sounds, rumble calls, the rumble picture's test steps).
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/CardLoadText.h"
#include "Screen/OptionMenu.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOArchive.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "port/build_info.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace option_rig {

// The fixture's archive (the Japanese disc's, or the others') mounted as the volume "option" for
// the life of the object.
class MountedOption {
public:
  explicit MountedOption(bool japan = false) {
    const std::vector<std::uint8_t> image = kvr::fixtures::option::option_archive(japan);
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0);
  }
  ~MountedOption() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  MountedOption(const MountedOption&) = delete;
  MountedOption& operator=(const MountedOption&) = delete;
  bool mOk = false;
  ZCOMemArchive mArchive;

private:
  std::uint8_t* mBuffer = nullptr;
};

struct World : TOptionMenuWorld {
  std::int32_t flag(std::uint32_t id) override {
    read.insert(id);
    const auto r = raw.find(id);
    return r != raw.end() ? r->second : flags.getValue(id);
  }
  void setFlag(std::uint32_t id, std::int32_t v) override {
    written.insert(id);
    flags.setValue(id, v);
  }
  void sound(std::uint32_t id) override { sounds.push_back(id); }
  void startDemoSound(std::uint32_t id) override {
    demo = static_cast<std::int32_t>(id);
    demoStarts.push_back(id);
  }
  void stopDemoSound() override { demo = 0; }
  void setRumbleEnabled(bool on) override { rumble.push_back(on ? 1 : 0); }
  void startRumble(std::int32_t type) override { rumbleStarts.push_back(type); }
  void clearRumble() override { ++rumbleClears; }
  void setSoundOutputMode(std::int32_t mode) override { outputModes.push_back(mode); }
  float stickY() override { return stick; }
  bool playerAirborne() override { return airborne; }
  std::int32_t regionFlag() override { return region; }
  std::int32_t regionMoveFramesLeft() override { return moveLeft; }
  port::Region buildRegion() override { return build; }
  void testStep(std::uint32_t paneId, bool pulse) override { steps.push_back({paneId, pulse}); }
  void testEnded() override { ++testsEnded; }

  int count(std::uint32_t id) const {
    int n = 0;
    for (std::uint32_t s : sounds) n += s == id ? 1 : 0;
    return n;
  }

  struct Step {
    std::uint32_t pane;
    bool pulse;
  };
  TFlagStore flags;
  // Values handed over instead of the store's.
  std::map<std::uint32_t, std::int32_t> raw;
  std::set<std::uint32_t> read, written;
  std::vector<std::uint32_t> sounds, demoStarts;
  std::vector<int> rumble, rumbleStarts, outputModes;
  std::vector<Step> steps;
  int rumbleClears = 0, testsEnded = 0;
  std::int32_t demo = 0;
  float stick = 0.0f;
  bool airborne = false;
  std::int32_t region = 0, moveLeft = 0;
  port::Region build = port::Region::Europe;
};

// The menu of a build, built over the mounted archive with the given stored values, then opened.
struct Rig {
  explicit Rig(std::int32_t rumble = 1, std::int32_t sound = 0, std::int32_t subtitles = 1, std::int32_t language = 0,
               port::Region build = port::Region::Europe, std::map<std::uint32_t, std::int32_t> raw = {})
      : mounted(build == port::Region::Japan) {
    world.build = build;
    world.raw = std::move(raw);
    world.flags.setValue(TOptionMenu::kRumbleFlag, rumble);
    world.flags.setValue(TOptionMenu::kSoundFlag, sound);
    world.flags.setValue(TOptionMenu::kSubtitleFlag, subtitles);
    world.flags.setValue(TOptionMenu::kLanguageFlag, language);
    menu.mWorld = &world;
    EXPECT_TRUE(mounted.mOk);
    menu.build(dynamic_cast<ZCOArchive*>(ZCOFileLoader::volumeByName("option")), nullptr);
    EXPECT_TRUE(menu.built());
    EXPECT_TRUE(menu.open());
  }
  bool frame(float stick = 0.0f, bool airborne = false) {
    world.stick = stick;
    world.airborne = airborne;
    return menu.update();
  }
  // A jump: one frame in the air, one on the ground.
  void jump() {
    frame(0.0f, true);
    frame(0.0f, false);
  }
  // Down to the item, one push at a time.
  void down(int items) {
    for (int k = 0; k < items; ++k) {
      frame(-1.0f);
      frame(0.0f);
    }
  }
  Z2DPaneNode* pane(const char* name) { return menu.mScreen->search(cardLoadPaneId(name)); }

  MountedOption mounted;
  World world;
  TOptionMenu menu;
};

}  // namespace option_rig
