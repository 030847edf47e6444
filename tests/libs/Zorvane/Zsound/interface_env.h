// Test environment of the audio interface: the audio heap, the audio disc thread over in-memory
// disc files, fresh voice blocks, channels and tracks for every test, and a synthetic game data set
// (info table, init data, sequence archive) from the fixture writers. Each test makes its own
// manager and runs frames by hand: the game side with update(), the audio side with the kernel's
// update of one sub-frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIStreamManager.h"
#include "Zsound/ZSIWaveSystem.h"
#include "tests/libs/Zorvane/Zsound/fake_disc.h"
#include "tools/fixtures/audio/audio_fixtures.h"
#include "tools/fixtures/audio/interface_fixtures.h"
#include "tools/fixtures/audio/seq_asm.h"

namespace zsound_test {

using fixtures::audio::Bytes;
using fixtures::audio::InfoRecordSpec;
using fixtures::audio::SeqAsm;

inline void QuietYield(std::uint8_t, std::uint32_t, std::uint32_t) {}
inline std::int32_t QuietMask() { return -1; }
inline void QuietDma(void*, std::uint32_t) {}
inline const DspFrameIo kQuietIo{QuietYield, QuietMask, QuietDma};

// Sequence numbers of the data set (bits 0-9 of the ids 0x800000nn).
enum : std::uint32_t { kSeqEffects = 0, kSeqMusic = 1, kSeqExclusive = 2, kSeqResident = 3, kSeqOther = 4, kSeqAlias = 5,
                       kSeqLarge = 6, kSeqSync = 7 };
inline constexpr std::uint32_t kEffectTracks = 4;  // two channels for categories 0 and 1

// The SE sequence: the root opens group 0, which opens one track per channel; the tracks wait.
inline Bytes EffectsSequence() {
  SeqAsm a;
  a.openChild(0, "group").label("wait").wait(100).jump("wait");
  a.label("group");
  for (std::uint8_t t = 0; t < kEffectTracks; ++t) a.openChild(t, "track");
  a.label("hold").wait(100).jump("hold");
  a.label("track").wait(100).jump("track");
  return a.finish();
}
// Music: one child that waits.
inline Bytes MusicSequence() {
  SeqAsm a;
  a.openChild(0, "child").label("wait").wait(100).jump("wait");
  a.label("child").wait(100).jump("child");
  return a.finish();
}

struct DataSet {
  Bytes info, aaf, archive;
  std::vector<std::uint32_t> entrySizes;
};

inline InfoRecordSpec Record(std::uint8_t priority, std::uint32_t flags = 0, std::uint8_t slot = 0,
                             std::uint16_t alt = 0) {
  InfoRecordSpec r;
  r.priority = priority;
  r.flags = flags;
  r.slot = slot;
  r.altIndex = alt;
  return r;
}

// `extra` sections (effect presets, say) follow the data set's own.
inline DataSet MakeDataSet(const std::vector<fixtures::audio::AafSection>& extra = {}) {
  DataSet d;
  fixtures::audio::InfoTableSpec t;
  t.header = {0, 1, 0, 0};  // sequences take their alternative index
  // Category 0: one-shots; category 1: held sounds.
  t.groups[0] = {Record(10), Record(10, 0x20), Record(10, 0x1000), Record(10, 0x8), Record(20)};
  t.groups[1] = {Record(10), Record(10), Record(30)};
  t.groups[16] = {Record(100, 0, 0, 0),   Record(50, 0, 1, 1),  Record(50, 0x1, 2, 2),
                  Record(50, 0x10, 3, 3), Record(50, 0, 3, 4),    Record(50, 0, 4, 1),
                  Record(50, 0, 5, 6),    Record(50, 0x40, 6, 7)};
  t.groups[17] = {Record(10)};
  d.info = fixtures::audio::info_table(t);
  std::vector<Bytes> entries{EffectsSequence(), MusicSequence(), MusicSequence(), MusicSequence(),
                             MusicSequence(),   MusicSequence(), Bytes(6000, 0xFF), MusicSequence()};
  std::vector<fixtures::audio::ArchiveEntrySpec> specs;
  std::uint32_t at = 0;
  for (const Bytes& e : entries) {
    specs.push_back({at, static_cast<std::uint32_t>(e.size()), -1});
    d.entrySizes.push_back(static_cast<std::uint32_t>(e.size()));
    d.archive.insert(d.archive.end(), e.begin(), e.end());
    at += static_cast<std::uint32_t>(e.size());
  }
  fixtures::audio::AllocationRow row{};
  row[0] = {2, 2};
  row[1] = {2, 1};
  std::vector<fixtures::audio::AafSection> sections{
      {1, {{d.info}}, {}},
      {4, {{fixtures::audio::archive_header("seqdata.arc", specs)}}, {}},
      {5, {{fixtures::audio::stream_list_entry("tune.str")}}, {}},
      {6, {{fixtures::audio::allocation_table({row})}}, {}}};
  sections.insert(sections.end(), extra.begin(), extra.end());
  d.aaf = fixtures::audio::aaf(sections);
  return d;
}

class InterfaceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    setupAudioHeap(ZCOExpHeap::create(12u << 20, ZCOHeap::rootHeap(), false));
    kernelCallbacksInit();
    dspSetFrameIo(&kQuietIo);
    dacInit();
    audioDiscSetIo(&kFakeIo);
    ::testing::internal::CaptureStderr();
    startAudioThreads(audioHeap(), 0, kStartDiscThread);
    ::testing::internal::GetCapturedStderr();
    initWaveArea();
    trackPoolCreate(96, 8);
    const DataSet d = MakeDataSet();
    gDisc.add("/AudioRes/rSound.aaf", d.aaf);
    gDisc.add("/AudioRes/Seqs/seqdata.arc", d.archive);
  }
};

// The game's parameters, scaled down so that every test's pools fit the heap.
inline void GameParams() {
  zsiParams() = {};
  ZSIAudioParams& a = zsiParams();
  a.initDataPath = "/AudioRes/rSound.aaf";
  a.bankPath = "/AudioRes/Banks/";
  a.sequencePath = "/AudioRes/Seqs/";
  a.streamPath = "/AudioRes/Streams/";
  setSequenceSlots(8);
  a.handlesPerCategory = 4;
  a.dataBuffers = 3;  // the SE sequence holds the first
  a.dataBufferSize = 4096;
  a.residentPieces = 1;
  a.residentAreaSize = 2048;
}

class Interface : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(mBlocks), 0, sizeof mBlocks);
    std::memset(static_cast<void*>(mFx), 0, sizeof mFx);
    dspAttachBlocks(mBlocks, mFx);
    dspInitHandles();
    dspSetSubframesPerUpdate(1);
    setSubframesLeft(7);
    channelsInit();
    voiceQueueInit(32);
    // Tracks as the pool made them: a track's group must not keep channels of an earlier test.
    for (std::uint32_t i = 0; SeqTrack* t = trackPoolTrack(i); ++i) SeqTrack::init(t);
    trackPoolReset();
    for (std::uint32_t i = 0; i < 8; ++i) {
      if (SeqTrack* root = rootTrack(i)) rootUnregister(root);
    }
    streamPlayerReset();
    zsiRandomSeed(0);
    setSoundEffectEventHook(nullptr);
    GameParams();
    Configure();
    mManager = std::make_unique<ZSIAudioManager>();
    mManager->setInitMode(2);
    mManager->setFlag(6, !mStreams);  // no stream buffers unless a test asks
    ::testing::internal::CaptureStdout();
    mManager->setup();
    mSetupLog = ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override { mManager.reset(); }
  // Parameters a test changes before the start-up.
  virtual void Configure() {}

  // One game frame, then `audio` audio updates.
  void Frame(int audio = 1) {
    mManager->update();
    for (int i = 0; i < audio; ++i) dspFrameUpdate();
  }
  // Frames until the SE sequence sounds.
  void StartEffects() {
    for (int i = 0; i < 6 && (mManager->mSeSequence == nullptr || mManager->mSeSequence->mState != 4); ++i) Frame();
    ASSERT_NE(mManager->mSeSequence, nullptr) << mSetupLog;
    ASSERT_EQ(mManager->mSeSequence->mState, 4) << mSetupLog;
  }
  std::int32_t SePlayer() const { return mManager->mSeSequence->seq()->mPlayer; }
  std::uint16_t Port(std::uint32_t track, std::uint32_t port) const {
    std::uint16_t v = 0xFFFF;
    readSequencePort(SePlayer(), effectPortAddress(track, port), &v);
    return v;
  }
  // The effect's track finished its sound.
  void EndTrack(std::uint32_t track) { writeSequencePort(SePlayer(), effectPortAddress(track, 0), 0); }
  ZSIManagerState& State() { return *mManager->mState; }

  alignas(32) DspVoiceBlock mBlocks[64];
  alignas(32) DspFxDescriptor mFx[4];
  std::unique_ptr<ZSIAudioManager> mManager;
  std::string mSetupLog;
  bool mStreams = false;
};

// A listener at the origin looking down -z (view space equals world space).
struct IdentityListener {
  Vec position{0, 0, 0};
  Vec second{0, 0, 0};
  Mtx matrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  void install(ZSIAudioManager& m, std::uint32_t index = 0) { m.setListener(&position, &second, matrix, index); }
};

}  // namespace zsound_test
