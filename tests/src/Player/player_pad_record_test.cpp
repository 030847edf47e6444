// The recorded-pad player over synthetic .pad files: the one swap in place, the frame walk with
// its newly pressed buttons, the stop at the frame count and where a stream's runs end, and the
// files it refuses (left as they were).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Player/PadRecordPlayer.h"
#include "tools/fixtures/game_disc/pad_record.h"

namespace {

namespace fx = kvr::fixtures;

// Copies through memcpy, so the offset needs no alignment. The four bytes are read in the host's
// own order, which is why a little-endian host sees a header word correctly only after init has
// swapped it. The caller keeps at + 4 within the file.
std::uint32_t hostWordAt(const std::vector<std::uint8_t>& file, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, file.data() + at, sizeof v);
  return v;
}

// Plays up to `limit` frames; the frames produced.
std::vector<TPadRecordFrame> play(TPadRecordPlayer& player, std::size_t limit = 1000) {
  std::vector<TPadRecordFrame> out;
  // Started here because init and rewind both leave the player stopped, and a stopped player gives
  // no frame. The limit keeps a player that never stops from looping forever.
  player.mState = TPadRecordPlayer::kPlaying;
  TPadRecordFrame f;
  while (out.size() < limit && player.nextFrame(&f) == 1) out.push_back(f);
  return out;
}

// Capture covers init alone, so the text returned is what binding printed. The bind result goes
// out through the pointer.
std::string capturedReport(TPadRecordPlayer& player, std::vector<std::uint8_t>& file, bool* bound) {
  testing::internal::CaptureStdout();
  *bound = player.init(file.data(), static_cast<std::uint32_t>(file.size()), "/scene/map/map/pad/test.pad");
  return testing::internal::GetCapturedStdout();
}

TEST(PadRecord, FiveStreamsAreSwappedOnceAndPlayedBackFrameByFrame) {
  // Each stream changes on frames of its own, so that every run boundary is somewhere else.
  const std::vector<fx::PadFrameValues> frames = {
      {0x11223344, 0xA1B2, 0x0100, 0x10, 0xF0}, {0x11223344, 0xA1B2, 0x0100, 0x11, 0xF0},
      {0x55667788, 0xA1B2, 0x0300, 0x11, 0xF0}, {0x55667788, 0x0C0D, 0x0300, 0x12, 0xF1},
      {0x55667788, 0x0C0D, 0x0000, 0x12, 0xF1}, {0x99AABBCC, 0x0C0D, 0x0000, 0x13, 0xF2}};
  std::vector<std::uint8_t> file = fx::pad_record_file(fx::pad_record_from_frames(frames));
  // Checked before any init: 64 is stored as the bytes 0, 0, 0, 64, so its first byte is 0 and its
  // last is 64.
  ASSERT_EQ(file[20], 0u);
  ASSERT_EQ(file[23], 64u) << "on the disc the word at 20 is 64 high byte first";
  TPadRecordPlayer player;
  ASSERT_TRUE(player.init(file.data(), static_cast<std::uint32_t>(file.size()), "test.pad"));
  EXPECT_EQ(hostWordAt(file, 20), 64u) << "the word at 20 reads 64 once swapped";
  EXPECT_EQ(hostWordAt(file, 16), 6u);
  EXPECT_EQ(player.mFrameCount, 6u);
  EXPECT_EQ(player.mState, TPadRecordPlayer::kStopped) << "binding leaves the player stopped";
  // A second binding (a second copy, or the same one again) leaves the file as it is.
  const std::vector<std::uint8_t> swapped = file;
  // Bound over the same bytes the first player has already swapped. Swapping again would turn 64
  // back into 0x40000000, and the comparison with the copy taken after the first init would fail.
  TPadRecordPlayer second;
  ASSERT_TRUE(second.init(file.data(), static_cast<std::uint32_t>(file.size()), "test.pad"));
  EXPECT_EQ(file, swapped);

  // Newly pressed, by hand: 0x100 on frame 0, 0x200 on frame 2, nothing after.
  const std::uint16_t pressed[] = {0x0100, 0, 0x0200, 0, 0, 0};
  // The second player starts after the first has run to its end, so each must keep its own place
  // over the shared file.
  for (TPadRecordPlayer* p : {&player, &second}) {
    const std::vector<TPadRecordFrame> got = play(*p);
    // An assertion, because the loop below indexes got by the number of source frames.
    ASSERT_EQ(got.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(got[i].mStream0, frames[i][0]);
      EXPECT_EQ(got[i].mStream1, frames[i][1]);
      EXPECT_EQ(got[i].mHeld, frames[i][2]);
      // A press is a bit held now but not in the frame before. Frame 2 goes from 0x0100 to 0x0300
      // and so presses 0x0200; frame 4 drops to 0 and a release presses nothing.
      EXPECT_EQ(got[i].mPressed, pressed[i]);
      EXPECT_EQ(got[i].mStream3, frames[i][3]);
      EXPECT_EQ(got[i].mStream4, frames[i][4]);
    }
  }
}

// The frame before the first counts as nothing held, so buttons down in frame 0 are pressed there.
// Going from 0x0400 to 0x0C00 presses only 0x0800.
TEST(PadRecord, HeldButtonsArePressedOnlyInTheirFirstFrame) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> held;
    std::vector<std::uint16_t> pressed;
  };
  const Case cases[] = {
      {"held over four frames", {0x0100, 0x0100, 0x0100, 0x0100}, {0x0100, 0, 0, 0}},
      {"a second button joins", {0x0100, 0x0110, 0x0110, 0x0010}, {0x0100, 0x0010, 0, 0}},
      {"released and pressed again", {0x0001, 0x0000, 0x0001, 0x0001}, {0x0001, 0, 0x0001, 0}},
      {"one button swapped for another", {0x0800, 0x0400, 0x0C00, 0x0000}, {0x0800, 0x0400, 0x0800, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fx::PadFrameValues> frames;
    // The other four streams stay 0 throughout, so the held stream is the only one that changes
    // value.
    for (const std::uint16_t h : c.held) frames.push_back({0, 0, h, 0, 0});
    std::vector<std::uint8_t> file = fx::pad_record_file(fx::pad_record_from_frames(frames));
    TPadRecordPlayer player;
    ASSERT_TRUE(player.init(file.data(), static_cast<std::uint32_t>(file.size()), "test.pad"));
    const std::vector<TPadRecordFrame> got = play(player);
    ASSERT_EQ(got.size(), c.held.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].mHeld, c.held[i]) << "frame " << i;
      EXPECT_EQ(got[i].mPressed, c.pressed[i]) << "frame " << i;
    }
  }
}

TEST(PadRecord, PlaybackStopsAtTheFrameCountAndWhereAStreamRunsOut) {
  const std::vector<fx::PadFrameValues> frames = {
      {1, 2, 0x10, 3, 4}, {1, 2, 0x10, 3, 4}, {5, 6, 0x00, 7, 8}, {5, 6, 0x10, 7, 8}};
  struct Case {
    const char* what;
    std::uint32_t frameCount;  // as stored in the file
    std::size_t frames;        // frames played before the stop
  };
  const Case cases[] = {
      {"frame count 0: nothing, not even the first frame", 0, 0},
      {"the frame count ends the runs early", 3, 3},
      {"the runs end the frame count: the stream runs out", 9, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::PadRecord record = fx::pad_record_from_frames(frames);
    // Changed after the runs are built, so they still cover four frames. A count of 3 stops
    // playback inside them, while a count of 9 lets them run out after frame 4.
    record.frameCount = c.frameCount;
    std::vector<std::uint8_t> file = fx::pad_record_file(record);
    const std::vector<std::uint8_t> disc = file;
    TPadRecordPlayer player;
    ASSERT_TRUE(player.init(file.data(), static_cast<std::uint32_t>(file.size()), "test.pad"));
    // With no frames to play, init still succeeds and swaps the 64-byte header, but leaves the
    // tables behind it in disc order.
    if (c.frameCount == 0) {
      EXPECT_TRUE(std::equal(file.begin() + 64, file.end(), disc.begin() + 64)) << "swapped beyond its header";
      EXPECT_EQ(hostWordAt(file, 20), 64u);
    }
    const std::vector<TPadRecordFrame> got = play(player);
    EXPECT_EQ(got.size(), c.frames);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].mStream0, frames[i][0]) << "frame " << i;
    // play set kPlaying, so the stop comes from nextFrame itself, on the call that found no frame.
    EXPECT_EQ(player.mState, TPadRecordPlayer::kStopped);
    // Stopped, it stays stopped and writes nothing; started again without a rewind it still has no
    // frame to give.
    TPadRecordFrame untouched;
    // A marker no frame carries, as stream 0 holds only 1 and 5 here; any write to the frame would
    // show.
    untouched.mStream0 = 0xDEAD;
    EXPECT_EQ(player.nextFrame(&untouched), 0);
    player.mState = TPadRecordPlayer::kPlaying;
    EXPECT_EQ(player.nextFrame(&untouched), 0);
    EXPECT_EQ(player.mState, TPadRecordPlayer::kStopped);
    EXPECT_EQ(untouched.mStream0, 0xDEADu);
    // A rewind plays the same frames again.
    player.rewind();
    EXPECT_EQ(player.mState, TPadRecordPlayer::kStopped);
    // Rewinding restores the position but not the playing state, so the frame is withheld until
    // play sets kPlaying.
    EXPECT_EQ(player.nextFrame(&untouched), 0) << "a rewound player waits for its start";
    EXPECT_EQ(play(player).size(), c.frames);
  }
}

TEST(PadRecord, FilesThatDoNotFitAreRefusedAndLeftAsTheyWere) {
  const std::vector<fx::PadFrameValues> frames = {{1, 2, 0x10, 3, 4}, {5, 6, 0x20, 7, 8}, {9, 10, 0x30, 11, 12}};
  // Built once and never bound, so it stays in disc order; each case damages its own copy.
  const std::vector<std::uint8_t> good = fx::pad_record_file(fx::pad_record_from_frames(frames));
  const auto at = [&](std::uint32_t stream, bool value) { return fx::pad_table_offset(good, stream, value); };
  const auto length = static_cast<std::uint32_t>(good.size());
  struct Case {
    const char* what;
    std::uint32_t word;  // header word to change (0: cut the file to 63 bytes)
    std::uint32_t value;
    const char* says;
  };
  // Stream s keeps its run table offset in word 20 + 8s and its value table offset in word 24 +
  // 8s, so word 36 is stream 2's runs and word 56 stream 4's values. Every stream changes in all
  // three frames, giving three values each: at length - 2, three one-byte values overrun the file
  // by one byte.
  const Case cases[] = {
      {"shorter than the header", 0, 0, "63 bytes, shorter than the 64-byte header"},
      {"stream 0's runs past the header", 20, 68, "stream 0's run table starts at 68, not at 64"},
      {"a table inside the header", 36, 32, "stream 2's run table starts at 32"},
      {"a table past the file's end", 48, length + 4, "stream 3's value table starts at"},
      {"a value table running past the end", 56, length - 2, "stream 4's 3 values of 1 bytes"},
      {"two run tables on the same bytes", 28, 64, "overlaps"},
      {"a value table over a run table", 24, 64, "overlaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> file = good;
    if (c.word == 0) {
      file.resize(63);
    } else {
      fx::pad_poke32(file, c.word, c.value);
    }
    // Taken after the damage, so the later comparison shows what init did and not what the case
    // changed.
    const std::vector<std::uint8_t> before = file;
    TPadRecordPlayer player;
    // Starts true so that the check below passes only if init really returned false.
    bool bound = true;
    const std::string report = capturedReport(player, file, &bound);
    EXPECT_FALSE(bound);
    EXPECT_EQ(file, before) << "a refused file is not swapped";
    EXPECT_NE(report.find("/scene/map/map/pad/test.pad: "), std::string::npos) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
    // play forces kPlaying even on this refused player, so nextFrame itself has to cope with
    // having no file bound.
    EXPECT_EQ(play(player).size(), 0u) << "an unbound player plays nothing";
  }
  // The offsets the cases rely on.
  EXPECT_EQ(at(0, false), 64u);
  EXPECT_GT(at(4, true), at(4, false));
}

}  // namespace
