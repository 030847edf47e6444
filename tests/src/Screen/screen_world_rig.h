// A world for the pause menu and the console strings that records what they ask of the stage.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Screen/ScreenCommon.h"

namespace screen_rig {

// Answers the screens' queries from plain fields that a test can change between frames, and keeps
// their requests as counters or as lists in call order, to be checked afterwards.
struct World : TScreenWorld {
  std::int32_t directorState() override { return state; }
  std::uint8_t area() override { return areaNumber; }
  std::int32_t flag(std::uint32_t id) override {
    // Looked up with find, not operator[], so a query adds no entry to the map; an id never set
    // reads as 0.
    auto it = flags.find(id);
    return it != flags.end() ? it->second : 0;
  }
  void sound(std::uint32_t id) override { sounds.push_back(id); }
  void hud(std::int32_t call) override { ++hudCalls[call]; }
  void rumble(bool resume) override { (resume ? rumbleResume : rumbleStop)++; }
  void pauseSound(std::int32_t call) override { ++pauseSounds[call]; }
  TNameRef* findObject(const char*) override { return nullptr; }
  bool singleLevelMatch() override { return false; }
  bool exitLocked() override { return false; }
  bool usBuild() override { return us; }
  bool japanBuild() override { return japan; }
  float widescreenFactor() override { return 1.0f; }
  void note(const char* what) override { notes.emplace_back(what); }

  std::int32_t state = 5;
  std::uint8_t areaNumber = 2;
  bool japan = false;
  bool us = false;
  std::map<std::uint32_t, std::int32_t> flags;
  std::vector<std::uint32_t> sounds;
  std::vector<std::string> notes;
  // The call number indexes these directly with no range check, so it must be 0 or 1.
  int hudCalls[2] = {}, pauseSounds[2] = {};
  int rumbleResume = 0, rumbleStop = 0;
};

}  // namespace screen_rig
