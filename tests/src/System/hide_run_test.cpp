// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad script
// and placed by debug calls, works the hiding objects' stage (tools/fixtures/game_disc/stage_hide.h):
// it jumps into the hanging hiding object from below, which breaks, then hip-drops onto the seam
// of the two wood boxes, which break together; the object and move traces show what each did, and
// window shots from the start show the boxes' colour where they stood, then not.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_hide.h"

namespace {

using namespace game_process;
using namespace game_process::camera;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// The disc kvr_mkgamedisc --hides writes.
std::string hide_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::hide_stage_file());
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string tp(float x, float y, float z, int at) {
  return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at);
}
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }

// Reads from the stage's first control: the player stands at the start for the first window shot;
// placed under the hiding object, it jumps; placed on the boxes' seam, it jumps and hip-drops; then
// it is put back at the start for the last shots.
constexpr int kStill = 600;
constexpr int kUnderHide = kStill + 30, kOnBoxes = kStill + 300, kBack = kStill + 600;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kHideObjAt.x, 50.0f, fx::kHideObjAt.z, kUnderHide) + "|" +
         tp(fx::kBoxSeam, fx::kBoxTop + 50.0f, fx::kBoxAt.z, kOnBoxes) + "|" + tp(0.0f, 50.0f, 0.0f, kBack);
}
std::string pad_script() {
  return window(kUnderHide + 60, kUnderHide + 66) + ":A," + window(kOnBoxes + 60, kOnBoxes + 63) + ":A," +
         window(kOnBoxes + 72, kOnBoxes + 75) + ":L";
}

std::string hex(const char* name) {
  std::string out;
  char byte[3];
  for (const char* c = name; *c != 0; ++c) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
    out += byte;
  }
  return out;
}
std::string objLine(const char* family, const char* what, float x, float y, float z, const char* name) {
  char line[200];
  std::snprintf(line, sizeof line, "[obj] mapobj-%s %s at %.0f %.0f %.0f name %s", family, what, x, y, z, hex(name).c_str());
  return line;
}

struct Move {
  unsigned status = 0;
  double x = 0, y = 0, z = 0, vy = 0;
  std::size_t at = 0;
};
std::vector<Move> read_moves(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    Move m;
    unsigned frame = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &frame, &m.status, &m.x, &m.y, &m.z) == 5) {
      m.at = at;
      moves.push_back(m);
    }
  }
  return moves;
}

constexpr int kShotStep = 120, kLastShot = 3600;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The boxes' middles, half their height up: in their colour while they stand, something else
// once they are gone.
void expect_boxes(const Picture& p, const View& view, bool standing) {
  const std::array<std::uint8_t, 4>& c = fx::kBoxColour;
  for (const fx::HidePoint& box : {fx::kBoxAt, fx::kOtherBoxAt}) {
    for (const double dx : {-0.4, 0.0, 0.4}) {
      const FramePoint f = project(view, box.x + dx * fx::kBoxHalf, fx::kBoxTop / 2.0, box.z);
      // In the frame: a point off it would show nothing either way.
      EXPECT_TRUE(f.column > 0.0 && f.column < 640.0 && f.row > 0.0 && f.row < 448.0)
          << "box point " << box.x + dx * fx::kBoxHalf << " off the frame: " << f.column << ", " << f.row;
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      if (standing) {
        EXPECT_TRUE(near(px, c[0], c[1], c[2], 12)) << "box at " << box.x + dx * fx::kBoxHalf << ", frame " << f.column
                                                    << ", " << f.row << ": " << int(px[0]) << "," << int(px[1]) << ","
                                                    << int(px[2]);
      } else {
        EXPECT_FALSE(near(px, c[0], c[1], c[2], 30)) << "where the box was at " << box.x + dx * fx::kBoxHalf
                                                     << ", frame " << f.column << ", " << f.row;
      }
    }
  }
}

void check_shot(GameProcess& game, const ScratchDir& dir, int shot, bool standing) {
  const int shown = wait_shot_state(game, shot);
  ASSERT_GE(shown, 0) << "no frame logged for shot " << shot;
  View view{};
  ASSERT_TRUE(view_at_shot(game.out(), shown, view)) << "no camera line before the frame " << shown;
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
  SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
  expect_boxes(p, view, standing);
}

constexpr unsigned kHipDrop = 0x8008A9;

// The object and move lines from the first line holding `from` on, for a failure's message.
std::string trace_from(const std::string& out, const std::string& from, std::size_t lines = 160) {
  std::size_t at = out.find(from);
  if (at == std::string::npos) return "(no \"" + from + "\")";
  std::istringstream in(out.substr(at));
  std::string kept;
  for (std::string line; lines > 0 && std::getline(in, line);) {
    // Moving lines only: a player standing still says nothing.
    const bool moving = line.find(" move st ") != std::string::npos && line.find(" vel 0 0 0 ") == std::string::npos;
    if (line.find("[obj]") == std::string::npos && !moving) continue;
    kept += line + "\n";
    --lines;
  }
  return kept;
}

TEST(HideRun, ThePlayerBreaksTheHidingObjectFromBelowAndBothBoxesWithOneHipDrop) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kHideArea), "KVR_PORT_TRACE=move,pos,obj",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_PADSCRIPT=" + pad_script(),
                    debug_calls()},
                   hide_disc(dir));

  // Before anything is touched: the boxes where the stage puts them, in their colour.
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  const int start = play_start(game.out());
  int first = kShotStep * 2;
  while (first < start + 240) first += kShotStep;
  ASSERT_LE(first, kLastShot) << "play began at " << start;
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(first) + ".bmp: saved", true)) << game.err();
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp ")) << "the first placing";
  check_shot(game, dir, first, true);

  const std::string hideBroken =
      objLine("hide", "broken", fx::kHideObjAt.x, fx::kHideObjLow, fx::kHideObjAt.z, fx::kHideObjName);
  const std::string boxBreaking = objLine("box", "breaking", fx::kBoxAt.x, 0.0f, fx::kBoxAt.z, fx::kBoxName);
  const std::string otherBreaking =
      objLine("box", "breaking", fx::kOtherBoxAt.x, 0.0f, fx::kOtherBoxAt.z, fx::kOtherBoxName);
  const std::string boxBroken = objLine("box", "broken", fx::kBoxAt.x, 0.0f, fx::kBoxAt.z, fx::kBoxName);
  const std::string otherBroken = objLine("box", "broken", fx::kOtherBoxAt.x, 0.0f, fx::kOtherBoxAt.z, fx::kOtherBoxName);
  ASSERT_TRUE(game.wait_for(hideBroken)) << trace_from(game.out(), "KVR_PORT_DEBUG_CALL: tp -400");
  ASSERT_TRUE(game.wait_for(boxBroken)) << trace_from(game.out(), "KVR_PORT_DEBUG_CALL: tp 500");
  ASSERT_TRUE(game.wait_for(otherBroken)) << trace_from(game.out(), "KVR_PORT_DEBUG_CALL: tp 500");

  // Back at the start, the first shot of a frame at least 60 frames after the player was put
  // there (the camera settled behind him): the boxes' colour is gone from where they stood.
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp 0 50 0")) << "the last placing";
  int last = -1;
  for (int shot = first + kShotStep; shot <= kLastShot && last < 0; shot += kShotStep) {
    const int shown = wait_shot_state(game, shot);
    if (shown < 0) continue;
    const std::string out = game.out();
    const std::size_t placed = out.find("[port] KVR_PORT_DEBUG_CALL: tp 0 50 0");
    const std::size_t settled = out.find("[trace] f" + std::to_string(shown - 60) + " ruvio pos ");
    if (placed != std::string::npos && settled != std::string::npos && settled > placed &&
        settled > out.find(otherBroken))
      last = shot;
  }
  ASSERT_GE(last, 0) << "no shot after the player was put back";
  check_shot(game, dir, last, false);

  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  const std::size_t hide = out.find(hideBroken), breaking = out.find(boxBreaking), other = out.find(otherBreaking);
  ASSERT_NE(breaking, std::string::npos);
  ASSERT_NE(other, std::string::npos);
  EXPECT_EQ(out.find(hideBroken, hide + 1), std::string::npos) << "the hiding object broke twice";
  EXPECT_EQ(out.find(boxBreaking, breaking + 1), std::string::npos) << "the box broke twice";
  EXPECT_EQ(out.find(otherBreaking, other + 1), std::string::npos) << "the second box broke twice";
  EXPECT_LT(hide, breaking);
  // One hip drop: the second box breaks in the same frame as the first (no move line between).
  const std::size_t between = out.find("[trace] f", std::min(breaking, other));
  EXPECT_GT(between, std::max(breaking, other)) << "the boxes broke in different frames";

  // The player rose into the hiding object from under it; it hip-dropped on the boxes' top at the
  // seam before they broke, and fell to the floor after.
  bool roseUnder = false, droppedOnBoxes = false, onFloorAfter = false;
  const std::vector<Move> moves = read_moves(out);
  for (std::size_t i = 1; i < moves.size(); ++i) {
    const Move& m = moves[i];
    if (m.at < hide && std::fabs(m.x - fx::kHideObjAt.x) < 60.0 && std::fabs(m.z - fx::kHideObjAt.z) < 60.0 &&
        m.y > moves[i - 1].y && m.y < fx::kHideObjLow)
      roseUnder = true;
    if (std::fabs(m.x - fx::kBoxSeam) > 60.0 || std::fabs(m.z - fx::kBoxAt.z) > 60.0) continue;
    if (m.at < breaking && m.status == kHipDrop && m.y >= fx::kBoxTop - 0.5) droppedOnBoxes = true;
    if (m.at > breaking && std::fabs(m.y) < 0.5) onFloorAfter = true;
  }
  EXPECT_TRUE(roseUnder);
  EXPECT_TRUE(droppedOnBoxes);
  EXPECT_TRUE(onFloorAfter) << "the player never reached the floor where the boxes stood";
}

}  // namespace
