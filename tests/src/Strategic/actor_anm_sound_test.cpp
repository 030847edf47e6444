// Actor sound animations over a stand-in sound glue: the walk forwards and backwards with loops
// through the gate, binding, the random-start variant's period, chance and distance volume, and
// the player variant's voices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <deque>
#include <memory>
#include <vector>

#include "Strategic/ActorAnmSound.h"
#include "Zsound/ZSISoundHandle.h"
#include "tools/fixtures/audio/interface_fixtures.h"

namespace {

using fixtures::audio::AnimKeySpec;

struct Start {
  float frame;
  std::uint32_t id;
  bool operator==(const Start&) const = default;
};

class FakePort : public TActorSoundPort {
public:
  bool passesGate(std::uint32_t id) override { return id != refused; }
  ZSISoundHandle* startSound(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter* emitter,
                             std::uint8_t) override {
    starts.push_back({frame, id});
    values.push_back(emitter != nullptr ? emitter->mSourceId : 0);
    if (*slot == nullptr) {
      // As the manager hands them out: effect parameters, and the link back to the owner's slot
      // that it clears when the sound ends.
      handles.emplace_back(std::make_unique<ZSISoundHandle>());
      params.emplace_back(std::make_unique<ZSISeParams>());
      params.back()->reset();
      handles.back()->mId = id;
      handles.back()->mParams = params.back().get();
      handles.back()->mOwnerRef = slot;
      *slot = handles.back().get();
    }
    return *slot;
  }
  bool ownerLimitAllows(std::uint32_t id, const ZSIEmitter*) override { return id != ownerLimited; }
  std::uint32_t soundInfoBits(std::uint32_t, std::uint32_t mask, std::uint32_t) override {
    return (infoWord & mask) != 0 ? 1 : 0;
  }
  bool listenerDistance(const float*, float* distance) override {
    *distance = listener;
    return listener >= 0.0f;
  }
  float distanceVolume(float distance, float far, float near, std::uint8_t curve) override {
    curveAsked = {distance, far, near, static_cast<float>(curve)};
    return 0.125f;
  }
  float randomUnit() override {
    ++draws;
    if (!script.empty()) {
      const float r = script.front();
      script.pop_front();
      return r;
    }
    lcg = lcg * 1664525u + 1013904223u;
    return static_cast<float>(lcg >> 9) / 8388608.0f;
  }
  void setVolume(ZSISoundHandle*, float factor) override { volumes.push_back(factor); }
  std::int32_t startPlayerVoice(std::uint32_t id, std::uint8_t kind) override {
    voices.push_back({id, kind});
    return static_cast<std::int32_t>(id);
  }

  float frame = 0;
  std::uint32_t refused = 0xFFFFFFFF, ownerLimited = 0xFFFFFFFF;
  float listener = -1;  // negative: no usable listener
  std::vector<float> curveAsked;
  std::deque<float> script;
  std::uint32_t lcg = 0;
  int draws = 0;
  std::vector<Start> starts;
  std::vector<std::uint32_t> values;
  std::vector<float> volumes;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> voices;
  std::vector<std::unique_ptr<ZSISoundHandle>> handles;
  std::vector<std::unique_ptr<ZSISeParams>> params;
  std::uint32_t infoWord = 0;
};

// The .bas image, 4-byte aligned as the loader gives it.
struct Bas {
  explicit Bas(const std::vector<AnimKeySpec>& keys) : bytes(fixtures::audio::bas_file(keys)) {
    words.resize((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  void* data() { return words.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> words;
};

AnimKeySpec Key(std::uint32_t id, float start, float end, std::uint32_t flags = 0) {
  AnimKeySpec k;
  k.id = id;
  k.start = start;
  k.end = end;
  k.flags = flags;
  return k;
}

void Play(TActorAnmSound& s, FakePort& port, std::initializer_list<float> frames, std::uint32_t value = 0) {
  static const Vec kAt{1, 2, 3};
  for (float f : frames) {
    port.frame = f;
    s.animate(&kAt, f, 1.0f, value, 4);
  }
}

// Ids with 0x400 restart their own slot, so each crossing is one start and nothing else.
constexpr std::uint32_t kA = 0x1400, kB = 0x1401, kRefused = 0x2402;

TEST(ActorAnmSound, KeysPlayForwardsAndBackwardsOncePerLoopThroughTheGate) {
  struct Case {
    const char* what;
    std::int32_t direction;
    float startFrame;
    std::initializer_list<float> frames;
    std::vector<Start> starts;
  } cases[] = {
      {"forwards", 1, 0, {0, 4, 8, 12, 16, 20, 0, 4, 8, 12, 16, 20}, {{8, kA}, {16, kB}, {8, kA}, {16, kB}}},
      // A backward run is entered at its end frame, which wraps onto its last key.
      {"backwards", -1, 20, {20, 18, 14, 10, 6, 2, 20, 18, 14, 10, 6, 2}, {{14, kB}, {2, kA}, {14, kB}, {2, kA}}},
  };
  for (const Case& c : cases) {
    Bas bas({Key(kA, 5, 5), Key(kRefused, 10, 10), Key(kB, 15, 15)});
    FakePort port;
    port.refused = kRefused;
    TActorAnmSound s(nullptr, &port);
    s.setAnimation(bas.data(), bas.size(), c.direction, c.startFrame);
    Play(s, port, c.frames);
    EXPECT_EQ(port.starts, c.starts) << c.what;
    EXPECT_EQ(s.mLoopPass, 1) << c.what;
  }
}

class Model : public TAnmSoundFrameSource {
public:
  bool anmSoundFrame(float* f, float* r) const override {
    *f = frame;
    *r = 1.0f;
    return bound;
  }
  bool bound = true;
  float frame = 0;
};

TEST(ActorAnmSound, BindingSwapsOnceAndAnUnboundOrEmptyFilePlaysNothing) {
  Bas bas({Key(kA, 5, 5)});
  FakePort port;
  TActorAnmSound s(nullptr, &port);
  s.setAnimation(bas.data(), bas.size(), 1, 0);
  ASSERT_EQ(static_cast<std::uint8_t*>(bas.data())[7], 165);
  const std::vector<std::uint32_t> once = bas.words;
  s.setAnimation(bas.data(), bas.size(), 1, 0);
  EXPECT_EQ(bas.words, once) << "a second bind converts nothing";
  EXPECT_EQ(s.mData, bas.data());

  Model model;
  const Vec at{0, 0, 0};
  for (float f : {0.0f, 6.0f}) {
    model.frame = f;
    port.frame = f;
    s.animateFrom(model, &at);
  }
  EXPECT_EQ(port.starts, (std::vector<Start>{{6, kA}})) << "the model's frame drives the walk";
  EXPECT_EQ(port.values, (std::vector<std::uint32_t>{0}));

  model.bound = false;
  s.animateFrom(model, &at);
  std::uint8_t tooShort[8] = {0, 1, 0, 0};
  testing::internal::CaptureStdout();
  s.setAnimation(tooShort, 4, 1, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.mData, nullptr);
  s.setAnimation(nullptr, 0, 1, 0);
  port.starts.clear();
  Play(s, port, {0, 10, 0, 10});
  EXPECT_TRUE(port.starts.empty());
}

// Passes 0 to n - 1 of a one-key file, the key crossed once per pass; which passes fired.
std::vector<int> FiredPasses(TActorAnmSoundRandomStart& s, FakePort& port, int passes) {
  std::vector<int> fired;
  for (int pass = 0; pass < passes; ++pass) {
    const std::size_t before = port.starts.size();
    Play(s, port, {0, 10});
    if (port.starts.size() != before) fired.push_back(pass);
  }
  return fired;
}

TEST(ActorAnmSoundRandomStart, PeriodAlternatesActorsByStartByte) {
  struct Case {
    std::uint8_t startByte;
    std::vector<int> passes;
  } cases[] = {{0, {0, 2, 4}}, {1, {0, 1, 3, 5}}, {2, {0, 2, 4}}, {255, {0, 1, 3, 5}}};
  for (const Case& c : cases) {
    Bas bas({Key(kA, 5, 5, 0x01000000)});  // period byte 1: every other pass
    FakePort port;
    TActorAnmSoundRandomStart s(nullptr, c.startByte, &port);
    s.setAnimation(bas.data(), bas.size(), 1, 0);
    EXPECT_EQ(FiredPasses(s, port, 6), c.passes) << "start byte " << int(c.startByte);
  }
}

TEST(ActorAnmSoundRandomStart, ChanceFiresOnOneDrawInChancePlusOne) {
  Bas bas({Key(kA, 5, 5, 0x00030000)});  // chance byte 3: the whole part of r x 4 must be 0
  FakePort port;
  port.script = {0.0f, 0.24f, 0.25f, 0.9f, 0.2499f};
  TActorAnmSoundRandomStart s(nullptr, 0, &port);
  s.setAnimation(bas.data(), bas.size(), 1, 0);
  EXPECT_EQ(FiredPasses(s, port, 5), (std::vector<int>{0, 1, 4}));

  // With the audio library's generator: about one pass in four.
  FakePort free;
  TActorAnmSoundRandomStart t(nullptr, 0, &free);
  Bas again({Key(kA, 5, 5, 0x00030000)});
  t.setAnimation(again.data(), again.size(), 1, 0);
  const auto fired = FiredPasses(t, free, 400);
  EXPECT_GT(fired.size(), 70u);
  EXPECT_LT(fired.size(), 130u);
}

TEST(ActorAnmSoundRandomStart, AKeyKeptAliveInItsWindowIsNotDrawnAgain) {
  // A held id inside its window is started again each frame; only the crossing draws.
  Bas bas({Key(0x1000, 5, 30, 0x00030000)});
  FakePort port;
  port.script = {0.0f, 0.9f, 0.9f, 0.9f};
  TActorAnmSoundRandomStart s(nullptr, 0, &port);
  s.setAnimation(bas.data(), bas.size(), 1, 0);
  Play(s, port, {0, 10, 12, 14});
  EXPECT_EQ(port.starts, (std::vector<Start>{{10, 0x1000}, {12, 0x1000}, {14, 0x1000}}));
  EXPECT_EQ(port.draws, 1);
}

TEST(ActorAnmSoundRandomStart, VolumeFallsWithTheListenersDistance) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    float listener;
    std::vector<float> volumes;
    std::vector<float> curveAsked;
  } cases[] = {
      {"no usable listener", 0x2000, -1, {1.0f}, {}},
      {"within 600", 0x2000, 600, {1.0f}, {}},
      {"beyond 600 on curve 2", 0x2000, 1300, {0.125f}, {1300, 2000, 600, 2}},
      {"curve 7", 0x7000, 2500, {0.125f}, {2500, 2000, 600, 7}},
      {"bit 15: full volume anywhere", 0xA000, 5000, {}, {}},
  };
  for (const Case& c : cases) {
    Bas bas({Key(kA, 5, 5, c.flags)});
    FakePort port;
    port.listener = c.listener;
    TActorAnmSoundRandomStart s(nullptr, 0, &port);
    s.setAnimation(bas.data(), bas.size(), 1, 0);
    Play(s, port, {0, 10});
    EXPECT_EQ(port.starts.size(), 1u) << c.what;
    EXPECT_EQ(port.volumes, c.volumes) << c.what;
    EXPECT_EQ(port.curveAsked, c.curveAsked) << c.what;
  }
  Bas bas({Key(kA, 5, 5)});
  FakePort port;
  port.ownerLimited = kA;
  TActorAnmSoundRandomStart s(nullptr, 0, &port);
  s.setAnimation(bas.data(), bas.size(), 1, 0);
  Play(s, port, {0, 10});
  EXPECT_TRUE(port.starts.empty()) << "one sound per owner";
}

// The fake glue everywhere but the distance curve, which is the game's.
class GameCurvePort : public FakePort {
public:
  float distanceVolume(float distance, float far, float near, std::uint8_t curve) override {
    return TActorSoundPort::distanceVolume(distance, far, near, curve);
  }
};

TEST(ActorAnmSoundRandomStart, TheDistanceCurvesStretchTheRangeBeyond600) {
  // Full volume to 600; the base range is 2000 - 600 = 1400, stretched by the curve: 1 x4/3,
  // 2 x5/3, 3 x2, 4 x3/4, 5 x1/2, 6 x1/4; curve 7 takes the short range of category 8, 500.
  struct Case {
    std::uint32_t curve;
    float listener;
    float volume;
  } cases[] = {
      {0, 1300, 0.5f},         {0, 2000, 0.0f},       {0, 9000, 0.0f},  {1, 1300, 0.625f},
      {2, 1300, 0.7f},         {3, 1300, 0.75f},      {3, 3400, 0.0f},  {4, 1300, 1.0f / 3.0f},
      {4, 1650, 0.0f},         {5, 950, 0.5f},        {5, 1300, 0.0f},  {6, 775, 0.5f},
      {6, 950, 0.0f},          {7, 850, 0.5f},        {7, 1100, 0.0f},  {7, 600.5f, 0.999f},
  };
  for (const Case& c : cases) {
    Bas bas({Key(kA, 5, 5, c.curve << 12)});
    GameCurvePort port;
    port.listener = c.listener;
    TActorAnmSoundRandomStart s(nullptr, 0, &port);
    s.setAnimation(bas.data(), bas.size(), 1, 0);
    Play(s, port, {0, 10});
    ASSERT_EQ(port.volumes.size(), 1u) << "curve " << c.curve << " at " << c.listener;
    EXPECT_NEAR(port.volumes[0], c.volume, 1e-5f) << "curve " << c.curve << " at " << c.listener;
  }
}

TEST(ActorAnmSoundPlayer, VoiceIdsGoToThePlayersVoices) {
  struct Case {
    std::uint32_t id;
    std::uint32_t value;
    bool common;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> voices;
  } cases[] = {
      {0x7123, 0x05000000, false, {{0x7123, 5}}},  // kind 7: a voice, kind from the top byte
      {0x3FFF7FFF, 0x02000000, false, {{0x3FFF7FFF, 2}}},
      {0x40007123, 0x05000000, true, {}},           // above 0x3fffffff: not a voice
      {0x0123, 0x00100000, false, {}},              // kind 0 with bit 0x10 of the second byte
      {0x0123, 0x00EF0000, true, {}},
      {0x1123, 0x00100000, true, {}},
  };
  for (const Case& c : cases) {
    Bas bas({Key(c.id, 5, 5)});
    FakePort port;
    TActorAnmSoundPlayer s(nullptr, &port);
    s.setAnimation(bas.data(), bas.size(), 1, 0);
    Play(s, port, {0, 10}, c.value);
    EXPECT_EQ(port.starts.size(), c.common ? 1u : 0u) << std::hex << c.id;
    EXPECT_EQ(port.voices, c.voices) << std::hex << c.id;
  }
}


TEST(ActorAnmSoundRandomStart, TheFirstKeyKeepsItsFlagsWhenCrossedBackwards) {
  // Chance byte 3 on both keys and draws of 0.9: neither may fire, in either direction, and each
  // crossing draws once.
  struct Case {
    const char* what;
    std::int32_t direction;
    float startFrame;
    std::initializer_list<float> frames;
  } cases[] = {
      {"forwards", 1, 0, {0, 4, 8, 12, 16, 20}},
      {"backwards", -1, 20, {20, 18, 14, 10, 6, 2}},
  };
  for (const Case& c : cases) {
    Bas bas({Key(kA, 5, 5, 0x00030000), Key(kB, 15, 15, 0x00030000)});
    FakePort port;
    port.script = {0.9f, 0.9f};
    TActorAnmSoundRandomStart s(nullptr, 0, &port);
    s.setAnimation(bas.data(), bas.size(), c.direction, c.startFrame);
    Play(s, port, c.frames);
    EXPECT_TRUE(port.starts.empty()) << c.what;
    EXPECT_EQ(port.draws, 2) << c.what;
  }
}

TEST(ActorAnmSound, AnOwnerDestroyedWhileItsSoundsPlayLeavesNoLinkToItsSlots) {
  Bas bas({Key(kA, 5, 5), Key(0x1000, 8, 30)});
  FakePort port;
  auto s = std::make_unique<TActorAnmSound>(nullptr, &port);
  s->setAnimation(bas.data(), bas.size(), 1, 0);
  Play(*s, port, {0, 10});
  ASSERT_EQ(port.handles.size(), 2u);
  s.reset();
  for (const auto& h : port.handles) {
    EXPECT_EQ(h->mOwnerRef, nullptr) << std::hex << h->mId;
    h->clearOwnerRef();  // what the manager does when the sound ends
  }
}

TEST(ActorAnmSound, FramesAndRatesFromABrokenSourceNeitherBreakTheWalkNorTheVolume) {
  // Key volume 100, pitch change 32 and volume change +10 for sounds that follow the rate: at rate
  // r the volume is 100 + (r - 1) x 20 within 0..127. A frame or rate that is not a number is
  // skipped: the walk neither loses its loop nor touches the playing sound.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float frame, rate;
    std::size_t starts;  // after the frames 0, 10, this one, 0 and 10 at rate 1
    float volume;        // of the first sound, after this frame
  } cases[] = {
      {"rate 1", 12, 1, 2, 100},
      {"rate 2", 12, 2, 2, 120},
      {"rate 0.5", 12, 0.5f, 2, 90},
      {"huge rate", 12, 1e9f, 2, 127},
      {"huge negative rate", 12, -1e9f, 2, 0},
      {"NaN rate", 12, nan, 2, 100},
      {"infinite rate", 12, inf, 2, 100},
      {"NaN frame", nan, 1, 2, 100},
      {"infinite frame", -inf, 1, 2, 100},
  };
  for (const Case& c : cases) {
    AnimKeySpec k = Key(kA, 5, 30);
    k.volume = 100;
    k.pitchRate = 32;
    k.volumeRate = 10;
    Bas bas({k});
    FakePort port;
    port.infoWord = 0x100000;
    TActorAnmSound s(nullptr, &port);
    s.setAnimation(bas.data(), bas.size(), 1, 0);
    const Vec at{0, 0, 0};
    s.animate(&at, 0, 1, 0, 4);
    s.animate(&at, 10, 1, 0, 4);
    ASSERT_EQ(port.params.size(), 1u) << c.what;
    s.animate(&at, c.frame, c.rate, 0, 4);
    const ZSIFadeSlot& volume = port.params[0]->mGroups[kSeVolume][5];
    const ZSIFadeSlot& pitch = port.params[0]->mGroups[kSePitch][5];
    EXPECT_FLOAT_EQ(volume.mTarget * 127.0f, c.volume) << c.what;
    EXPECT_TRUE(std::isfinite(pitch.mTarget)) << c.what;
    s.animate(&at, 0, 1, 0, 4);
    s.animate(&at, 10, 1, 0, 4);
    EXPECT_EQ(port.starts.size(), c.starts) << c.what;
  }
}

}  // namespace
