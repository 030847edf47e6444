// The audio output over a sink that records what it is given and reports a queue level the test
// sets; and once over SDL's dummy driver with a WAV capture.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "port/audio/audio_output.h"

namespace {

using port::audio::AudioOutput;
using port::audio::OutputConfig;

// Feeds DAC buffers to AudioOutput and checks what arrives at the sink, in the counters and in the
// WAV capture. AudioOutput owns the sink, so RecordingSink writes into a Shared record that the
// Output fixture holds and the tests read and change. Nothing plays the queue down: its level
// grows with each put, falls to zero on a clear, and otherwise is what a test sets. The stream
// opens with the first pushed buffer, which is why many tests push once before they set up their
// case.
class RecordingSink final : public port::audio::OutputSink {
 public:
  struct Shared {
    int deviceChannels = 2;
    int openChannels = 0;
    int queuedBytes = 0;  // what the device has not played yet
    int clears = 0;
    int shutDowns = 0;
    std::vector<std::int16_t> put;  // everything queued since the last clear
  };
  explicit RecordingSink(Shared* shared) : mShared(shared) {}
  bool init(std::string&) override { return true; }
  void device_format(int& rate, int& channels, int& frames) override {
    rate = 48000;
    channels = mShared->deviceChannels;
    frames = 1024;
  }
  bool open(int channels, std::uint32_t, std::string&) override {
    mShared->openChannels = channels;
    return true;
  }
  // The channel count doubles as the open flag, so shut_down() closes the sink by setting it to 0.
  bool is_open() const override { return mShared->openChannels != 0; }
  int queued_bytes() override { return mShared->queuedBytes; }
  // The level has to drop with the samples, because the output's reported level after a clear
  // counts just the new buffer.
  void clear() override {
    ++mShared->clears;
    mShared->queuedBytes = 0;
    mShared->put.clear();
  }
  void put(const void* data, int bytes) override {
    const auto* s = static_cast<const std::int16_t*>(data);
    // The size is in bytes and the samples have 16 bits, so half of it is the number of samples.
    mShared->put.insert(mShared->put.end(), s, s + bytes / 2);
    mShared->queuedBytes += bytes;
  }
  void set_gain(float) override {}
  void resume() override {}
  const char* driver() override { return "recording"; }
  void shut_down() override {
    ++mShared->shutDowns;
    mShared->openChannels = 0;
  }

 private:
  Shared* mShared;
};

struct Output {
  explicit Output(int deviceChannels = 2, OutputConfig config = {}) {
    shared.deviceChannels = deviceChannels;
    output = std::make_unique<AudioOutput>(std::make_unique<RecordingSink>(&shared), config);
  }
  // One DAC buffer of `frames` frames, left = i, right = -i.
  void push(std::uint32_t frames = 560) {
    dac.resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
      // Left goes into the high half and right into the low half. The cast through uint16_t keeps
      // the sign bits of a negative right sample out of the left one: frame 1 becomes 0x0001FFFF.
      dac[i] = static_cast<std::uint32_t>(static_cast<std::uint16_t>(i)) << 16 |
               static_cast<std::uint16_t>(-static_cast<std::int32_t>(i));
    }
    ::testing::internal::CaptureStderr();
    output->push_buffer(dac.data(), frames, 32000);
    ::testing::internal::GetCapturedStderr();
  }
  // Declared before the output, so it is destroyed after it and the sink's pointer stays valid to
  // the end.
  RecordingSink::Shared shared;
  std::unique_ptr<AudioOutput> output;
  std::vector<std::uint32_t> dac;
};

TEST(AudioOutput, AQueueAboveAQuarterSecondIsClearedBeforeTheNewBuffer) {
  // A quarter second at 32 kHz is 8000 frames. 9000 queued frames are more, so they are cleared
  // and the level is the new 560; exactly 8000 are kept and give 8560.
  struct Case {
    int queuedFrames;
    int drops;
    int level;
  } cases[] = {{9000, 1, 560}, {8000, 0, 8560}, {0, 0, 560}};
  for (const Case& c : cases) {
    Output o;
    // Opens the stream. Its samples are discarded next, so that the checks see the second buffer
    // alone.
    o.push();
    o.shared.put.clear();
    // A stereo frame of 16-bit samples takes 4 bytes.
    o.shared.queuedBytes = c.queuedFrames * 4;
    o.push();
    EXPECT_EQ(static_cast<int>(o.output->counters().drops), c.drops) << c.queuedFrames << " frames queued";
    EXPECT_EQ(o.output->counters().queueLevel, c.level) << c.queuedFrames << " frames queued";
    ASSERT_EQ(o.shared.put.size(), 1120u) << "the new buffer is queued in any case";
    // Entries 2 and 3 are frame 1, the first whose two sides differ.
    EXPECT_EQ(o.shared.put[2], 1);
    EXPECT_EQ(o.shared.put[3], -1) << "left then right";
  }
}

TEST(AudioOutput, TheDmaPeriodMovesInHalfPercentStepsTowardA52msQueue) {
  const std::int64_t p = 17'500'000;
  // The expected values follow x = level / 1664 - 1, held between -1 and 1, and floor(4x + 0.5)
  // steps of 1/200 of the period. For 560 frames x is about -0.66 and 4x + 0.5 about -2.15, which
  // rounds down to -3; cutting off the fraction would give -2.
  struct Case {
    int level;  // frames: the new buffer's 560 plus what was queued
    std::int64_t period;
  } cases[] = {
      {1664, p},                  // exactly 52 ms at 32 kHz
      {3328, p + p * 4 / 200},    // twice the target: +2 %
      {5000, p + p * 4 / 200},      // x = 2, clamped to 1
      {2080, p + p * 1 / 200},    // x = 0.25 -> 1 step
      {1872, p + p * 1 / 200},    // x = 0.125 -> 4x + 0.5 = 1
      {1800, p},                  // x ~ 0.08 -> 0 steps
      {560, p - p * 3 / 200},     // x ~ -0.66 -> -3 steps
  };
  for (const Case& c : cases) {
    Output o;
    EXPECT_EQ(o.output->adjust_rate(p), p) << "no level before the first queued buffer";
    o.push();
    // The next push adds its own 560 frames, so they are left out here. The levels stay below the
    // 8000 frames at which the queue would be cleared.
    o.shared.queuedBytes = (c.level - 560) * 4;
    o.push();
    ASSERT_EQ(o.output->counters().queueLevel, c.level);
    EXPECT_EQ(o.output->adjust_rate(p), c.period) << "queue " << c.level << " frames";
  }
}

TEST(AudioOutput, SevenOneCarriesEachRearChannelOnBackAndSidePairs) {
  // Each rear sample is scaled by about 0.7071, which keeps the power the same when two speakers
  // share it. The fraction is cut toward zero: 32767 gives 23169.8 and becomes 23169, and both 1
  // and -1 become 0.
  struct Case {
    std::int16_t rear;
    std::int16_t scaled;
  } cases[] = {{-1, 0}, {1, 0}, {32767, 23169}, {-32768, -23170}, {1000, 707}};
  for (const Case& c : cases) {
    // Both rear channels carry the same value, so this checks the scaling and not the order; the
    // surround test below sets just one of them.
    const std::int16_t six[6] = {1, 2, 3, 4, c.rear, c.rear};
    std::int16_t eight[8];
    port::audio::expand_frame(six, 8, eight);
    EXPECT_EQ(std::vector<std::int16_t>(eight, eight + 8),
              (std::vector<std::int16_t>{1, 2, 3, 4, c.scaled, c.scaled, c.scaled, c.scaled}))
        << "rear " << c.rear;
  }
}

TEST(AudioOutput, SurroundFramesComeFromTheDspWithTheDacMixersAdditionsKept) {
  Output o(8);
  o.output->set_output_mode(3);
  std::vector<std::uint32_t> dac(4);
  std::int16_t dspLeft[4] = {100, 100, 100, 100};
  std::int16_t dspRight[4] = {-50, -50, -50, -50};
  std::vector<std::int16_t> six(4 * 6, 0);
  for (int i = 0; i < 4; ++i) {
    six[i * 6 + 0] = 200;
    six[i * 6 + 4] = 1000;
    // A movie source added 10 on the left and 32767 on the right on top of the DSP output.
    dac[i] = static_cast<std::uint32_t>(static_cast<std::uint16_t>(110)) << 16 | static_cast<std::uint16_t>(32767);
  }
  // Comes before the push and names the same DAC buffer, so the output can tell what was added
  // after the DSP by subtracting the DSP's own left and right.
  o.output->mix_mode(dspLeft, dspRight, dac.data(), 4, six.data(), 4);
  ::testing::internal::CaptureStderr();
  o.output->push_buffer(dac.data(), 4, 32000);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(o.shared.openChannels, 8);
  ASSERT_EQ(o.shared.put.size(), 32u);
  // Left is 200 + (110 - 100) = 210. Right is 0 + (32767 + 50) = 32817, held at the 16-bit
  // maximum. The one rear channel of 1000 becomes 707 in the first place of both the back and the
  // side pair.
  EXPECT_EQ(std::vector<std::int16_t>(o.shared.put.begin(), o.shared.put.begin() + 8),
            (std::vector<std::int16_t>{210, 32767, 0, 0, 707, 0, 707, 0}));
}

TEST(AudioOutput, ModeTextsSayWhatIsPlayed) {
  // The text before the first buffer can name just the choice, since no stream is open yet; the
  // one after it tells what was opened. A two-channel device gets a stereo stream for 5.1 unless
  // discrete output is forced, and the unknown mode 7 counts as Original.
  struct Case {
    int device;
    bool force;
    std::int32_t mode;
    const char* before;
    const char* after;
    int stream;
  } cases[] = {
      {2, false, 2, "5.1 (starts with the game)",
       "5.1 chosen, but the output device reports 2 channels: stereo fallback (the WAV capture keeps 6 channels)", 2},
      {2, true, 3, "7.1 (starts with the game)", "7.1: 8 discrete channels (forced; the device has fewer, SDL downmixes)",
       8},
      {8, false, 2, "5.1 (starts with the game)", "5.1: 6 discrete channels", 6},
      {2, false, 7, "Original (starts with the game)",
       "Original: the game's Sound option (stereo / Pro Logic II matrix)", 2},
      {2, false, 0, "Stereo (starts with the game)", "Stereo (the game mixes in stereo)", 2},
  };
  for (const Case& c : cases) {
    OutputConfig config;
    config.forceDiscrete = c.force;
    Output o(c.device, config);
    o.output->set_output_mode(c.mode);
    EXPECT_EQ(o.output->mode_text(), c.before);
    o.push();
    EXPECT_EQ(o.output->mode_text(), c.after);
    EXPECT_EQ(o.shared.openChannels, c.stream) << "mode " << c.mode;
  }
}

TEST(AudioOutput, TheEngineMixesTheSoundModeTheOutputModeNeeds) {
  // Output mode 0 lowers game mode 2 to 1 and keeps 0 and 1. Mode 1 and the unknown 9 pass the
  // game's mode on, while 2 and 3 ask for 2 even when the game chose less.
  struct Case {
    std::int32_t outputMode, gameMode, mixed;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {1, 0, 0}, {1, 2, 2}, {2, 0, 2}, {3, 1, 2}, {9, 2, 2}};
  for (const Case& c : cases) {
    Output o;
    o.output->set_output_mode(c.outputMode);
    EXPECT_EQ(o.output->map_sound_mode(c.gameMode), c.mixed) << c.outputMode << "/" << c.gameMode;
  }
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioOutputSdl, TheDummyDeviceGetsAStereoFallbackAndTheCaptureKeepsSixChannels) {
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  const std::string wav = std::string(tmp != nullptr ? tmp : "/tmp") + "/audio_output_sdl.wav";
  OutputConfig config;
  config.wavPath = wav;
  AudioOutput output(port::audio::make_sdl_output_sink(), config);
  output.set_output_mode(2);
  std::vector<std::uint32_t> dac(560, 0x00010002u);
  ::testing::internal::CaptureStderr();
  output.push_buffer(dac.data(), 560, 32000);
  output.push_buffer(dac.data(), 560, 32000);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[port] audio: recording to " + wav + " (6 channels)\n"), std::string::npos) << log;
  // Holds where SDL picks its dummy driver; the test does not select it itself.
  EXPECT_NE(log.find("[port] audio: SDL output dummy"), std::string::npos) << log;
  EXPECT_EQ(output.mode_text(),
            "5.1 chosen, but the output device reports 2 channels: stereo fallback (the WAV capture keeps 6 channels)");
  EXPECT_EQ(output.counters().streamChannels, 2);
  EXPECT_DOUBLE_EQ(output.capture_seconds(), 1120.0 / 32000.0);
  // Closed before the file is read, so that the header sizes are final and the data is written
  // out.
  output.close_capture();

  const std::vector<std::uint8_t> bytes = ReadFile(wav);
  // Two buffers of 560 frames with six 16-bit channels: 13440 bytes after the 44-byte header.
  const std::uint32_t data = 2 * 560 * 6 * 2;
  ASSERT_EQ(bytes.size(), 44u + data);
  const std::vector<std::uint8_t> header = {
      'R', 'I', 'F', 'F', 0xA4, 0x34, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16, 0, 0, 0, 1, 0, 6, 0, 0x00, 0x7D, 0, 0, 0x00, 0xDC, 0x05, 0,
      12, 0, 16, 0, 'd', 'a', 't', 'a', 0x80, 0x34, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 44), header);
  // Without six-channel data from the DSP each frame is left, right and four zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.begin() + 56),
            (std::vector<std::uint8_t>{1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The WAV header's RIFF and data sizes.
std::pair<std::uint32_t, std::uint32_t> WavSizes(const std::vector<std::uint8_t>& bytes) {
  // Builds the number byte by byte, so the host's byte order does not matter. The bytes are
  // widened first, because a shift by 24 could otherwise reach the sign bit of an int.
  const auto le32 = [&](size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  };
  // The RIFF size leaves out its own first 8 bytes, so in these files it is the data size plus 36.
  return {le32(4), le32(40)};
}

std::string TestFile(const char* name) {
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
}

// A capture never holds more than its header can state, and its header states only what reached
// the file: one that cannot go on ends with a file whose sizes match what it holds.
TEST(AudioOutputCapture, StopsWithAnHonestHeaderAtItsLimitOrAFailedWrite) {
  constexpr std::uint32_t kBuffer = 560 * 2 * 2;  // one stereo DAC buffer
  // In the first case two buffers take 4480 of 4580 bytes, and the third is left out whole rather
  // than cut to fit. In the second the file ends 1002 bytes into the fourth buffer; frames have 4
  // bytes, so 1000 of them count. Its capture limit is the largest data size whose RIFF size still
  // fits in 32 bits.
  struct Case {
    const char* name;
    std::uint64_t limit;  // the capture's size limit
    rlim_t fileLimit;     // the process's file size limit (the disk "full" beyond it)
    std::uint32_t kept;   // data bytes the file keeps
    const char* message;
  } cases[] = {
      {"capture_limit.wav", 2 * kBuffer + 100, RLIM_INFINITY, 2 * kBuffer, "a WAV file holds at most"},
      {"capture_full.wav", std::uint64_t{0xFFFFFFFF} - 36, 44 + 3 * kBuffer + 1002, 3 * kBuffer + 1000, "writing failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = TestFile(c.name);
    OutputConfig config;
    config.wavPath = wav;
    config.captureLimit = c.limit;
    Output o(2, config);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; when it is ignored, a write beyond the limit fails
    // with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Just the soft limit is lowered, and not above the hard one, so the old value can be set
    // again without privilege.
    limited.rlim_cur = std::min(c.fileLimit, saved.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ::testing::internal::CaptureStderr();
    std::vector<std::uint32_t> dac(560, 0x00030004u);
    for (int i = 0; i < 6; ++i) o.output->push_buffer(dac.data(), 560, 32000);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // could go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(o.output->counters().buffers, 6u) << "the sound still plays";
    // In the second case 7720 bytes are 1930 frames, about 0.06 seconds.
    EXPECT_DOUBLE_EQ(o.output->capture_seconds(), (c.kept / 4) / 32000.0);
    o.output->close_capture();

    const std::vector<std::uint8_t> bytes = ReadFile(wav);
    // The file may be longer than its header says, since the 2 bytes of a broken frame can remain
    // at the end.
    ASSERT_GE(bytes.size(), 44u + c.kept);
    EXPECT_EQ(WavSizes(bytes), std::make_pair(c.kept + 36, c.kept));
    // The last counted frame ends at 44 + kept, so it starts 4 bytes earlier.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 40 + c.kept, bytes.begin() + 44 + c.kept),
              (std::vector<std::uint8_t>{3, 0, 4, 0}))
        << "the last frame counted is whole";
  }
}

// The program stops the output before it quits SDL, while the audio DMA's timer still runs: the
// buffers that come after reach neither the stream nor the capture.
TEST(AudioOutput, BuffersAfterTheStopAreDropped) {
  OutputConfig config;
  config.wavPath = TestFile("audio_output_stop.wav");
  Output o(2, config);
  o.push();
  o.output->stop();
  EXPECT_EQ(o.shared.shutDowns, 1);
  o.shared.put.clear();
  // The sink reports itself closed again, just as before the first buffer, so the output has to
  // remember the stop and not open it anew.
  o.push();
  EXPECT_TRUE(o.shared.put.empty());
  EXPECT_EQ(o.output->counters().buffers, 1u);
  // Read without a call to close_capture(), because stop() has to finish the file by itself.
  const std::vector<std::uint8_t> bytes = ReadFile(config.wavPath);
  ASSERT_EQ(bytes.size(), 44u + 560 * 4);
  EXPECT_EQ(WavSizes(bytes), std::make_pair(36u + 560 * 4, 560u * 4)) << "the header is final at the stop";
}

}  // namespace
