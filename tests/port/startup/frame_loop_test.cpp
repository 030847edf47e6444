// The frame loop: fast forward, presenting or keeping the graphics frame, the exit of a game that
// shows nothing, test shots and display dumps, played against a recording host; its switches and
// the window screenshot's BMP.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/malloc_scope.h"
#include "port/frame_loop.h"
#include "port/later_subsystems.h"
#include "port/settings.h"
#include "port/retrace.h"
#include "port/window_shot.h"

namespace {

TEST(FrameLoopSwitches, ShotListEndsAtItsFirstWord) {
  const struct {
    const char* list;
    std::uint32_t n;
    bool in;
  } cases[] = {{"10,20,word,30", 10, true}, {"10,20,word,30", 20, true}, {"10,20,word,30", 30, false},
               {"10,20,word,30", 11, false}, {"", 0, false},             {"5", 5, true}};
  for (const auto& c : cases) EXPECT_EQ(c.in, port::in_shot_list(c.list, c.n)) << c.list << " at " << c.n;
}

TEST(FrameLoopSwitches, DisplayDumpsCountFromTheirFrameOrFromPlay) {
  const struct {
    const char* text;
    std::uint32_t n;
    std::uint32_t play_began;
    std::int32_t count;
  } cases[] = {
      {"+5:3", 105, 100, 3},  {"+5:3", 104, 100, -1}, {"+5:3", 5, 0, -1},  {"+5:3", 5, 0, -1},
      {"+5", 105, 100, 10},   {"12", 12, 0, 10},      {"12", 12, 40, 10}, {"7:2", 7, 0, 2},
      {"7:2", 8, 0, -1},      {"word", 0, 0, -1},     {"+word", 100, 100, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.count, port::display_dump_count(c.text, c.n, c.play_began))
        << c.text << " at frame " << c.n << ", play began at " << c.play_began;
  }
}

// What the game does in a frame: '-' nothing, 'c' copies its picture to the display, 'C' copies
// it and hands the frame over (VICommitSettings), 'H' only hands it over.
class RecordingHost final : public port::FrameLoopHost {
 public:
  int speed = 1;
  std::uint32_t play_began = 0;
  bool quit = false;
  bool begun = true;
  bool game_copied = false;
  bool logic_copied = false;
  bool handed_over = false;
  bool kept_slot = false;    // the logic frame's picture waits for a display slot, which presents it
  bool due_display = false;  // a display frame is due and presented in place of this frame's
  bool display_in_wait = false;  // the retrace wait presents a display frame between logic frames

  std::string waits;     // per game frame: 'W' waited for a retrace, 'F' fast forward
  std::string presents;  // per game frame: 'P' presented, '-' kept drawing into the same frame
  std::vector<std::string> files;
  std::uint32_t exited_after = 0;

  void game_does(char what) {
    if (what == 'c' || what == 'C') game_copied = logic_copied = true;
    if (what == 'C' || what == 'H') handed_over = true;
  }

  void pause_while_unfocused() override {}
  int speed_factor() override { return speed; }
  void count_fast_forward_retrace() override {
    waits += 'F';
    port::retrace_detail::add_fast_forward_retrace();
  }
  void wait_for_retrace() override {
    waits += 'W';
    if (display_in_wait && begun) shown("a display frame");
  }
  void note_game_frame_start() override {}
  std::uint32_t next_frame_number() override { return ++frame; }
  std::uint32_t play_began_frame() override { return play_began; }
  std::uint32_t take_screenshot_request() override { return 0; }
  bool frame_begun() override { return begun; }
  bool game_copied_a_frame() override { return game_copied; }
  bool logic_frame_copied() override { return logic_copied; }
  void clear_logic_frame_copied() override { logic_copied = false; }
  bool take_frame_handed_over() override { return std::exchange(handed_over, false); }
  bool interpolation_active() override { return false; }
  bool present_due_display_frame() override {
    if (due_display) shown("a display frame");
    return due_display;
  }
  bool present_kept_logic_slot() override {
    if (kept_slot) shown("the logic picture in its slot"), logic_copied = false;
    return kept_slot;
  }
  bool quit_queued() override { return quit; }
  void exit_window_closed(std::uint32_t frames) override { exited_after = frames; }
  void begin_present() override {}
  bool save_frame_buffer(const std::string& file) override { return note("frame buffer " + in_scope(file)); }
  bool save_presented_picture(const std::string& file) override { return note("presented " + in_scope(file)); }
  // As the graphics layer does: a capture asked for is of the next picture presented, whatever it is.
  void request_window_screenshot(const std::string& file, std::uint32_t copied_in) override {
    asked.push_back(in_scope(file) + ", copied in " + std::to_string(copied_in));
  }
  void dump_display_frame(const std::string& file) override { note("dump " + in_scope(file)); }
  void end_present() override {
    shown("the logic picture");
    presents += 'P';
    begun = false;
  }
  void begin_next_frame() override { begun = true; }
  void frame_hook(bool presented) override {
    if (!presented) presents += '-';
  }

 private:
  // The game thread's current heap may be a stage's solid heap, which cannot free: the loop names
  // its files in the host's heap.
  static std::string in_scope(const std::string& file) {
    return platform::malloc_scope_depth() > 0 ? file : file + " (in the current engine heap)";
  }
  bool note(const std::string& what) {
    files.push_back(what + " at " + std::to_string(frame));
    return true;
  }
  void shown(const std::string& picture) {
    for (const std::string& shot : asked) note("window " + shot + ": " + picture);
    asked.clear();
  }
  std::vector<std::string> asked;
  std::uint32_t frame = 0;
};

// Plays the game's frames, one character each.
void play(port::FrameLoop& loop, RecordingHost& host, const std::string& frames) {
  for (const char what : frames) {
    host.game_does(what);
    loop.game_frame();
  }
}

TEST(FrameLoop, FastForwardWaitsForEveryNthRetraceAndCountsTheOthers) {
  const struct {
    int speed;
    const char* waits;
  } cases[] = {{1, "WWWWWWWW"}, {2, "FWFWFWFW"}, {4, "FFFWFFFW"}};
  for (const auto& c : cases) {
    RecordingHost host;
    host.speed = c.speed;
    port::FrameLoop loop(host, {});
    const std::uint32_t before = VIRetraceCount();
    play(loop, host, "CCCCCCCC");
    EXPECT_EQ(c.waits, host.waits) << "speed " << c.speed;
    // A retrace that fast forward does not wait for still counts.
    const auto counted = static_cast<std::uint32_t>(std::count(host.waits.begin(), host.waits.end(), 'F'));
    EXPECT_EQ(before + counted, VIRetraceCount()) << "speed " << c.speed;
    EXPECT_EQ("PPPPPPPP", host.presents) << "fast forward presents every frame";
  }
}

TEST(FrameLoop, AFrameWhosePictureWasNotCopiedKeepsTheGraphicsFrame) {
  const struct {
    const char* game;
    port::FrameLoopSwitches switches;
    const char* presents;
  } cases[] = {
      // Until the game first copies a picture every frame is presented.
      {"--C--CC-", {}, "PPP--PP-"},
      // Copied but not handed over: shown only when the copy is presented early, or always.
      {"CcC", {}, "P-P"},
      {"CcC", {.present_early = true}, "PPP"},
      {"C--c", {.present_all = true}, "PPPP"},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    port::FrameLoop loop(host, c.switches);
    std::string begun_after;
    for (const char what : std::string(c.game)) {
      host.game_does(what);
      loop.game_frame();
      begun_after += host.begun ? 'b' : '.';
    }
    EXPECT_EQ(c.presents, host.presents) << c.game;
    // Presented or not, the next frame draws into a begun graphics frame.
    EXPECT_EQ(std::string(begun_after.size(), 'b'), begun_after) << c.game;
  }
}

TEST(FrameLoop, ClosingTheWindowEndsAGameThatShowsNothingAfterSixtyFrames) {
  const struct {
    std::string game;
    bool quit;
    std::uint32_t exited_after;
  } cases[] = {
      {"C" + std::string(60, '-'), true, 0},
      {"C" + std::string(61, '-'), true, 61},
      {"C" + std::string(40, '-') + "C" + std::string(60, '-'), true, 0},  // a picture starts the count again
      {"C" + std::string(100, '-'), false, 0},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.quit = c.quit;
    port::FrameLoop loop(host, {});
    play(loop, host, c.game);
    EXPECT_EQ(c.exited_after, host.exited_after) << c.game.size() << " frames, quit " << c.quit;
  }
}

TEST(FrameLoop, ShotsAndDisplayDumpsAtTheirFrames) {
  const struct {
    port::FrameLoopSwitches switches;
    std::uint32_t play_begins_at;
    std::vector<std::string> files;
  } cases[] = {
      {{.shots = "10,20,word,30"}, 0, {"frame buffer shot_10.bmp at 10", "frame buffer shot_20.bmp at 20"}},
      {{.shots = "10,20,word,30", .window_shot = true},
       0,
       {"window shot_10.bmp, copied in 9: the logic picture at 10", "window shot_20.bmp, copied in 19: the logic picture at 20"}},
      {{.shots = "3", .present_shot = true}, 0, {"frame buffer shot_3.bmp at 3", "presented present_3.bmp at 3"}},
      // Counted from the frame at which play began; nothing while it has not.
      {{.display_dumps = "+5:3"}, 0, {}},
      {{.display_dumps = "+5:3"},
       4,
       {"dump disp_000_L.bmp at 9", "dump disp_001_L.bmp at 10", "dump disp_002_L.bmp at 11"}},
      {{.display_dumps = "2:2"}, 0, {"dump disp_000_L.bmp at 2", "dump disp_001_L.bmp at 3"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    port::FrameLoop loop(host, c.switches);
    for (std::uint32_t n = 1; n <= 40; ++n) {
      if (n == c.play_begins_at) host.play_began = n;
      play(loop, host, "C");
    }
    EXPECT_EQ(c.files, host.files) << (c.switches.shots ? c.switches.shots : c.switches.display_dumps);
  }
}

// A window shot shows the next logic picture presented, and says in which frame the game copied
// it: never a display frame presented before it, never the picture after it. Two waits may come
// between a copy and its present ('c', then 'H'), and a picture may be presented by a display slot.
TEST(FrameLoop, AWindowShotShowsTheNextLogicPictureAndTheFrameThatCopiedIt) {
  const struct {
    const char* name;
    const char* frames;
    bool kept_slot, due_display, display_in_wait;
    std::vector<std::string> files;
  } cases[] = {
      {"every wait presents", "CCCC", false, false, false,
       {"window shot_2.bmp, copied in 1: the logic picture at 2", "window shot_3.bmp, copied in 2: the logic picture at 3"}},
      {"a second wait before the hand-over", "cHcH", false, false, false,
       {"window shot_2.bmp, copied in 1: the logic picture at 3", "window shot_3.bmp, copied in 1: the logic picture at 3"}},
      {"a kept display slot presents it", "CCCC", true, false, false,
       {"window shot_2.bmp, copied in 1: the logic picture in its slot at 2",
        "window shot_3.bmp, copied in 2: the logic picture in its slot at 3"}},
      {"display frames between logic frames", "cHcH", false, true, true,
       {"window shot_2.bmp, copied in 1: the logic picture at 3", "window shot_3.bmp, copied in 1: the logic picture at 3"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    port::FrameLoop loop(host, {.shots = "2,3", .window_shot = true});
    play(loop, host, "C");
    host.kept_slot = c.kept_slot;
    host.due_display = c.due_display;
    host.display_in_wait = c.display_in_wait;
    play(loop, host, c.frames);
    std::vector<std::string> shots;
    for (const std::string& file : host.files)
      if (file.rfind("window ", 0) == 0) shots.push_back(file);
    EXPECT_EQ(c.files, shots) << c.name;
  }
}

TEST(FastForward, SpeedComesFromItsSettingsWhileItsKeyIsHeld) {
  const struct {
    bool on;
    std::int32_t speed;
    bool menu_open;
    bool held;
    int factor;
  } cases[] = {{false, 4, false, true, 1}, {true, 2, false, true, 2}, {true, 3, false, true, 2},
               {true, 4, false, true, 4}, {true, 4, true, true, 1},   {true, 4, false, false, 1}};
  for (const auto& c : cases) {
    port::Settings settings = port::settings_record;
    settings.fast_forward = c.on;
    settings.fast_forward_speed = c.speed;
    EXPECT_EQ(c.factor, port::qol::fast_forward_factor(settings, c.menu_open, c.held))
        << "on " << c.on << ", speed " << c.speed << ", menu " << c.menu_open << ", held " << c.held;
  }
  for (const int outside : {0, -1, 512}) EXPECT_FALSE(port::qol::key_down(outside)) << outside;
}

TEST(WindowShot, BmpIsBottomUpBgrWithPaddedRows) {
  // 2 x 2 pixels, rows 12 bytes apart: top red, green; bottom blue, white (as RGBA).
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                               0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  std::string bmp;
  ASSERT_TRUE(port::bmp_from_pixels(rgba, 2, 2, 12, 0x12, bmp));
  ASSERT_EQ(54u + 2 * 8, bmp.size());
  EXPECT_EQ("BM", bmp.substr(0, 2));
  const std::string pixels = bmp.substr(54);
  // Bottom row first, blue then white, two bytes of padding; then red, green.
  EXPECT_EQ(std::string("\xff\x00\x00\xff\xff\xff\x00\x00\x00\x00\xff\x00\xff\x00\x00\x00", 16), pixels);
  // BGRA holds the same picture with red and blue swapped in memory.
  const std::uint8_t bgra[] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                               255, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  std::string same;
  ASSERT_TRUE(port::bmp_from_pixels(bgra, 2, 2, 12, 0x17, same));
  EXPECT_EQ(bmp, same);
  EXPECT_FALSE(port::bmp_from_pixels(rgba, 2, 2, 12, 0x1A, same)) << "10-bit pixels are not written as 8-bit";
  EXPECT_TRUE(same.empty());
  EXPECT_FALSE(port::bmp_from_pixels(rgba, 4, 2, 12, 0x12, same)) << "rows shorter than the width";
}

}  // namespace
