// Instrument banks and wave systems: conversion to host order, the objects built, key information,
// note starts, wave ids across loaded groups, and the refusals of out-of-range ids and names.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/libs/Zorvane/Zsound/audio_engine.h"

namespace {

using namespace zsound_test;
using fixtures::audio::BankSpec;
using fixtures::audio::Bytes;
using fixtures::audio::InstrumentSpec;
using fixtures::audio::OscSpec;
using fixtures::audio::PercussionSpec;
using fixtures::audio::SenseSpec;
using fixtures::audio::VelocitySpec;
using fixtures::audio::WaveSpec;
using fixtures::audio::WaveSystemSpec;

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

using BankTest = Engine;

TEST_F(BankTest, ConversionHappensOnceAndTheSameDataBuildsTheSameBankAgain) {
  BankSpec layout = OneInstrumentBank(7, 3);
  layout.instruments[0].volume = 0.75f;
  // The buffer is not const because conversion rewrites it in place. The copy made after the first
  // conversion is what later steps compare against, and it shows that loading converted data twice
  // changes no byte.
  Bytes data = fixtures::audio::ibnk(layout);
  EXPECT_TRUE(convertBankFile(data.data(), static_cast<std::uint32_t>(data.size())));
  const Bytes once = data;
  // The magic is swapped as a 32-bit word like the rest, so "IBNK" reads "KNBI" afterwards. The
  // reversed magic tells converted data from a fresh file.
  EXPECT_EQ(std::memcmp(once.data(), "KNBI", 4), 0) << "the magic is reversed";
  EXPECT_FALSE(convertBankFile(data.data(), static_cast<std::uint32_t>(data.size())));
  EXPECT_EQ(data, once) << "converted data is not converted again";

  ASSERT_TRUE(loadBank(0, data.data(), static_cast<std::uint32_t>(data.size())));
  ASSERT_TRUE(loadBank(1, data.data(), static_cast<std::uint32_t>(data.size())));
  EXPECT_EQ(data, once);
  for (std::uint32_t index : {0u, 1u}) {
    // The dynamic_cast also checks the kind of object built: a percussion set in this place would
    // give null.
    auto* in = dynamic_cast<ZSIInstrument*>(getBank(index)->getProgram(0));
    ASSERT_NE(in, nullptr);
    EXPECT_FLOAT_EQ(in->mVolume, 0.75f);
    ZSIKeyInfo info;
    ASSERT_TRUE(in->getKeyInfo(60, 100, &info));
    EXPECT_EQ(info.mWaveId, 3u);
    EXPECT_EQ(info.mOscillatorCount, 1u);
  }
  EXPECT_EQ(bankIndexOfId(7), 1u) << "the later load of the same id wins";
  EXPECT_GT(bankMemoryUsed(), 0u);

  // The same for a wave system.
  WaveSystemSpec ws = OneWaveSystem(3, 60, 22050.0f);
  Bytes w = fixtures::audio::wsys(ws);
  EXPECT_TRUE(convertWaveSystemFile(w.data(), static_cast<std::uint32_t>(w.size())));
  const Bytes wOnce = w;
  EXPECT_FALSE(convertWaveSystemFile(w.data(), static_cast<std::uint32_t>(w.size())));
  EXPECT_EQ(w, wOnce);
  ASSERT_TRUE(loadWaveSystem(0, w.data(), static_cast<std::uint32_t>(w.size())));
  ASSERT_TRUE(loadWaveSystem(1, w.data(), static_cast<std::uint32_t>(w.size())));
  for (std::uint32_t index : {0u, 1u}) {
    ZSIWave* wave = getWaveSystem(index)->getWave(3);
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->getInfo()->mSampleRate, 22050.0f);
    EXPECT_EQ(wave->getInfo()->mLoopEnd, 1000u);
  }
}

TEST_F(BankTest, InstrumentsNamingOneOscillatorRecordShareOneDefinition) {
  BankSpec layout;
  OscSpec shared;
  shared.attack = {{0, 10, 32767}, {14, 0, 0}};
  // The two records have equal contents but lie at different places in the file. Programs 0 and 1
  // name record 0 and program 2 names record 1, so the test tells sharing by record from sharing
  // by content. The -1 leaves the second oscillator entry unused.
  layout.oscillators = {shared, shared};
  InstrumentSpec a, b, c;
  a.oscillators = {0, -1};
  b.oscillators = {0, -1};
  c.oscillators = {1, -1};
  a.keys = b.keys = c.keys = {{127, {{127, 0}}}};
  layout.instruments = {{0, a}, {1, b}, {2, c}};
  Bytes data = fixtures::audio::ibnk(layout);
  ASSERT_TRUE(loadBank(0, data.data(), static_cast<std::uint32_t>(data.size())));
  auto osc = [](std::uint32_t program) {
    // The static_cast is valid because the three programs of this bank are instruments.
    return static_cast<ZSIInstrument*>(getBank(0)->getProgram(program))->mOscillators[0];
  };
  ASSERT_NE(osc(0), nullptr);
  EXPECT_EQ(osc(0), osc(1));
  EXPECT_NE(osc(0), osc(2)) << "an equal record elsewhere in the file is a definition of its own";
  EXPECT_EQ(osc(0)->mAttackCount, 2u);
  EXPECT_EQ(osc(0)->mAttack[1].mMode, 14);
}

TEST_F(BankTest, PercussionSetsTakePanAndReleaseOnlyFromTheExtendedForm) {
  for (bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "PER2" : "PERC");
    BankSpec layout;
    PercussionSpec set;
    set.extended = extended;
    // Both forms get the same pan and release in the layout. The plain form must ignore them and
    // give the defaults, pan 0.5 and release 1000, while the extended one turns 127 into 1.0 and
    // passes 300 through.
    set.entries[36].pan = 127;
    set.entries[36].release = 300;
    set.entries[36].velocities = {{127, 5}};
    layout.percussion[2] = set;
    Bytes data = fixtures::audio::ibnk(layout);
    ASSERT_TRUE(loadBank(0, data.data(), static_cast<std::uint32_t>(data.size())));
    // Percussion sets share the program numbers with the instruments and begin at
    // kBankFirstPercussion, so set 2 is found two places after it.
    ZSIProgram* p = getBank(0)->getProgram(kBankFirstPercussion + 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getType(), kBankTypePercussion);
    ZSIKeyInfo info;
    ASSERT_TRUE(p->getKeyInfo(36, 100, &info));
    EXPECT_EQ(info.mPercussion, 1);
    EXPECT_EQ(info.mWaveId, 5u);
    EXPECT_FLOAT_EQ(info.mPan, extended ? 1.0f : 0.5f);
    EXPECT_EQ(info.mReleaseTime, extended ? 300 : 1000);
    ZSIKeyInfo none;
    EXPECT_FALSE(p->getKeyInfo(37, 100, &none)) << "a key without an entry";
    EXPECT_FALSE(p->getKeyInfo(128, 100, &none));
  }
}

TEST(SenseEffect, ValuesAcrossItsRange) {
  // Source 1 takes the velocity as input, 2 the key, and 0 an input of 0. With a centre of 64 the
  // value runs from low to 1.0 over inputs 0 to 64 and from 1.0 to high over the rest. Velocity 32
  // gives 0.5 + 0.5 * 32 / 64 = 0.75.
  struct Case {
    std::uint8_t source, centre;
    float low, high;
    std::int32_t key, velocity;
    float expected;
  } cases[] = {
      {1, 64, 0.5f, 2.0f, 60, 0, 0.5f},   {1, 64, 0.5f, 2.0f, 60, 64, 1.0f},
      {1, 64, 0.5f, 2.0f, 60, 127, 2.0f}, {1, 64, 0.5f, 2.0f, 60, 32, 0.75f},
      {2, 0, 0.0f, 1.0f, 127, 5, 1.0f},   {2, 127, 0.2f, 0.6f, 0, 90, 0.2f},  // centre 0 / 127: a straight line
      {0, 64, 0.5f, 2.0f, 127, 127, 0.5f},                                    // no source: input 0
  };
  for (const Case& c : cases) {
    ZSISenseEffect e;
    e.mSource = c.source;
    e.mCentre = c.centre;
    e.mLow = c.low;
    e.mHigh = c.high;
    EXPECT_FLOAT_EQ(e.getValue(c.key, c.velocity), c.expected)
        << "source " << int(c.source) << " centre " << int(c.centre) << " key " << c.key << " velocity " << c.velocity;
  }
}

TEST_F(BankTest, ANoteTakesItsPitchFromTheWaveBaseKeyAndItsVolumeFromTheVelocity) {
  // The pitch factor is 2 to the power (key - base key) / 12: key 30 on base 90 gives -60 / 12 =
  // -5. The volume is the square of velocity / 127, so 64 gives about 0.254.
  struct Case {
    std::uint8_t baseKey;
    std::uint32_t key, velocity;
    float pitchFactor, volume;
  } cases[] = {
      {90, 30, 127, std::pow(2.0f, -5.0f), 1.0f},  // index 0, not negative
      {60, 60, 64, 1.0f, (64.0f / 127) * (64.0f / 127)},
      {60, 72, 127, 2.0f, 1.0f},
      {60, 127, 127, std::pow(2.0f, 67.0f / 12), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("base key " + std::to_string(c.baseKey) + ", key " + std::to_string(c.key));
    // Each case sets the engine up afresh. Without that the wave groups of earlier cases would
    // still occupy audio memory, and the address check at the end of the loop expects the wave
    // right at the base of the area.
    SetUp();
    SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 4)), fixtures::audio::wsys(OneWaveSystem(4, c.baseKey, 16014.25f))};
    ASSERT_TRUE(LoadSimple(s));
    ChannelGroup group{};
    groupInit(&group, 4);
    Channel* ch = startBankNote(&group, 0, 0, c.key, c.velocity, 0);
    ASSERT_NE(ch, nullptr);
    // The wave's rate was chosen for a round ratio: 16014.25 is half of 32028.5. The key pitch
    // then multiplies this 0.5 by the pitch factor, so key 72 on base 60 ends at 0.5 * 2 = 1.0.
    EXPECT_FLOAT_EQ(ch->mTuning, 0.5f) << "the wave's rate over the DSP's";
    EXPECT_FLOAT_EQ(ch->mKeyPitch, 0.5f * c.pitchFactor);
    EXPECT_FLOAT_EQ(ch->mNoteVolume, c.volume);
    EXPECT_EQ(ch->mChannelKey, 0) << "bank 0 << 8 | program 0";
    EXPECT_EQ(ch->mHandle->mVoice->source, kWaveAreaBase) << "the group's address plus the wave's offset";
  }
}

TEST_F(BankTest, NotesOfMissingPartsStartNothing) {
  SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 4)), fixtures::audio::wsys(OneWaveSystem(4, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup group{};
  groupInit(&group, 4);
  EXPECT_EQ(startBankNote(&group, 1, 0, 60, 100, 0), nullptr) << "no bank";
  EXPECT_EQ(startBankNote(&group, 300, 0, 60, 100, 0), nullptr) << "an index beyond the table";
  EXPECT_EQ(startBankNote(&group, 0, 1, 60, 100, 0), nullptr) << "no program";
  // The unload comes after the missing bank and program, so that those starts fail for their own
  // reason while the wave is still available. Program 241 is tried last to show that it needs no
  // loaded wave.
  unloadWaveGroup(0, 0);
  EXPECT_EQ(startBankNote(&group, 0, 0, 60, 100, 0), nullptr) << "the wave's group left audio memory";
  EXPECT_NE(startBankNote(&group, 0, 241, 60, 100, 0), nullptr) << "an oscillator source needs no bank";
}

// Both groups have a wave with id 12, at offsets 0x40 and 0x80, so an address shows which group it
// came from. Id 3 belongs to the first group alone, at offset 0. As 12 is the highest id, 13 lies
// just past the table.
WaveSystemSpec TwoGroupsSharingId12() {
  WaveSpec a, b;
  a.offset = 0x40;
  b.offset = 0x80;
  return {{{"first.aw", {a, WaveSpec{}}, {12, 3}}, {"second.aw", {b}, {12}}}};
}

TEST_F(BankTest, TheGroupLoadedLastProvidesASharedWaveIdUntilItLeaves) {
  Bytes data = fixtures::audio::wsys(TwoGroupsSharingId12());
  ASSERT_TRUE(loadWaveSystem(0, data.data(), static_cast<std::uint32_t>(data.size())));
  ZSIWaveSystemBase* system = getWaveSystem(0);
  EXPECT_EQ(system->getType(), kWaveSystemTypeBasic);
  EXPECT_EQ(system->getWave(12), nullptr) << "nothing is registered before a load";
  // The call returns the group's address in audio memory, or 0 when it places nothing. Placing a
  // group registers its waves in front of earlier ones with the same id, and unloading takes them
  // out again, which brings the earlier wave back.
  const std::uint32_t first = attachWaveGroup(0, 0, 0x100);
  const std::uint32_t second = attachWaveGroup(0, 1, 0x100);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(system->getWave(12)->getAddress(), second + 0x80);
  EXPECT_EQ(system->getWave(3)->getAddress(), first);
  EXPECT_EQ(attachWaveGroup(0, 1, 0x100), 0u) << "a group that is placed is not placed again";
  EXPECT_FALSE(loadWaveGroup(0, 1)) << "nor loaded again";
  EXPECT_EQ(system->getWave(12)->getAddress(), second + 0x80) << "the first load is left alone";
  EXPECT_TRUE(unloadWaveGroup(0, 1));
  EXPECT_FALSE(unloadWaveGroup(0, 1));
  EXPECT_EQ(system->getWave(12)->getAddress(), first + 0x40) << "the other group's wave again";
  EXPECT_TRUE(unloadWaveGroup(0, 0));
  EXPECT_EQ(system->getWave(12), nullptr);
  EXPECT_EQ(system->getWave(3), nullptr);
  EXPECT_EQ(system->getWave(13), nullptr) << "beyond the id table";
}

TEST_F(BankTest, AWaveSystemOfOneSceneIgnoresTheGroupNumber) {
  Bytes data = fixtures::audio::wsys(OneWaveSystem(9, 60));
  ASSERT_TRUE(loadWaveSystem(0, data.data(), static_cast<std::uint32_t>(data.size())));
  ZSIWaveSystemBase* system = getWaveSystem(0);
  EXPECT_EQ(system->getType(), kWaveSystemTypeSingle);
  // Here the wave can be looked up before its group is placed and then reports address 0, whereas
  // the system with several groups returns null until a load. Callers have to check the address as
  // well as the pointer.
  EXPECT_EQ(system->getWave(9)->getAddress(), 0u);
  EXPECT_EQ(system->getWave(8), nullptr) << "a slot without a wave";
  EXPECT_EQ(system->getWave(10), nullptr);
  // The numbers 37, 5 and 2 used from here on all reach the one group there is.
  const std::uint32_t at = attachWaveGroup(0, 37, 0x100);
  ASSERT_NE(at, 0u);
  EXPECT_EQ(system->getWave(9)->getAddress(), at);
  EXPECT_STREQ(waveGroup(0, 5)->archiveName(), "tone.aw");
  EXPECT_TRUE(unloadWaveGroup(0, 2));
  EXPECT_EQ(system->getWave(9)->getAddress(), 0u);
}

// The slash is added when it is missing and not doubled when it is there. Archive names are
// appended directly to this folder, so a path relies on it.
TEST(BanksFolder, GetsItsSlash) {
  setBanksFolder("/AudioRes/Banks");
  EXPECT_STREQ(getBanksFolder(), "/AudioRes/Banks/");
  setBanksFolder("/Banks/");
  EXPECT_STREQ(getBanksFolder(), "/Banks/");
}

TEST_F(BankTest, BankIdsBeyondTheTableAreNotRecorded) {
  // Ids are cut to 16 bits before the check against 256 entries. So 0x10005 is recorded as 5 and
  // found again, 255 takes the last entry, and 256 and 300 are refused instead of wrapping to a
  // lower entry.
  for (std::uint32_t id : {255u, 256u, 300u, 0x10005u}) {
    SCOPED_TRACE(id);
    Bytes data = fixtures::audio::ibnk(OneInstrumentBank(id, 0));
    ::testing::internal::CaptureStdout();
    const bool loaded = loadBank(3, data.data(), static_cast<std::uint32_t>(data.size()));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded) << "the bank is built; only its id is not recorded";
    const bool inside = (id & 0xFFFF) < 256;
    EXPECT_EQ(bankIndexOfId(id), inside ? 3u : 0xFFFFu);
    EXPECT_EQ(out.find("outside the bank table") != std::string::npos, !inside) << out;
  }
}

TEST_F(BankTest, ArchivePathsLongerThanTheDiscLookUpTakesAreRefused) {
  setBanksFolder("/Banks/");
  // "/Banks/" and 56 characters make the 63 that fit.
  for (std::size_t length : {57u, 111u}) {
    SCOPED_TRACE(length);
    WaveSystemSpec layout = OneWaveSystem(1, 60);
    // A name of 57 characters makes a path of 64, one more than fits. A name of 111 is the longest
    // that its 112-byte field can hold with the ending zero. The system itself loads in both
    // cases, and the refusal comes when the group is loaded.
    layout.archives[0].name = std::string(length, 'a');
    Bytes data = fixtures::audio::wsys(layout);
    ASSERT_TRUE(loadWaveSystem(0, data.data(), static_cast<std::uint32_t>(data.size())));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadWaveGroup(0, 0));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is longer than 63 characters"), std::string::npos) << out;
    EXPECT_FALSE(waveGroup(0, 0)->aramBlock()->isPlaced()) << "nothing is placed for a refused path";
  }
  // A name that fills its 112 bytes without an end is not taken at all.
  WaveSystemSpec layout = OneWaveSystem(1, 60);
  Bytes data = fixtures::audio::wsys(layout);
  const std::string tone = "tone.aw";
  // The name is found and overwritten in the finished bytes so that its field holds no zero at
  // all. The system still loads, with an empty name for that group.
  auto it = std::search(data.begin(), data.end(), tone.begin(), tone.end());
  ASSERT_NE(it, data.end());
  std::fill(it, it + 112, 'c');
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(loadWaveSystem(0, data.data(), static_cast<std::uint32_t>(data.size())));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("has no end within its 112 bytes"), std::string::npos) << out;
  EXPECT_STREQ(waveGroup(0, 0)->archiveName(), "");
}

TEST_F(BankTest, RecordsOutsideTheFileAreLeftOut) {
  Bytes data = fixtures::audio::ibnk(OneInstrumentBank(0, 0));
  // Instrument 5 points past the end of the file, instrument 6 at its last bytes.
  const auto put = [&data](std::size_t at, std::uint32_t v) {
    // The value is written with its highest byte first, which is the file's own order, because
    // conversion has not run yet.
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Instrument offsets are 4 bytes each from byte 36, so entry 5 is at 56 and entry 6 at 60. The
  // first target starts far past the end. The second starts inside the file but has just 8 bytes
  // left, so checking where a record starts is not enough. The valid program 0 must survive both.
  put(36 + 4 * 5, 0x7FFFFFF0u);
  put(36 + 4 * 6, static_cast<std::uint32_t>(data.size() - 8));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(loadBank(0, data.data(), static_cast<std::uint32_t>(data.size())));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("records lie outside"), std::string::npos) << out;
  EXPECT_NE(getBank(0)->getProgram(0), nullptr);
  EXPECT_EQ(getBank(0)->getProgram(5), nullptr);
  EXPECT_EQ(getBank(0)->getProgram(6), nullptr);
  EXPECT_FALSE(loadBank(0, data.data(), 100)) << "less than a header";
}

}  // namespace
