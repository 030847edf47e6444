// The Bluetooth reports: CRC, report 0x32, the report schedule, the sample block, and dumps made
// by the real report thread with no device (reports checked against zlib's CRC-32).
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "port/haptics_report.h"
#include "tests/port/fx/fx_test_env.h"

namespace {

using fxtest::FxTest;
using fxtest::kStart;
namespace haptics = port::haptics;
namespace fs = std::filesystem;

// zlib's CRC-32 of the seed byte 0xA2 followed by the bytes.
std::uint32_t zlib_crc(const std::uint8_t* bytes, std::size_t length) {
  const std::uint8_t seed = 0xA2;
  // The null call returns zlib's starting value, and each later call continues from the one
  // before, so seed and bytes hash as one run without being copied together.
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, &seed, 1);
  c = crc32(c, bytes, static_cast<uInt>(length));
  return static_cast<std::uint32_t>(c);
}

// Least significant byte first: 01 02 03 04 reads as 0x04030201. The top byte is widened to
// unsigned before its shift, since a value of 0x80 or more shifted by 24 would not fit a signed
// int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A file that cannot be opened comes back as an empty vector, so callers check the size before
// they index into it.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FxTest, CrcIsIeeeCrc32OfTheSeedAndTheBytes) {
  // 37 is odd, so the values run through all 256 bytes before they repeat, and a swapped or
  // skipped byte changes the sum.
  std::vector<std::uint8_t> pattern(394);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  struct Case {
    const std::uint8_t* bytes;
    std::size_t length;
  };
  // Length 0 leaves the seed alone to be hashed. 138 and 394 are the two report sizes, 142 and
  // 398, less the four CRC bytes at their end.
  const Case cases[] = {{digits, 0}, {digits, 9}, {pattern.data(), 138}, {pattern.data(), 394}};
  for (const Case& c : cases) EXPECT_EQ(haptics::crc32(c.bytes, c.length), zlib_crc(c.bytes, c.length)) << c.length;
}

TEST_F(FxTest, Report32CarriesItsFieldsAndCrc) {
  std::int8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<std::int8_t>(i - 32);
  struct Case {
    std::uint8_t sequence, counter;
    std::uint8_t byte1;
  };
  // The sequence number sits in the high four bits of byte 1: 7 gives 0x70, and 15, the largest
  // that fits, gives 0xF0.
  const Case cases[] = {{0, 0, 0x00}, {15, 255, 0xF0}, {7, 128, 0x70}};
  for (const Case& c : cases) {
    std::uint8_t r[haptics::kReport32Size];
    // Filled with a non-zero value so that a padding byte the builder leaves unwritten fails the
    // zero check below.
    std::memset(r, 0xEE, sizeof r);
    haptics::build_report_32(r, block, c.sequence, c.counter);
    const std::uint8_t head[] = {0x32, c.byte1, 0x91, 0x07, 0xFE, 0, 0, 0, 0, 0xFF, c.counter, 0x92, 0x40};
    EXPECT_EQ(std::memcmp(r, head, sizeof head), 0) << int(c.sequence);
    EXPECT_EQ(std::memcmp(r + 13, block, 64), 0);
    // 13 head bytes and 64 samples end at 77; zeros fill up to the CRC at 138.
    for (int i = 77; i < 138; ++i) ASSERT_EQ(r[i], 0) << i;
    EXPECT_EQ(le32(r + 138), zlib_crc(r, 138));
  }
}

TEST_F(FxTest, ReportScheduleSkipsAheadWhenFourPeriodsLate) {
  struct Case {
    double late;  // seconds past the due time of report 10
    bool onTime;
    std::uint64_t n;
  };
  // A period is 32 frames at 3000 Hz, about 10.667 ms, so four are 42.667 ms: 42.6 ms is still on
  // time and 42.7 ms is not. A late call moves n on by the whole periods passed: 0.5 s is 46.9
  // periods, so 10 becomes 56.
  const Case cases[] = {
      {0.0, true, 10}, {0.0426, true, 10}, {0.0427, false, 14}, {0.5, false, 56},
  };
  for (const Case& c : cases) {
    haptics::ReportSchedule s{100.0, 10};
    // Taken before on_time, which changes n when late and with it what due() returns.
    const double now = s.due() + c.late;
    EXPECT_EQ(s.on_time(now), c.onTime) << c.late;
    EXPECT_EQ(s.n, c.n) << c.late;
    // After a skip the new report is already due, not in the future; the small margin allows for
    // rounding.
    EXPECT_LE(s.due(), now + 1e-12);
    EXPECT_TRUE(s.on_time(now)) << "the next report is for the current period";
  }
}

// The block holds what render gives for the report, x 127 rounded: the same engine state rendered
// twice from the same start gives the same samples.
TEST_F(FxTest, SampleBlockInBothLayouts) {
  for (const bool mono : {false, true}) {
    play_hd(fixtures::fx::with_trigger_nozzle(4, 1, 10, 10));
    std::int8_t block[64];
    std::vector<float> dump;
    haptics::render_sample_block(mono, kStart, block, &dump);

    // Rendering moves the engine on, so it is reset and the same effect started again before the
    // second render.
    haptics::init_with({});
    play_hd(fixtures::fx::with_trigger_nozzle(4, 1, 10, 10));
    std::vector<float> frames(128);
    // Both layouts span the same time: 64 frames at 6000 Hz or 32 at 3000 Hz. Stereo therefore
    // fills just the first 64 of the 128 floats.
    haptics::render(frames.data(), mono ? 64 : 32, mono ? 6000.0 : 3000.0, kStart);
    bool any = false;
    for (int i = 0; i < 64; ++i) {
      // Mono averages left and right of a frame; stereo takes the interleaved values as they come.
      const float v = mono ? (frames[2 * i] + frames[2 * i + 1]) * 0.5f : frames[i];
      EXPECT_EQ(block[i], static_cast<std::int8_t>(std::round(v * 127.0f))) << (mono ? "mono " : "stereo ") << i;
      any = any || block[i] != 0;
    }
    // Two silent renders would match as well, so at least one sample has to be non-zero.
    EXPECT_TRUE(any);
    ASSERT_EQ(dump.size(), 128u / (mono ? 1 : 2));
    if (mono) {
      for (int i = 0; i < 64; ++i) EXPECT_EQ(dump[2 * i], dump[2 * i + 1]);
    }
    haptics::init_with({});
  }
}

// The dump switch with no device: the report thread writes what it would have sent.
class DumpTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    haptics::set_clock_for_test(nullptr);  // the report thread keeps real time
    folder_ = fs::path(std::getenv("KVR_PORT_TEST_TMP")) / "fx_dump";
    // Files left by an earlier run would break the check that no speaker file exists.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  fs::path folder_;
};

TEST_F(DumpTest, ReportsAndWavFilesAsTheThreadWroteThem) {
  struct Case {
    const char* name;
    bool mono;
    std::int32_t rumbleMode;
    std::int32_t speaker;
    std::size_t reportSize;
    std::uint8_t id;
    std::uint32_t rate;
  };
  const Case cases[] = {
      {"stereo", false, 2, 0, 142, 0x32, 3000},
      {"mono6k", true, 2, 0, 142, 0x32, 6000},
      {"speaker", false, 1, 1, 398, 0x36, 3000},  // speaker alone opens the stream too
  };
  for (const Case& c : cases) {
    const std::string prefix = (folder_ / c.name).string();
    haptics::Switches sw;
    sw.dumpSet = true;
    sw.dump = prefix;
    // The dump ends at frame count 600; the test starts at frame 1 and jumps to 600 once it has
    // enough reports.
    sw.dumpEnd = 600;
    sw.mono6k = c.mono;
    haptics::init_with(sw);
    port::speaker::init_with(false);
    port::settings_record.rumble_mode = c.rumbleMode;
    port::settings_record.controller_speaker = c.speaker;
    fixtures::fx::install(fixtures::fx::with_trigger_nozzle(4, 1, 10, 10));
    port::set_frame_count_for_test(1);
    port::speaker::tag_tracks();  // the frame's order: the speaker takes its settings, then haptics
    haptics::update();
    ASSERT_EQ(haptics::transport(), haptics::kDump) << c.name;
    EXPECT_TRUE(haptics::stream_active());
    // Twenty reports take about 0.2 s. The limit turns a stuck thread into a failed count below
    // instead of an endless wait, and 20 is enough for the four-bit sequence to wrap once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (haptics::report_count() < 20 && std::chrono::steady_clock::now() < deadline) {
      // The game thread may write the settings meanwhile (the settings menu): the report thread
      // does not read them.
      port::settings_record.rumble_mode = c.rumbleMode;
      port::settings_record.controller_speaker = c.speaker;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    port::set_frame_count_for_test(600);
    haptics::update();  // the end frame tears the dump down
    EXPECT_EQ(haptics::transport(), haptics::kNone) << c.name;
    haptics::update();
    EXPECT_EQ(haptics::transport(), haptics::kNone) << c.name << ": the dump does not start again";
    // Read after the teardown, so the count is final and can be compared with the file sizes.
    const std::uint32_t reports = haptics::report_count();
    ASSERT_GE(reports, 20u) << c.name;

    const auto bt = read_file(prefix + "_bt.bin");
    ASSERT_EQ(bt.size(), reports * c.reportSize) << c.name;
    for (std::uint32_t k = 0; k < reports; ++k) {
      const std::uint8_t* r = bt.data() + k * c.reportSize;
      ASSERT_EQ(r[0], c.id) << c.name << " report " << k;
      // The sequence wraps at 16 while the counter in byte 10 wraps at 256: report 17 has 0x10
      // here and 17 there.
      ASSERT_EQ(r[1], (k % 16) << 4) << c.name << " report " << k;
      ASSERT_EQ(r[10], k % 256) << c.name << " report " << k;
      ASSERT_EQ(le32(r + c.reportSize - 4), zlib_crc(r, c.reportSize - 4)) << c.name << " report " << k;
    }

    const auto hd = read_file(prefix + "_hd.wav");
    ASSERT_GE(hd.size(), 44u);
    EXPECT_EQ(std::memcmp(hd.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(hd.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le16(hd.data() + 22), 2);
    EXPECT_EQ(le32(hd.data() + 24), c.rate) << c.name;
    // Two channels of 16 bits make 4 bytes a frame, so 3000 Hz gives 12000 bytes a second.
    EXPECT_EQ(le32(hd.data() + 28), c.rate * 4) << c.name;
    EXPECT_EQ(le16(hd.data() + 32), 4);
    EXPECT_EQ(le16(hd.data() + 34), 16);
    // 64 values a report, each mono sample twice: 128.
    EXPECT_EQ(le32(hd.data() + 40), 2u * (c.mono ? 128u : 64u) * reports) << c.name;
    // The RIFF size leaves out its own first 8 bytes, so it is the data plus 36 of the 44 header
    // bytes: 20 stereo reports give 2560 and 2596.
    EXPECT_EQ(le32(hd.data() + 4), le32(hd.data() + 40) + 36);
    ASSERT_EQ(hd.size(), 44u + le32(hd.data() + 40));
    if (c.mono) {
      for (std::size_t i = 44; i < hd.size(); i += 4) ASSERT_EQ(le16(&hd[i]), le16(&hd[i + 2])) << "frame " << (i - 44) / 4;
    }

    const fs::path speakerFile = prefix + "_speaker.wav";
    if (c.speaker == 0) {
      EXPECT_FALSE(fs::exists(speakerFile)) << c.name;
      continue;
    }
    const auto sp = read_file(speakerFile);
    ASSERT_GE(sp.size(), 44u);
    EXPECT_EQ(le16(sp.data() + 22), 2);
    EXPECT_EQ(le32(sp.data() + 24), 48000u);
    EXPECT_EQ(le32(sp.data() + 28), 192000u);
    // 512 frames at 48 kHz last as long as 32 at 3 kHz, so both files cover the same time.
    EXPECT_EQ(le32(sp.data() + 40), 4u * 512u * reports) << "one report reads 512 samples at 48 kHz";
    EXPECT_EQ(sp.size(), 44u + 4u * 512u * reports);
  }
}

TEST_F(DumpTest, AFileThatCannotBeCreatedGivesReportsButNoFiles) {
  haptics::Switches sw;
  sw.dumpSet = true;
  // The folder "missing" is never created, so no file can be opened under this prefix.
  sw.dump = (folder_ / "missing" / "run").string();
  haptics::init_with(sw);
  port::settings_record.rumble_mode = 2;
  haptics::update();
  ASSERT_EQ(haptics::transport(), haptics::kDump);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (haptics::report_count() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // No end frame is set here, so the stream is stopped by hand before the results are checked.
  haptics::stop_stream();
  EXPECT_GE(haptics::report_count(), 3u);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

}  // namespace
