// What the guide's fuzz target takes from the game: a flag store answering the input's opened
// areas and counter value, shines and blue coins by their numbers' parity, no director (an
// archive held) or player, silent window shots and a fader that only records its
// requests.
#include <cstdint>
#include <string>

#include "Screen/ScrnFader.h"
#include "System/FlagStore.h"
#include "Screen/Guide.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/window_shot.h"
#include "tests/fuzz/guide_layout_env.h"

namespace {
std::uint32_t gOpened = 0;
std::int32_t gValue = 0;
}  // namespace

namespace guidefuzz {
void setFlags(std::uint32_t openedAreas, std::int32_t value) {
  gOpened = openedAreas;
  gValue = value;
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
}
}  // namespace guidefuzz

// The flag store's answers from the input (the store, sounds and GX state: layout_fuzz_stubs.cpp).
std::int32_t TFlagStore::getValue(std::uint32_t) const { return gValue; }
bool TFlagStore::getBit(std::uint32_t id) const {
  return id >= 0x103A5 && id < 0x103A5 + 32 ? (gOpened >> (id - 0x103A5) & 1u) != 0 : (id & 1) != 0;
}
bool TFlagStore::hasShine(std::int32_t n) const { return n >= 0 && (n + gValue) % 3 == 0; }
bool TFlagStore::hasBlueCoin(std::int32_t area, std::int32_t n) const { return (area + n) % 2 == 0; }

bool guideDirectorHasStageArchive() { return true; }
std::int32_t guideDirectorArea() { return -1; }
bool guidePlayerPlace(float&, float&) { return false; }

ScrnFader::ScrnFader(std::uint32_t, float frameRate, const char* name) : TViewObj(name), mFrameRate(frameRate) {}
void ScrnFader::load(ZSPInputStream&) {}
void ScrnFader::perform(std::uint32_t, TGfxContext&) {}
void ScrnFader::update() {}
void ScrnFader::draw(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void ScrnFader::requestWipe(std::int32_t kind, float time, float delay) { mRequest = {kind, time, delay}; }
void ScrnFader::setFadeState(std::int32_t state) {
  if (state == kOpen || state == kClosed) {
    mState = state;
    mRequest = {kNone, 0.0f, 0.0f};
  }
}


namespace port {
std::int32_t game_behaviour() { return kBehaviourEurope; }
std::uint32_t frame_count() { return 0; }
void request_window_screenshot(const std::string&) {}
}  // namespace port
