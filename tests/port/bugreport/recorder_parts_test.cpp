// The bug-report recorder's building blocks: the captured streams' lines, the log ring, NV12
// frames, the video size, the audio ring and the frame queue.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/bugreport_parts.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/frames/frames.h"

namespace {

using namespace port::bugreport;
using fixtures::frames::make_image;
using fixtures::frames::Rgb;
using testing::ElementsAre;
using testing::ElementsAreArray;

std::vector<std::string> split(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  for (const std::string& chunk : chunks) splitter.feed(chunk.data(), chunk.size());
  return lines;
}

TEST(BugReportLines, SplitsAtLineFeedsAndDropsOnlyTheCarriageReturnBeforeThem) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", {"one\r\ntwo\n"}, {"one", "two"}},
      {"lone cr stays", {"lone\rcr\n"}, {"lone\rcr"}},
      {"joined across reads", {"jo", "in\r", "\n"}, {"join"}},
      {"empty line", {"\n"}, {""}},
      {"unfinished line waits", {"done\npart"}, {"done"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, split(c.chunks)) << c.what;
}

TEST(BugReportLines, ALineOfMoreThan64KiBWithoutLineFeedBecomesSeveralRingLines) {
  // 70,000 'a' and 10,000 'b' then a line feed, read 8,192 bytes at a time: after the ninth read
  // 73,728 bytes wait without a line feed, more than 65,536, so they become a line of their own.
  const std::string text = std::string(70000, 'a') + std::string(10000, 'b') + "\n";
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < text.size(); at += 8192) chunks.push_back(text.substr(at, 8192));
  const std::vector<std::string> lines = split(chunks);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string(70000, 'a') + std::string(3728, 'b'), lines[0]);
  EXPECT_EQ(std::string(6272, 'b'), lines[1]);
}

TEST(BugReportLines, ThePipeTeeKeepsEveryByteForTheConsoleAndStampsTheLines) {
  platform::test::ScratchDir dir;
  const std::string source = dir.path() + "/source", console = dir.path() + "/console";
  const std::string text = "first\r\nsecond\rpart\nlast";
  {
    FILE* f = std::fopen(source.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const int in = ::open(source.c_str(), O_RDONLY);
  const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  LogRing ring(1000);
  pump_pipe(in, out, [&](std::string_view line) { ring.add(5, log_prefix(3723004, 42) + std::string(line)); });
  ::close(in);
  ::close(out);
  std::string seen(64, '\0');
  FILE* f = std::fopen(console.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  seen.resize(std::fread(seen.data(), 1, seen.size(), f));
  std::fclose(f);
  EXPECT_EQ(text, seen);
  std::vector<std::string> lines;
  ASSERT_TRUE(ring.try_copy(lines, 1, 0));
  // 3,723,004 ms after midnight is 01:02:03.004. The stream's last bytes end without a line feed:
  // at its end they are a line too.
  EXPECT_THAT(lines, ElementsAre("[01:02:03.004 f42] first", "[01:02:03.004 f42] second\rpart",
                                 "[01:02:03.004 f42] last"));
}

TEST(BugReportLines, AnUnfinishedLineIsInTheReportBeforeItsLineFeedArrives) {
  // A progress text without a line feed, then its end: a save in between shows the part so far,
  // after the lines; once the line feed comes it is an ordinary line and the part is gone.
  int source[2];
  ASSERT_EQ(0, ::pipe(source));
  LogRing ring(1000);
  std::vector<std::string> seen_partials;
  std::thread reader([&] {
    pump_pipe(source[0], -1, [&](std::string_view line) { ring.add(0, std::string(line)); },
              [&](std::string_view text) { ring.set_partial(1, std::string(text)); });
  });
  const auto wait_for = [&](const std::vector<std::string>& wanted) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) {
      if (ring.try_copy(lines, 1, 0) && lines == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  const auto put = [&](const std::string& text) {
    return ::write(source[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  };
  ring.set_partial(0, "other stream");
  ASSERT_TRUE(put("done\nloading 10%"));
  EXPECT_TRUE(wait_for({"done", "other stream", "loading 10%"}));
  ASSERT_TRUE(put(" 20%\n"));
  EXPECT_TRUE(wait_for({"done", "loading 10% 20%", "other stream"}));
  ::close(source[1]);
  reader.join();
  ::close(source[0]);
}

TEST(BugReportLines, AConsoleThatFailsStopsNeitherTheLinesNorTheProgram) {
  // A pipe nobody reads any more (a pager that quit) must not kill the reader with SIGPIPE; a full
  // disk loses console bytes only. Either way the lines still reach the log.
  struct Case {
    const char* what;
    int (*open_console)();
  } cases[] = {
      {"closed pipe",
       [] {
         int ends[2];
         if (::pipe(ends) != 0) return -1;
         ::close(ends[0]);
         return ends[1];
       }},
      {"full disk", [] { return ::open("/dev/full", O_WRONLY); }},
  };
  for (const Case& c : cases) {
    const int console = c.open_console();
    ASSERT_GE(console, 0) << c.what;
    int source[2];
    ASSERT_EQ(0, ::pipe(source));
    const std::string text = "one\ntwo\nthree\n";
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(source[1], text.data(), text.size()));
    ::close(source[1]);
    std::vector<std::string> lines;
    pump_pipe(source[0], console, [&](std::string_view line) { lines.emplace_back(line); });
    ::close(source[0]);
    ::close(console);
    EXPECT_THAT(lines, ElementsAre("one", "two", "three")) << c.what;
  }
}

TEST(BugReportLines, ClosedStandardDescriptorsStillGetAWorkingPipe) {
  // A launcher may start the program with standard output and error closed; the pipe's own
  // descriptors must not land on them. Runs in a child, which may close its descriptors.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    int out_read = -1, out_tee = -1, err_read = -1, err_tee = -1;
    if (!redirect_to_pipe(STDOUT_FILENO, out_read, out_tee)) ::_exit(10);
    if (!redirect_to_pipe(STDERR_FILENO, err_read, err_tee)) ::_exit(11);
    if (out_read <= STDERR_FILENO || err_read <= STDERR_FILENO || out_read == err_read) ::_exit(12);
    if (::write(STDOUT_FILENO, "out", 3) != 3 || ::write(STDERR_FILENO, "err", 3) != 3) ::_exit(13);
    char got[8] = {};
    if (::read(out_read, got, 3) != 3 || std::string(got, 3) != "out") ::_exit(14);
    if (::read(err_read, got, 3) != 3 || std::string(got, 3) != "err") ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

// The crash handler's hand-off: the work runs on the thread started beforehand, the handler only
// waits, and a work that never ends costs the wait, not the handler.
SignalHandoff* g_handoff = nullptr;
std::atomic<int> g_handoff_result{-1};
void HandOffFromSignal(int) { g_handoff_result.store(g_handoff->run(5000) ? 1 : 0); }

TEST(BugReportCrashHandoff, TheWorkRunsOnceOnItsOwnThreadWhileTheSignalHandlerWaits) {
  SignalHandoff handoff;
  std::atomic<int> runs{0};
  std::thread::id worker;
  std::string error;
  ASSERT_TRUE(handoff.start(
      [&] {
        worker = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the handler must wait for it
        runs.fetch_add(1);
      },
      error))
      << error;
  g_handoff = &handoff;
  g_handoff_result = -1;
  struct sigaction action {}, before {};
  action.sa_handler = HandOffFromSignal;
  ASSERT_EQ(0, ::sigaction(SIGUSR1, &action, &before));
  ::raise(SIGUSR1);
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(1, g_handoff_result.load());
  EXPECT_EQ(1, runs.load());
  EXPECT_NE(std::this_thread::get_id(), worker);
  EXPECT_FALSE(handoff.run(1000));  // once per process
  EXPECT_EQ(1, runs.load());
}

TEST(BugReportCrashHandoff, AWorkThatWaitsForTheCrashedThreadsLockEndsOnlyTheWait) {
  std::mutex held;
  std::unique_lock<std::mutex> crashed(held);  // the crashed code holds what the save needs
  {
    // Declared before the hand-off: its work sets it once the lock is free, which can be after
    // this block's end has begun, up to the hand-off's own end.
    std::atomic<bool> finished{false};
    SignalHandoff handoff;
    std::string error;
    ASSERT_TRUE(handoff.start(
        [&] {
          std::lock_guard<std::mutex> hold(held);
          finished = true;
        },
        error))
        << error;
    EXPECT_FALSE(handoff.run(100));
    EXPECT_FALSE(finished.load());
    crashed.unlock();  // lets the test's thread end before the hand-off goes
  }
  // Never run: the thread is stopped without the work.
  std::atomic<int> runs{0};
  {
    SignalHandoff unused;
    std::string error;
    ASSERT_TRUE(unused.start([&] { runs.fetch_add(1); }, error)) << error;
  }
  EXPECT_EQ(0, runs.load());
}

TEST(BugReportGpuText, TheDeviceNameElseTheDescriptionOnOneLineCutTo127Bytes) {
  const std::string long_name(200, 'g');
  struct Case {
    std::string device, description, text;
  } cases[] = {
      {"llvmpipe (LLVM 15, 256 bits)", "Mesa 22", "llvmpipe (LLVM 15, 256 bits)"},
      {"", "Mesa 22", "Mesa 22"},
      {"", "", ""},
      {long_name, "", std::string(127, 'g')},
      {std::string(4096, 'x'), "", std::string(127, 'x')},
      // A driver's name is one line of log.txt: a line feed in it must not start a line of its own.
      {"dev\nGPU: forged\r\x1b[2J\x7f", "", "dev?GPU: forged??[2J?"},
      {std::string("gpu\0name", 8), "", "gpu?name"},
      // Cut before a character that would not fit whole: "\xc3\xa9" at bytes 126 and 127.
      {std::string(126, 'a') + "\xc3\xa9", "", std::string(126, 'a')},
      {std::string(125, 'a') + "\xc3\xa9", "", std::string(125, 'a') + "\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, gpu_text(c.device, c.description)) << c.device << "|" << c.description;
}

TEST(BugReportLogRing, KeepsTheLastSecondsAndAtMost4MiB) {
  LogRing by_time(100);
  by_time.add(0, "a");
  by_time.add(50, "b");
  by_time.add(101, "c");  // more than 100 ticks after "a"
  by_time.add(150, "d");  // exactly 100 after "b": kept
  std::vector<std::string> lines;
  ASSERT_TRUE(by_time.try_copy(lines, 1, 0));
  EXPECT_THAT(lines, ElementsAre("b", "c", "d"));
  EXPECT_EQ(3u, by_time.bytes());

  LogRing by_size(1000);
  for (char c : std::string("vwxyz")) by_size.add(0, std::string(1048576, c));
  ASSERT_TRUE(by_size.try_copy(lines, 1, 0));
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ('w', lines.front()[0]);
  EXPECT_EQ(4194304u, by_size.bytes());
}

// Colours and their Y, U, V by the BT.601 studio-range integer formulas.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(BugReportFrames, Nv12OfRgbaAndBgraIsByteExact) {
  const std::vector<Rgb> pixels = {kRed, kGreen, kBlue, kWhite, kBlack, kBlack, kWhite, kWhite};
  // Y: red 82, green 144, blue 41, white 235, black 16; chroma from row 0, columns 0 (red: U 90,
  // V 240) and 2 (blue: U 240, V 110).
  const std::vector<std::uint8_t> expected = {82, 144, 41, 235, 16, 16, 235, 235, 90, 240, 240, 110};
  for (bool bgra : {false, true}) {
    const auto image = make_image(4, 2, pixels, bgra, 8);
    ColumnTable columns;
    std::vector<std::uint8_t> out(4 * 2 * 3 / 2, 0x55);
    convert_to_nv12(image.bytes.data(), image.width, image.height, image.row_bytes, bgra, 4, 2, columns, out.data());
    EXPECT_THAT(out, ElementsAreArray(expected)) << (bgra ? "BGRA" : "RGBA");
  }
}

TEST(BugReportFrames, ScalingTakesTheNearestSourcePixelAndRebuildsTheColumnTable) {
  std::vector<Rgb> pixels(16, kBlack);
  pixels[0] = kGreen;   // (0, 0)
  pixels[2] = kBlue;    // (2, 0)
  pixels[8] = kRed;     // (0, 2)
  pixels[10] = kWhite;  // (2, 2)
  const auto image = make_image(4, 4, pixels, false);
  ColumnTable columns;
  std::vector<std::uint8_t> out(6);
  convert_to_nv12(image.bytes.data(), 4, 4, image.row_bytes, false, 2, 2, columns, out.data());
  // Rows 0 and 2, columns 0 and 2; chroma from (0, 0): green U 54, V 34.
  EXPECT_THAT(out, ElementsAre(144, 41, 82, 235, 54, 34));
  // The same table must not serve a source of another width.
  const auto narrow = make_image(2, 2, {kWhite, kRed, kBlue, kGreen}, false);
  convert_to_nv12(narrow.bytes.data(), 2, 2, narrow.row_bytes, false, 2, 2, columns, out.data());
  EXPECT_THAT(out, ElementsAre(235, 82, 41, 144, 128, 128));
}

// The program's path: the presenting thread copies the sampled pixels, the recorder thread
// converts them. Every scaling path (exact halves, the column table, rows taken twice) gives the nearest
// source pixel, from padded source rows.
TEST(BugReportFrames, CopiedRowsConvertToTheNearestSourcePixels) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::vector<Rgb> pixels;
    std::int32_t video_width, video_height;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      // Rows 0 and 2, columns 0 and 2; chroma from (0, 0), green: U 54, V 34.
      {"halves", 4, 4,
       {kGreen, kBlack, kBlue, kBlack, kBlack, kBlack, kBlack, kBlack, kRed, kBlack, kWhite, kBlack, kBlack, kBlack,
        kBlack, kBlack},
       2, 2, {144, 41, 82, 235, 54, 34}},
      // Columns 0, 1, 3, 4 of 6; chroma from row 0, columns 0 (red: U 90, V 240) and 3 (blue: U 240,
      // V 110).
      {"table", 6, 2, {kRed, kGreen, kBlack, kBlue, kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kRed, kBlack}, 4, 2,
       {82, 144, 41, 235, 235, 16, 16, 82, 90, 240, 240, 110}},
      // One source row for both video rows; chroma from blue.
      {"taller", 2, 1, {kBlue, kWhite}, 2, 2, {41, 235, 41, 235, 240, 110}},
  };
  for (const Case& c : cases) {
    for (bool bgra : {false, true}) {
      const auto image = make_image(c.width, c.height, c.pixels, bgra, 12);
      std::vector<std::uint8_t> rows(3, 0x55);  // a reused buffer of another size
      ColumnTable sampled;
      copy_sampled_pixels(image.bytes.data(), c.width, c.height, image.row_bytes, c.video_width, c.video_height,
                          sampled, rows);
      ASSERT_EQ(static_cast<std::size_t>(c.video_width) * 4 * static_cast<std::size_t>(c.video_height), rows.size())
          << c.name;
      ColumnTable columns;
      std::vector<std::uint8_t> out(c.expected.size(), 0x55);
      convert_to_nv12(rows.data(), static_cast<std::uint32_t>(c.video_width), static_cast<std::uint32_t>(c.video_height),
                      c.video_width * 4, bgra, c.video_width, c.video_height, columns, out.data());
      EXPECT_THAT(out, ElementsAreArray(c.expected)) << c.name << (bgra ? " BGRA" : " RGBA");
    }
  }
}

// A picture the graphics device converted comes with its rows padded to whole words or not: the
// frame holds the luma rows, then the chroma rows, without the padding.
TEST(BugReportFrames, Nv12RowsFromTheDeviceLoseTheirPadding) {
  struct Case {
    std::int32_t width, height, row_bytes;
  } cases[] = {{4, 2, 4}, {6, 4, 8}, {2, 2, 256}};
  for (const Case& c : cases) {
    const std::int32_t rows = c.height * 3 / 2;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(c.row_bytes) * rows, 0xEE);
    std::vector<std::uint8_t> expected;
    for (std::int32_t i = 0; i < rows; ++i)
      for (std::int32_t j = 0; j < c.width; ++j) {
        const auto value = static_cast<std::uint8_t>(i * 16 + j);
        padded[static_cast<std::size_t>(i) * c.row_bytes + j] = value;
        expected.push_back(value);
      }
    std::vector<std::uint8_t> out(3, 0x55);  // a reused buffer of another size
    copy_nv12_rows(padded.data(), c.width, c.height, c.row_bytes, out);
    EXPECT_THAT(out, ElementsAreArray(expected)) << c.width << " x " << c.height << ", rows " << c.row_bytes;
  }
}

// Frames as wide as the program's: the vector rows (blocks of 32 pixels, and the tails after
// them) give the formulas' bytes on every scaling path, from padded rows whose fourth byte varies.
TEST(BugReportFrames, WideFramesConvertByteExactOnEveryScalingPath) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::int32_t video_width, video_height;
  } cases[] = {
      {"same width", 640, 8, 640, 8},
      {"same width with tails", 202, 6, 202, 6},
      {"halves", 1280, 16, 640, 8},
      {"halves with tails", 420, 10, 210, 6},
      {"table", 1000, 12, 646, 10},
      {"table, wider video", 300, 4, 642, 4},
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (const Case& c : cases) {
    std::vector<Rgb> pixels(static_cast<std::size_t>(c.width) * c.height);
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      // Mostly random, with the extremes every channel can take.
      if (k % 7 == 0) pixels[k] = k % 2 == 0 ? kWhite : kBlack;
      else if (k % 11 == 0) pixels[k] = k % 3 == 0 ? kRed : (k % 3 == 1 ? kGreen : kBlue);
      else pixels[k] = Rgb{next(), next(), next()};
    }
    for (bool bgra : {false, true}) {
      auto image = make_image(c.width, c.height, pixels, bgra, 16);
      for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x)
          image.bytes[static_cast<std::size_t>(y) * image.row_bytes + x * 4 + 3] = next();
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.video_width) * c.video_height * 3 / 2);
      std::uint8_t* chroma = expected.data() + static_cast<std::size_t>(c.video_width) * c.video_height;
      for (std::int32_t i = 0; i < c.video_height; ++i) {
        for (std::int32_t j = 0; j < c.video_width; ++j) {
          const std::uint32_t sy = c.height * static_cast<std::uint32_t>(i) / static_cast<std::uint32_t>(c.video_height);
          const std::uint32_t sx = static_cast<std::uint32_t>(j) * c.width / static_cast<std::uint32_t>(c.video_width);
          const Rgb& p = pixels[static_cast<std::size_t>(sy) * c.width + sx];
          const int r = p[0], g = p[1], b = p[2];
          expected[static_cast<std::size_t>(i) * c.video_width + j] =
              static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
          if (i % 2 == 0 && j % 2 == 0) {
            std::uint8_t* uv = chroma + static_cast<std::size_t>(i / 2) * c.video_width + j;
            uv[0] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            uv[1] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
          }
        }
      }
      const auto first_wrong = [&expected](const std::vector<std::uint8_t>& out) {
        std::size_t at = 0;
        while (at < out.size() && out[at] == expected[at]) ++at;
        return at;
      };
      // Straight from the frame, and the program's way: the sampled pixels, then those converted.
      ColumnTable columns;
      std::vector<std::uint8_t> out(expected.size(), 0x55);
      convert_to_nv12(image.bytes.data(), c.width, c.height, image.row_bytes, bgra, c.video_width, c.video_height,
                      columns, out.data());
      EXPECT_EQ(out.size(), first_wrong(out)) << c.name << (bgra ? " BGRA" : " RGBA") << ": first wrong byte";
      ColumnTable sampled_columns;
      std::vector<std::uint8_t> sampled;
      copy_sampled_pixels(image.bytes.data(), c.width, c.height, image.row_bytes, c.video_width, c.video_height,
                          sampled_columns, sampled);
      std::fill(out.begin(), out.end(), 0x55);
      convert_to_nv12(sampled.data(), static_cast<std::uint32_t>(c.video_width),
                      static_cast<std::uint32_t>(c.video_height), c.video_width * 4, bgra, c.video_width,
                      c.video_height, columns, out.data());
      EXPECT_EQ(out.size(), first_wrong(out)) << c.name << (bgra ? " BGRA" : " RGBA") << ", sampled: first wrong byte";
    }
  }
}

TEST(BugReportFrames, VideoHeightFollowsTheFirstFrameWhenTheSettingIsZero) {
  struct Case {
    std::int32_t width, setting;
    std::uint32_t source_width, source_height;
    std::int32_t video_width, height;
  } cases[] = {
      {640, 0, 1280, 720, 640, 360},    // 16:9
      {640, 0, 800, 600, 640, 480},     // 4:3
      {640, 0, 1000, 333, 640, 212},    // 213.12, low bit cleared
      {160, 0, 10000, 1, 160, 2},       // at least 2
      {640, 480, 1280, 720, 640, 480},  // a set height stays
      {1920, 1080, 1280, 960, 1920, 1080},
      // Taller than the height setting's own largest value: cut to it, the width narrowed to the
      // source's shape (1920 wide of a 4:3 window would be 1440 high).
      {1920, 0, 1280, 960, 1440, 1080},
      {1920, 0, 1280, 1024, 1350, 1080},
      {640, 0, 640, 1082, 638, 1080},
      {640, 0, 640, 1080, 640, 1080},
      // Narrowed to an odd 345.6, which no encoder takes: the low bit cleared as well.
      {1920, 0, 640, 2000, 344, 1080},
      {160, 0, 640, 4000, 160, 1000},
      {1920, 0, 2000, 480, 1920, 460},
      // A window narrowed to a sliver at the first capture must not ask for a frame of
      // gigabytes: the smallest width.
      {640, 0, 1, 1000, 160, 1080},
      {1920, 0, 1, 4000000000u, 160, 1080},
  };
  for (const Case& c : cases) {
    const VideoSize size = video_size_for(c.width, c.setting, c.source_width, c.source_height);
    EXPECT_EQ(c.video_width, size.width) << c.source_width << "x" << c.source_height;
    EXPECT_EQ(c.height, size.height) << c.source_width << "x" << c.source_height;
  }
}

std::vector<std::int16_t> stereo(std::initializer_list<int> left) {
  std::vector<std::int16_t> out;
  for (int v : left) {
    out.push_back(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::int16_t>(-v));
  }
  return out;
}

TEST(BugReportAudio, TheRingKeepsTheLastSecondsPlusTwoAndARateChangeEmptiesIt) {
  AudioRing ring(5);  // 7 seconds: 7 frames at 1 Hz
  const auto first = stereo({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ring.write(first.data(), 10, 1, 111);
  AudioRing::Snapshot shot = ring.snapshot();
  EXPECT_EQ(1u, shot.rate);
  EXPECT_EQ(111, shot.last_write_time);
  EXPECT_EQ(stereo({4, 5, 6, 7, 8, 9, 10}), shot.samples);

  const auto second = stereo({20, 21});
  ring.write(second.data(), 2, 2, 222);
  shot = ring.snapshot();
  EXPECT_EQ(2u, shot.rate);
  EXPECT_EQ(stereo({20, 21}), shot.samples);

  ring.write(second.data(), 0, 0, 333);  // rate 0: ignored
  EXPECT_EQ(222, ring.snapshot().last_write_time);
}

// The thread checker defers signals and cannot end a process with a thread parked in a handler:
// this case is left to the other trees.
#if !defined(__SANITIZE_THREAD__)
// The audio output thread crashing inside the ring's copy (a bad buffer) keeps the ring's lock
// while its handler waits for the crash report: the report must not wait for that lock forever.
std::atomic<bool> g_parked{false};
void ParkCrashedThread(int) {
  g_parked.store(true);
  for (;;) ::pause();
}

TEST(BugReportAudio, AWriterThatCrashedInsideTheRingCostsTheReportItsAudioOnly) {
  // Lives on with the parked thread: never destroyed.
  AudioRing* ring = new AudioRing(5);
  const auto some = stereo({1, 2, 3});
  ring->write(some.data(), 3, 1, 10);
  const long page = ::sysconf(_SC_PAGESIZE);
  void* unreadable = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, unreadable);
  struct sigaction park {}, before {};
  park.sa_handler = ParkCrashedThread;
  park.sa_flags = SA_NODEFER;
  ASSERT_EQ(0, ::sigaction(SIGSEGV, &park, &before));
  g_parked = false;
  std::thread([ring, unreadable] { ring->write(static_cast<const std::int16_t*>(unreadable), 4, 1, 20); }).detach();
  while (!g_parked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::sigaction(SIGSEGV, &before, nullptr);

  // Run aside, so that a save that waits forever fails the test instead of hanging it.
  auto shot = std::make_shared<AudioRing::Snapshot>();
  auto rate = std::make_shared<std::uint32_t>(99);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([ring, shot, rate, done] {
    *rate = ring->rate();
    *shot = ring->snapshot();
    done->store(true);
  }).detach();
  for (int i = 0; i < 1000 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(done->load()) << "the save waits for the crashed writer's lock";
  EXPECT_EQ(1u, *rate);
  EXPECT_TRUE(shot->samples.empty());  // no audio rather than a torn copy
}
#endif

TEST(BugReportFrameQueue, HoldsAtMostThreeFramesDropsAndCountsTheRestAndReusesBuffers) {
  FrameQueue queue;
  for (int i = 0; i < 3; ++i) {
    auto frame = queue.acquire();
    ASSERT_NE(nullptr, frame);
    frame->time = i;
    queue.push(std::move(frame));
  }
  EXPECT_EQ(nullptr, queue.acquire());
  EXPECT_EQ(nullptr, queue.acquire());
  EXPECT_EQ(2u, queue.dropped());
  auto oldest = queue.pop();
  ASSERT_NE(nullptr, oldest);
  EXPECT_EQ(0, oldest->time);
  FrameBuffer* reused = oldest.get();
  queue.release(std::move(oldest));
  auto again = queue.acquire();
  EXPECT_EQ(reused, again.get());
  EXPECT_EQ(2u, queue.queued());
}

}  // namespace
