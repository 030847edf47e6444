// The stream player over in-memory stream files read at once: the header, the rings filling block
// by block, the voices starting after ten blocks, the loop restart, the levels from pan and volume;
// and the game side's admission of a stream handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Zsound/ZSIDspFrame.h"
#include "port/console/dvd/dvd.h"
#include "tests/libs/Zorvane/Zsound/interface_env.h"

namespace {

using namespace zsound_test;
using fixtures::audio::StreamFile;
using fixtures::audio::StreamSpec;

// Registration runs during static initialization, before the tests start; the framework owns the
// environment from then on, so nothing here deletes it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment);

// Stream files by path; reads complete before the call that starts them returns.
std::map<std::string, Bytes> gStreams;
// Every path asked for, in order, also those that turn out to be missing.
std::vector<std::string> gOpened;
int Open(const char* path, DVDFileRecord* file) {
  gOpened.emplace_back(path);
  auto it = gStreams.find(path);
  if (it == gStreams.end()) return 0;
  // The entry is the file's position in the sorted map, and FileOf walks back to it by that
  // number. A path added while a file is open would shift the position if it sorted earlier, so
  // tests add their files before opening one.
  file->entry = static_cast<std::int32_t>(std::distance(gStreams.begin(), it));
  file->length = static_cast<std::uint32_t>(it->second.size());
  return 1;
}
const Bytes& FileOf(DVDFileRecord* file) { return std::next(gStreams.begin(), file->entry)->second; }
// As the disc layer: -1 when the file no longer holds the bytes its length at open promised.
std::int32_t Read(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset) {
  const Bytes& b = FileOf(file);
  // The wanted end is capped at the length seen at open, so a read rounded up past the end of an
  // intact file succeeds and gets zeros. With a file of 100 bytes at open and 60 now, 32 bytes at
  // offset 64 need min(96, 100) = 96 bytes and fail.
  if (b.size() < std::min<std::uint64_t>(std::uint64_t{offset} + static_cast<std::uint32_t>(length), file->length)) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::int32_t i = 0; i < length; ++i) out[i] = offset + i < b.size() ? b[offset + i] : 0;
  return length;
}
// The callback runs before this returns, with the byte count or -1, so the tests can count exact
// calls of streamFrameCallback without waiting for a disc.
int Start(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset, DVDCallback done) {
  done(Read(file, buffer, length, offset), file);
  return 1;
}
int Close(DVDFileRecord*) { return 1; }
int NoPending() { return 0; }
const ZSIStreamIo kStreamIo{Open, Read, Start, Close, NoPending};

// A sine of amplitude 8000 that advances step / 1000 radians per sample. Different steps for left
// and right make swapped channels show up in the comparisons.
std::vector<std::int16_t> Ramp(std::size_t n, int step) {
  std::vector<std::int16_t> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<std::int16_t>(std::sin(static_cast<double>(k) * step / 1000.0) * 8000);
  return v;
}

class Streams : public Interface {
 protected:
  // Interface::SetUp calls this before it makes the manager and sets flag 6 from mStreams, so
  // setting it any later would leave the manager without stream buffers.
  void Configure() override { mStreams = true; }
  void SetUp() override {
    Interface::SetUp();
    setStreamIo(&kStreamIo);
    setStreamOutputMode(1);
    gStreams.clear();
    gOpened.clear();
  }
  void TearDown() override {
    // The player is reset while the in-memory functions are still installed, and before the base
    // class destroys the manager.
    streamPlayerReset();
    setStreamIo(nullptr);
    Interface::TearDown();
  }
  const StreamFile& Add(const std::string& path, const StreamSpec& spec) {
    // The static map keeps each made file beyond its test, and map references stay valid as others
    // are added. Adding a path again overwrites the file behind an earlier reference. gStreams
    // gets its own copy of the bytes, so a test can cut that one and still compare with the
    // decoded samples.
    static std::map<std::string, StreamFile> made;
    const StreamFile& f = made[path] = fixtures::audio::stream_file(spec);
    gStreams[path] = f.bytes;
    return f;
  }
  // The voices play on to `sample` of the ring.
  void PlayTo(std::uint32_t sample) {
    // ringLeft counts down the samples left in the ring, with 16 fraction bits. No mixer runs
    // here, so the play position moves only when a test sets it.
    for (DspVoiceHandle* v : streamView().voices) v->mVoice->ringLeft = (kStreamRingSamples - sample) << 16;
  }
};

TEST_F(Streams, RingsFillBlockByBlockAndTheVoicesStartAfterTenBlocks) {
  StreamSpec spec;
  // Fifteen blocks are more than the ring's twelve, so the writer has to wrap round to block 0
  // before the stream is finished.
  spec.left = Ramp(15 * kStreamBlockSamples, 7);
  spec.right = Ramp(15 * kStreamBlockSamples, 3);
  spec.rate = 16000;
  const StreamFile& file = Add("/S/long.str", spec);
  ASSERT_TRUE(requestStreamOpen("/S/long.str", 0, nullptr));
  for (int call = 1; call <= 9; ++call) {
    ASSERT_EQ(streamFrameCallback(nullptr), 0);
    EXPECT_EQ(streamView().fillBlock, static_cast<std::uint32_t>(call)) << "one read and one block per call";
  }
  EXPECT_EQ(streamView().counter, 0u) << "not yet";
  EXPECT_EQ(streamView().readSize, kStreamAdpcmRead);
  streamFrameCallback(nullptr);
  const ZSIStreamView v = streamView();
  ASSERT_EQ(v.counter, 1u) << "ten blocks: the voices start";
  EXPECT_EQ(streamStatus(), 1);
  for (int ch = 0; ch < 2; ++ch) {
    const DspVoiceBlock* b = v.voices[ch]->mVoice;
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(b->format, 33);
    EXPECT_EQ(b->ringLength(), kStreamRingSamples);
    // The voice is given the length of the whole stream, 15 * 5120 = 76800 samples, which is more
    // than the ring holds.
    EXPECT_EQ(b->ringToPlay, static_cast<std::int32_t>(15 * kStreamBlockSamples));
    EXPECT_EQ(b->pitch, 2048) << "16 kHz";
    EXPECT_EQ(v.voices[ch]->mPriority, 127);
  }
  EXPECT_EQ(v.voices[0]->mVoice->outputs[0].current, 0x7FFF);
  EXPECT_EQ(v.voices[0]->mVoice->outputs[1].current, 0);
  EXPECT_EQ(v.voices[1]->mVoice->outputs[1].current, 0x7FFF);
  EXPECT_EQ(reinterpret_cast<const std::int16_t*>(v.voices[0]->mVoice->source), v.left);
  // 5119 and 5120 lie on either side of the first block boundary, where decoder history lost
  // between two reads would show; the last index is the final sample of the tenth block.
  for (std::uint32_t k : {0u, 1u, 5119u, 5120u, 10u * 5120u - 1u}) {
    EXPECT_EQ(v.left[k], file.decodedLeft[k]) << k;
    EXPECT_EQ(v.right[k], file.decodedRight[k]) << k;
  }
  // Block 10 and 11 fill; block 0, which plays, is not written over.
  PlayTo(100);
  // More calls than there is room for. A block is filled only while the one after it is not
  // playing: with block 0 playing, block 10 fills and block 11 has to wait, however often the
  // callback runs.
  for (int call = 0; call < 5; ++call) streamFrameCallback(nullptr);
  EXPECT_EQ(streamView().fillBlock, 11u) << "the ring is full up to the block being played";
  PlayTo(kStreamBlockSamples + 5);
  streamFrameCallback(nullptr);
  EXPECT_EQ(streamView().fillBlock, 0u) << "block 0 has been played: block 11 fills and block 0 is next";
  EXPECT_EQ(streamView().left[11 * kStreamBlockSamples], file.decodedLeft[11 * kStreamBlockSamples]);
  streamFrameCallback(nullptr);
  EXPECT_EQ(streamView().fillBlock, 0u) << "block 1 plays: block 0 waits, one block short of it";
  // This is the first sample of block 2, so block 1 is free as well and block 0 may take the
  // thirteenth block of the file.
  PlayTo(2 * kStreamBlockSamples);
  streamFrameCallback(nullptr);
  EXPECT_EQ(streamView().left[0], file.decodedLeft[12 * kStreamBlockSamples]);
}

TEST_F(Streams, ALoopingStreamRestartsAtTheGroupOfItsLoopStart) {
  StreamSpec spec;
  spec.left = Ramp(1000, 5);
  spec.right = Ramp(1000, 9);
  spec.loop = true;
  // A frame holds 16 samples and a group 8 frames, or 128 samples: 300 - 2 * 128 = 44, and 44 / 16
  // gives frame 2, which begins at sample 288.
  spec.loopStart = 300;  // group 2, frame 2 of it
  Add("/S/loop.str", spec);
  requestStreamOpen("/S/loop.str", 0, nullptr);
  // 63 frames of 18 bytes are 1134 bytes. The first read rounds that up to 1152, which is 64
  // frames or 1024 samples.
  const std::uint32_t data = 63 * kStreamFrameBytes;  // 1000 samples padded to 1008
  streamFrameCallback(nullptr);  // opened, read whole, decoded; the reader restarts
  ZSIStreamView v = streamView();
  EXPECT_EQ(v.readSize, (data + 31) & ~31u) << "less than a block: the rest rounded up to 32";
  EXPECT_EQ(v.fillPosition, 1152u / kStreamFrameBytes * 16) << "the whole read is decoded, its padding too";
  EXPECT_EQ(v.loopRestart, 1);
  EXPECT_EQ(v.readOffset, 32u + 2 * kStreamGroupBytes) << "the 144-byte group holding the loop start";
  EXPECT_EQ(v.bytesLeft, data - 2 * kStreamGroupBytes);
  streamFrameCallback(nullptr);  // reads from there
  // 1134 - 288 = 846 bytes are left from group 2 on, rounded up to 864. Without the two frames
  // before the loop start, 828 bytes or 46 frames are decoded, which adds 736 samples to the 1024
  // already there.
  const std::uint32_t readSize = (data - 2 * kStreamGroupBytes + 31) & ~31u;
  EXPECT_EQ(streamView().readSize, readSize);
  streamFrameCallback(nullptr);  // decodes it two frames in
  EXPECT_EQ(streamView().fillPosition - 1024u, (readSize - 2 * kStreamFrameBytes) / kStreamFrameBytes * 16);
  EXPECT_EQ(streamView().readOffset, 32u + 2 * kStreamGroupBytes) << "and restarts again";
}

TEST_F(Streams, AShortStreamPlaysOnceItsReaderHasFinished) {
  StreamSpec spec;
  spec.left = Ramp(400, 5);
  spec.right = Ramp(400, 5);
  Add("/S/short.str", spec);
  requestStreamOpen("/S/short.str", 0, nullptr);
  streamFrameCallback(nullptr);
  const ZSIStreamView v = streamView();
  ASSERT_EQ(v.counter, 1u) << "read whole: it starts, where fewer than ten blocks would never start";
  EXPECT_EQ(v.voices[0]->mVoice->ringToPlay, 400);
  // Stands in for the mixer, which would mark the voice as ended once its 400 samples were played.
  v.voices[0]->mVoice->ended = 1;
  EXPECT_EQ(streamFrameCallback(nullptr), -1) << "the end of the left voice ends the stream";
  EXPECT_EQ(streamStatus(), 2);
}

// A file cut short while it plays: the failed read brings no block; the stream plays what it has.
TEST_F(Streams, AFailedReadEndsTheReaderWithoutABlock) {
  StreamSpec spec;
  spec.left = spec.right = Ramp(15 * kStreamBlockSamples, 7);
  const StreamFile& file = Add("/S/cut.str", spec);
  ASSERT_TRUE(requestStreamOpen("/S/cut.str", 0, nullptr));
  for (int call = 0; call < 3; ++call) streamFrameCallback(nullptr);
  ASSERT_EQ(streamView().fillBlock, 3u);
  // The reader is one read ahead of the decoder: after three calls the fourth block is already in
  // its buffer and readOffset is where the fifth begins. Cutting there lets the next call decode
  // block four and makes the read it starts fail.
  gStreams["/S/cut.str"].resize(streamView().readOffset);  // the fourth block is in; the fifth is cut
  ::testing::internal::CaptureStdout();
  streamFrameCallback(nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("stream: a read of /S/cut.str failed; it ends with what was read"),
            std::string::npos);
  ASSERT_EQ(streamView().fillBlock, 4u);
  streamFrameCallback(nullptr);
  const ZSIStreamView v = streamView();
  EXPECT_EQ(v.fillBlock, 4u) << "nothing decoded from the buffer the failed read left";
  EXPECT_EQ(v.reader, 3) << "finished";
  ASSERT_EQ(v.counter, 1u) << "the four blocks read play";
  EXPECT_EQ(v.left[4 * kStreamBlockSamples - 1], file.decodedLeft[4 * kStreamBlockSamples - 1]);
}

TEST_F(Streams, AStreamThatCannotBeOpenedEnds) {
  ::testing::internal::CaptureStdout();
  requestStreamOpen("/S/missing.str", 0, nullptr);
  EXPECT_EQ(streamFrameCallback(nullptr), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("stream: /S/missing.str cannot be played"), std::string::npos);
  EXPECT_EQ(streamStatus(), 2);
  StreamSpec bad;
  bad.left = bad.right = Ramp(32, 1);
  Bytes bytes = fixtures::audio::stream_file(bad).bytes;
  // The rest of the file is valid, so only the format can cause the refusal. The request also
  // comes right after a failed one with no reset between, so a failed open has to leave the player
  // ready for the next.
  bytes[11] = 3;  // format 3
  gStreams["/S/bad.str"] = bytes;
  ::testing::internal::CaptureStdout();
  requestStreamOpen("/S/bad.str", 0, nullptr);
  EXPECT_EQ(streamFrameCallback(nullptr), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("format 3 is neither"), std::string::npos);
}

TEST_F(Streams, LevelsFollowPanAndVolume) {
  StreamSpec spec;
  spec.left = spec.right = Ramp(400, 5);
  spec.loop = true;
  Add("/S/pan.str", spec);
  requestStreamOpen("/S/pan.str", 0, nullptr);
  // A short looping stream fills the ten blocks by restarting.
  for (int call = 0; call < 400 && streamView().counter == 0; ++call) streamFrameCallback(nullptr);
  ASSERT_EQ(streamView().counter, 1u);
  const DspVoiceBlock* left = streamView().voices[0]->mVoice;
  const DspVoiceBlock* right = streamView().voices[1]->mVoice;
  EXPECT_EQ(left->ringToPlay, -1) << "a looping stream plays on";
  // Each row gives the left voice's level on output 0 and the right voice's on output 1. A side
  // panned to fully gets full scale times the volume: 0.5 * 32767 = 16383.5, cut to 16383.
  struct Case {
    float pan, volume;
    std::int16_t left, right;
  } cases[] = {
      {0.5f, 1.0f, static_cast<std::int16_t>(curveSin(0.5f) * 1.4142f * 32767.0f), 0x7FFF},
      {0.0f, 1.0f, 0x7FFF, 0},
      {1.0f, 0.5f, 0, 16383},
  };
  for (const Case& c : cases) {
    setStreamNewPan(c.pan);
    setStreamNewVolume(c.volume);
    // New pan and volume values reach the voices in the next callback, not in the setters.
    streamFrameCallback(nullptr);
    EXPECT_EQ(left->outputs[0].current, c.left) << "pan " << c.pan;
    EXPECT_EQ(right->outputs[1].current, c.right) << "pan " << c.pan;
    EXPECT_EQ(left->outputs[1].current, 0);
  }
  EXPECT_GE(cases[0].left, 0x7FFE) << "pan 0.5 is about full on both sides";
  // In mode 0 both outputs get the left voice at about 0.707 of full scale. The pan of 1 from the
  // last case still stands and would silence this voice in mode 1, so pan plays no part here; the
  // volume has to be put back from 0.5.
  setStreamOutputMode(0);
  setStreamNewVolume(1.0f);
  streamFrameCallback(nullptr);
  EXPECT_EQ(left->outputs[0].current, 23166);
  EXPECT_EQ(left->outputs[1].current, 23166);
}

TEST_F(Streams, ASecondStreamWaitsWhileTheFirstIsYoungAndThenTakesOver) {
  StreamSpec spec;
  spec.left = spec.right = Ramp(400, 5);
  Add("/AudioRes/Streams/tune.str", spec);
  ZSISoundHandle *first = nullptr, *second = nullptr;
  // The id selects the first entry of the data set's stream list, tune.str, which the manager
  // joins to the stream path from GameParams.
  mManager->startSound(0xC0000000, &first, nullptr, 0, 0);
  ASSERT_NE(first, nullptr);
  const std::uint8_t states[] = {2, 3, 4};
  for (std::uint8_t state : states) {
    Frame();
    EXPECT_EQ(first->mState, state) << "admitted, opening, playing";
  }
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0], "/AudioRes/Streams/tune.str");
  EXPECT_EQ(streamStatus(), 1) << "read whole and started by the audio side";
  mManager->startSound(0xC0000000, &second, nullptr, 0, 0);
  ASSERT_NE(second, nullptr);
  // Nothing marks the first stream's voices as ended, so it goes on playing whatever its length,
  // and its release further down can only come from the second stream taking over.
  for (int i = 0; i < 9; ++i) Frame();
  EXPECT_EQ(second->mState, 1) << "waits while the first has played fewer than ten frames";
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_EQ(first, nullptr) << "replaced and released";
  ASSERT_NE(second, nullptr);
  EXPECT_GE(second->mState, 3);
}

}  // namespace
