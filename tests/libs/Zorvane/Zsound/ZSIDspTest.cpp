// DSP voices and handles, the output ring and the DAC mixer, and the audio thread's handling of its
// messages and mails, with the console calls recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "port/console/os/os_sync.h"
#include "tests/libs/Zorvane/Zsound/zsound_env.h"

namespace {

using zsound_test::gCalls;

// Google Test takes ownership of the environment, so nothing here deletes it. Registering it from
// a namespace-scope initializer puts it in place before the tests run; the pointer only gives the
// call somewhere to live.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zsound_test::Environment);

// Fresh voice blocks and handles for every test.
class DspVoices : public ::testing::Test {
 protected:
  // The blocks are zeroed and attached before the handles are set up, and the recorded calls are
  // dropped last, so that calls made during set-up don't count in a test's totals.
  void SetUp() override {
    std::memset(static_cast<void*>(mBlocks), 0, sizeof mBlocks);
    std::memset(static_cast<void*>(mFx), 0, sizeof mFx);
    dspAttachBlocks(mBlocks, mFx);
    dspInitHandles();
    gCalls.clear();
  }
  alignas(32) DspVoiceBlock mBlocks[64];
  alignas(32) DspFxDescriptor mFx[4];
  // Only its address matters: it is the identity passed as the owner when voices are allocated and
  // freed.
  int mOwner = 0;
};

// Ignores its arguments. Its presence makes a handle eligible for stealing, and its 5 is the value
// that later turns up in mCountdown after a forced stop.
std::int32_t Countdown5(DspVoiceHandle*, std::uint32_t) { return 5; }

TEST_F(DspVoices, HandlesAreAllocatedInIndexOrderAndFreedOnlyByTheirOwner) {
  EXPECT_EQ(dspAllocVoice(1, &mOwner), nullptr) << "a non-zero flag allocates nothing";
  // Takes all 64 handles, so that the next request has to fail and return null instead of taking a
  // voice in use.
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceHandle* h = dspAllocVoice(0, &mOwner);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mIndex, i);
    EXPECT_EQ(h->mPriority, 1);
    EXPECT_EQ(h->mVoice, dspVoiceBlock(i));
  }
  EXPECT_EQ(dspAllocVoice(0, &mOwner), nullptr);
  EXPECT_EQ(dspUsedVoices(), 64u);
  EXPECT_EQ(dspFreeVoices(), 0u);

  int stranger = 0;
  DspVoiceHandle* h = dspHandle(5);
  // Three results are told apart: -1 for a null handle, -2 for an owner other than the one that
  // allocated it, and 0 for success.
  EXPECT_EQ(dspFreeVoice(nullptr, &mOwner), -1);
  EXPECT_EQ(dspFreeVoice(h, &stranger), -2);
  EXPECT_EQ(h->mState, kDspHandleAllocated) << "a foreign owner changes nothing";
  EXPECT_EQ(dspUsedVoices(), 64u);
  EXPECT_EQ(dspFreeVoice(h, &mOwner), 0);
  EXPECT_EQ(h->mState, kDspHandleFree);
  EXPECT_EQ(dspUsedVoices(), 63u);
  EXPECT_EQ(dspFreeVoices(), 1u);
  EXPECT_EQ(dspAllocVoice(0, &mOwner), h) << "the first free handle";
}

TEST_F(DspVoices, TheStealCandidateIsTheFreeOneOrTheLeastImportantWithACallback) {
  // Every handle is taken first, because a free one would win before callbacks, priorities and
  // ages are compared.
  for (int i = 0; i < 64; ++i) dspAllocVoice(0, &mOwner);
  EXPECT_EQ(dspStealCandidate(), dspHandle(0)) << "none has a callback";
  struct Setting {
    int index;
    std::uint8_t priority;
    std::uint32_t age;
  };
  struct Case {
    std::vector<Setting> settings;
    int expected;
  } cases[] = {
      {{{3, 5, 0}, {9, 4, 0}, {20, 6, 0}}, 9},     // lowest priority
      {{{3, 4, 10}, {9, 4, 30}, {20, 4, 20}}, 9},  // then the oldest voice
      {{{3, 4, 30}, {9, 4, 30}, {20, 5, 90}}, 9},  // then the later index
  };
  for (const Case& c : cases) {
    // Callbacks from the previous row are removed, so only the handles the row names take part.
    // Priorities and ages may stay, since each row sets them again for the same three indices.
    for (int i = 0; i < 64; ++i) dspHandle(i)->mCallback = nullptr;
    for (const Setting& s : c.settings) {
      dspHandle(s.index)->mCallback = Countdown5;
      dspHandle(s.index)->mPriority = s.priority;
      // The priority sits in the handle but the age in the voice block, so a row has to write
      // both. In the third row handles 3 and 9 tie at priority 4 and age 30; handle 20 is older at
      // 90 but loses on its priority of 5.
      dspVoiceBlock(s.index)->age = s.age;
    }
    EXPECT_EQ(dspStealCandidate()->mIndex, c.expected);
  }
  dspFreeVoice(dspHandle(40), &mOwner);
  EXPECT_EQ(dspStealCandidate(), dspHandle(40)) << "a free handle comes first";
  // The untouched handles still have the priority of 1 from their allocation, below the 4, 4 and 5
  // set on handles 3, 9 and 20. The tie among them goes to the highest index, 63.
  EXPECT_EQ(dspStealCandidateAny()->mIndex, 63) << "the any-rule needs no callback and skips free handles";
}

TEST_F(DspVoices, AForcedStopTellsTheOwnerAndReleasesTheVoice) {
  DspVoiceHandle* h = dspAllocVoice(0, &mOwner);
  // With the other 63 handles taken and without callbacks, handle 0 is the one possible candidate
  // for the stop below.
  for (int i = 1; i < 64; ++i) dspAllocVoice(0, &mOwner);
  h->mCallback = Countdown5;
  h->mPriority = 50;
  dspStartVoice(h->mVoice);
  EXPECT_EQ(dspForceStop(49), 0) << "a requester below the candidate's priority";
  EXPECT_EQ(h->mState, kDspHandleAllocated);
  // An equal priority is enough: 50 against 50 stops the voice, while 49 was turned away and left
  // the handle allocated.
  EXPECT_EQ(dspForceStop(50), 1);
  EXPECT_EQ(h->mCountdown, 5) << "the owner's answer to code 3";
  EXPECT_EQ(h->mState, kDspHandleReleasing);
  EXPECT_EQ(h->mVoice->release, 1);
  // A releasing handle is no longer counted as used, although its voice is still fading: 64 drops
  // to 63 at once.
  EXPECT_EQ(dspUsedVoices(), 63u);
  EXPECT_EQ(dspReleaseVoice(h), 0) << "already releasing";
}

TEST_F(DspVoices, SettersWriteTheVoiceBlock) {
  DspVoiceBlock* v = dspVoiceBlock(2);
  struct Mode {
    std::uint16_t given, stored;
  } modes[] = {{0x3F, 0x34}, {0x1F, 0x18}, {0x25, 0x25}, {0x20, 0x20}, {0x07, 0x07}};
  for (const Mode& m : modes) {
    dspSetFilterMode(v, m.given);
    EXPECT_EQ(v->filterMode, m.stored) << std::hex << m.given;
  }
  dspSetPitch(v, 0x12345);
  EXPECT_EQ(v->pitch, 0x7FFF);
  // The top byte of the last argument is masked off: 0x01000002 becomes 2, and 2 * 256 is 0x200.
  // The two arguments before it are packed into autoPan, 0x40 in the high byte and 0xFF in the low
  // one.
  EXPECT_EQ(dspSetAuto(v, 0x1000, 0x40, 0xFF, 0x01000002), 0x200u) << "(fx & 0xffffff) * 256";
  EXPECT_EQ(v->autoPan, 0x40FF);
  dspStartVoice(v);
  dspStartVoice(dspVoiceBlock(63));
  // Voice n is bit 63 - n. Here v is voice 2, which gives bit 61, and voice 63 gives bit 0.
  EXPECT_EQ(dspActiveMask(), 0x2000000000000001ull) << "voice 0 is the top bit";

  struct Wave {
    std::uint8_t index;
    std::uint16_t format, perBlock;
    std::uint32_t end;
  } waves[] = {{0, 9, 16, 300}, {1, 5, 16, 300}, {2, 8, 1, 300}, {3, 16, 1, 300}, {9, 16, 1, 0}};
  for (const Wave& w : waves) {
    DspWaveSource source{};
    source.mFormatIndex = w.index;
    source.mSampleCount = 300;
    ::testing::internal::CaptureStdout();
    dspSetWave(v, &source, 0x8000);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(v->format, w.format) << "index " << int(w.index);
    EXPECT_EQ(v->samplesPerBlock, w.perBlock) << "index " << int(w.index);
    EXPECT_EQ(v->end, w.end) << "index " << int(w.index);
    EXPECT_EQ(report.empty(), w.index < 8) << report;
  }

  std::int16_t ring[2 * 80];
  // A non-zero fill makes the clearing visible. The ring has 160 samples because only the low 16
  // bits of mBlocks are stored, 0x10002 becoming 2, and a block takes 80; index 159 is therefore
  // the last one.
  std::fill(std::begin(ring), std::end(ring), 7);
  DspFxParams params{};
  params.mMode = 3;
  params.mOutputA = 6;
  params.mOutputB = 12;
  params.mBlocks = 0x10002;
  DspFxDescriptor* d = dspFxDescriptor(1);
  dspConfigureFx(d, nullptr, &params);
  EXPECT_EQ(d->mode, 0) << "no ring yet";
  dspConfigureFx(d, ring, &params);
  EXPECT_EQ(d->mode, 3);
  EXPECT_EQ(d->blocks, 2);
  EXPECT_EQ(d->busA, 0x0CA0);
  EXPECT_EQ(d->busB, 0) << "an output index beyond the table names no bus";
  EXPECT_EQ(ring[159], 0) << "the ring is cleared";
}

// No update messages are handled here, so the frame started by the first take stays unfinished and
// the third take has to fall back on the buffer already played.
TEST_F(DspVoices, ANewFrameNotReadyReplaysTheLastBufferHeldAtItsLastSamples) {
  dspFrameRing(0);
  std::int16_t* first = dspTakeFrame();
  EXPECT_EQ(gCalls.yields.size(), 1u) << "taking starts a frame when none is in flight";
  std::int16_t* second = dspTakeFrame();
  ASSERT_NE(second, first);
  // Each channel gets a ramp, so the held value identifies its sample: 559 is the last of 560. The
  // two channels lie one after the other in the buffer, and opposite signs show that each is held
  // at its own last sample.
  for (std::uint32_t i = 0; i < kDspFrameSamples; ++i) {
    second[i] = static_cast<std::int16_t>(i);
    second[kDspFrameSamples + i] = static_cast<std::int16_t>(-static_cast<int>(i));
  }
  EXPECT_EQ(dspTakeFrame(), second) << "the frame in flight is not finished";
  for (std::uint32_t i = 0; i < kDspFrameSamples; ++i) {
    ASSERT_EQ(second[i], 559) << i;
    ASSERT_EQ(second[kDspFrameSamples + i], -559) << i;
  }
}

TEST_F(DspVoices, TheDacBufferInterleavesRightThenLeftAndAddsTheExternalSource) {
  dspFrameRing(0);
  dacInit();
  dspTakeFrame();
  // Two takes reveal the address of the second buffer. Resetting the ring and taking once then
  // leaves that buffer next in line for dacMix.
  std::int16_t* next = dspTakeFrame();  // the buffer the next mix takes
  dspFrameRing(0);
  dspTakeFrame();
  for (std::uint32_t i = 0; i < kDspFrameSamples; ++i) {
    next[i] = 1000;
    next[kDspFrameSamples + i] = -2000;
  }
  // Static, so that the lambda below can return it without a capture.
  static std::int16_t sMono[kDacFrames];
  std::fill(std::begin(sMono), std::end(sMono), 100);
  dacSetExternalSource([](std::uint32_t, const char*, std::uint32_t*) -> const std::int16_t* { return sMono; }, 1);
  const std::uint32_t mixesBefore = dacMixCount();
  dacMix();
  // The source is mixer state that outlives the test, so it is removed before the checks to keep
  // it out of later mixes.
  dacSetExternalSource(nullptr, 0);
  EXPECT_EQ(dacMixCount(), mixesBefore + 1);
  const auto* samples = reinterpret_cast<const std::int16_t*>(dacBuffer(0));
  EXPECT_EQ(samples[0], -2000 + 100) << "the right sample first in memory, the source added";
  EXPECT_EQ(samples[1], 1000 - 100) << "the left one second, the source subtracted (wide mono)";

  // The lower clamp is not symmetric with the range: -40000 becomes -32767, yet a sum of exactly
  // -32768 is kept. At the top, 35000 becomes 32767.
  struct Sum {
    std::int16_t sample;
    std::int32_t add;
    std::int16_t result;
  } sums[] = {{-20000, -20000, -32767}, {-32768, 0, -32768}, {-16384, -16384, -32768}, {30000, 5000, 32767}};
  for (const Sum& s : sums) EXPECT_EQ(dacSaturatedAdd(s.sample, s.add), s.result) << s.sample << " + " << s.add;
}

TEST_F(DspVoices, TheDmaTakesThePendingOrLastBufferAndCountsMisses) {
  dspFrameRing(0);
  dacInit();
  gCalls.clear();
  // The miss counter is compared with its value here, not with zero. The first completion finds no
  // buffer, starts no transfer and mixes buffer 0; the second sends it, and the third sends buffer
  // 1 without another miss.
  const std::uint32_t misses = dacMissCount();
  dacDmaDone();
  EXPECT_EQ(dacMissCount(), misses + 1) << "nothing was mixed yet";
  EXPECT_TRUE(gCalls.dma.empty());
  dacDmaDone();
  EXPECT_EQ(gCalls.dma, (std::vector<void*>{dacBuffer(0)})) << "the buffer the miss mixed";
  dacDmaDone();
  EXPECT_EQ(gCalls.dma, (std::vector<void*>{dacBuffer(0), dacBuffer(1)}));
  EXPECT_EQ(dacMissCount(), misses + 1);
}

class AudioThreadMessages : public DspVoices {
 protected:
  // The queue, ring and mixer are made ready on top of the voice set-up; the calls are cleared
  // again because these steps may record some of their own.
  void SetUp() override {
    DspVoices::SetUp();
    audioThreadPrepareQueue();
    dspFrameRing(0);
    dacInit();
    gCalls.clear();
  }
  // Handles every queued message as the thread would; returns how many there were.
  int Drain() {
    int n = 0;
    OSMessage m = nullptr;
    // The flag 0 makes the take return at once with 0 when the queue is empty, where a blocking
    // take would hang the test. Messages are plain numbers carried in a pointer, hence the cast
    // through uintptr_t.
    while (OSTakeMessage(audioThreadQueue(), &m, 0) != 0) {
      audioThreadHandle(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m)));
      ++n;
    }
    return n;
  }
};

TEST_F(AudioThreadMessages, TheSeventeenthDacMessageIsDroppedAndEachQueuedOneMixesABuffer) {
  const std::uint32_t mixes = dacMixCount();
  // The queue holds 16 messages, and the callback must not wait for room, so the seventeenth is
  // lost and the drain mixes 16 buffers.
  for (int i = 0; i < 17; ++i) dacDmaCallback();
  EXPECT_EQ(audioThreadQueue()->count, 16);
  EXPECT_EQ(Drain(), 16);
  EXPECT_EQ(dacMixCount(), mixes + 16);
}

TEST_F(AudioThreadMessages, MailsAreRoutedByTaskIdAndKind) {
  struct Case {
    std::uint32_t mail;
    AudioMail action;
    // The high half must be 0xF355, otherwise the mail is ignored even with 0xFF00 below it. With
    // that id, a low half whose upper byte is 0xFF is posted to the queue, and the others shown
    // count as replies.
    int queued;
  } cases[] = {{0xF355FF00, AudioMail::Posted, 1},
               {0xF355FF07, AudioMail::Posted, 1},
               {0xF3550001, AudioMail::Reply, 0},
               {0xF3558100, AudioMail::Reply, 0},
               {0x1234FF00, AudioMail::Ignored, 0}};
  for (const Case& c : cases) {
    const std::int32_t before = audioThreadQueue()->count;
    EXPECT_EQ(audioRouteMail(c.mail), c.action) << std::hex << c.mail;
    EXPECT_EQ(audioThreadQueue()->count - before, c.queued) << std::hex << c.mail;
    OSMessage m = nullptr;
    // Empties the queue so that a posted mail doesn't carry over into the next row.
    while (OSTakeMessage(audioThreadQueue(), &m, 0) != 0) {
    }
  }
}

TEST_F(AudioThreadMessages, SevenUpdatesMakeADspFrame) {
  dspTakeFrame();
  ASSERT_EQ(gCalls.yields.size(), 1u) << "taking the first buffer starts a frame";
  EXPECT_EQ(subframesLeft(), 7u);
  EXPECT_EQ(gCalls.masks, 1) << "the frame start runs the first update";
  // The counter still reads 7 after the update made by the frame start. Six messages bring it down
  // to 1 with one more mask call each, and the seventh uses up the last and sets it back to 7 with
  // a new frame.
  for (int i = 1; i <= 6; ++i) {
    if (i == 3) dspTakeFrame();  // the DAC consumes a buffer meanwhile, so the ring has room
    EXPECT_TRUE(audioThreadHandle(kAudioMessageDsp));
    EXPECT_EQ(gCalls.masks, 1 + i);
    EXPECT_EQ(subframesLeft(), 7u - i);
  }
  EXPECT_TRUE(audioThreadHandle(kAudioMessageDsp));
  EXPECT_EQ(gCalls.yields.size(), 2u) << "the seventh message starts the next frame";
  EXPECT_EQ(subframesLeft(), 7u);
  // Forces a state that the normal sequence skips, since the counter is refilled as soon as it
  // runs out.
  setSubframesLeft(0);
  EXPECT_FALSE(audioThreadHandle(kAudioMessageDsp)) << "a sub-frame message with none due ends the thread";
}

}  // namespace
