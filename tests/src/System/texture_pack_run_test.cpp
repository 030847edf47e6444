// Texture dumps and packs in the real program on the synthetic game disc, on lavapipe: a run with
// dumps on writes the maker logo's texture under its key; the test paints the dump one flat grey
// and puts it into a pack folder; the next run, given the pack, draws the logo in that grey.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/System/game_process.h"

namespace {

using game_process::GameProcess;
using game_process::near;
using game_process::Picture;
using game_process::read_bmp;
using game_process::ScratchDir;
using game_process::write_disc;
namespace fs = std::filesystem;
namespace fx = kvr::fixtures;

constexpr uint8_t kGrey = 160;  // the pack's colour, every channel but alpha (255)
constexpr int kShotStep = 8;
constexpr int kLastShot = 400;

// The logo is drawn as its texture times (220, 0, 0): the pack's grey gives this red everywhere.
constexpr int kExpectedRed = (kGrey * 220 + 127) / 255;

// The picture's pixel at a point of the logo's 2D layout: 640 x 490 units, 5 above the 448-line
// frame, which fills the window.
const std::uint8_t* at_layout(const Picture& p, float x, float y) {
  const float frameY = (y + 5.0f) * 448.0f / 490.0f;
  return p.at(static_cast<int>(x * p.width / 640.0f), static_cast<int>(frameY * p.height / 448.0f));
}

// The logo's rectangle (133, 170)-(509, 274) in one red at the middle of each band of each half,
// black around it.
bool shows_flat_logo(const Picture& p, int red) {
  for (int band = 0; band < 4; ++band) {
    for (int half = 0; half < 2; ++half) {
      const float x = 133.0f + (509.0f - 133.0f) * (2 * band + 1) / 8.0f;
      const float y = 170.0f + (274.0f - 170.0f) * (2 * half + 1) / 4.0f;
      if (!near(at_layout(p, x, y), red, 0, 0, 3)) return false;
    }
  }
  return near(at_layout(p, 120.0f, 160.0f), 0, 0, 0, 2) && near(at_layout(p, 520.0f, 290.0f), 0, 0, 0, 2);
}

std::string shot_list() {
  std::string list;
  for (int frame = kShotStep; frame <= kLastShot; frame += kShotStep) list += (list.empty() ? "" : ",") + std::to_string(frame);
  return list;
}

// The dump of a texture of this size; empty while there is none.
fs::path dump_of_size(const fs::path& folder, uint32_t width, uint32_t height) {
  const std::string prefix = "tex1_" + std::to_string(width) + "x" + std::to_string(height) + "_";
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().starts_with(prefix)) return entry.path();
  }
  return {};
}

TEST(TexturePackRun, TheLogosDumpPaintedGreyIsDrawnGreyFromAPack) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  const fs::path dumps = fs::path(dir.path()) / "cache" / "texture_dumps";
  fs::path dump;
  {
    GameProcess game(dir, {"KVR_PORT_TEXTURE_DUMP=1"}, disc);
    ASSERT_TRUE(game.wait_until([&] { return !(dump = dump_of_size(dumps, fx::kLogoWidth, fx::kLogoHeight)).empty(); }))
        << "no dump of the " << fx::kLogoWidth << "x" << fx::kLogoHeight << " logo in " << dumps << "\n" << game.both();
    // Past the logos: the dump was written whole long before.
    ASSERT_TRUE(game.wait_for("[port] THP open Entrance.thp")) << game.both();
    EXPECT_NE(game.text(GameProcess::Stream::kBoth).find("texture_replacement: missing runtime key 376x104 tex="), std::string::npos) << game.both();
  }
  // An uncompressed dump: the 128-byte header, then the texels, four bytes each.
  std::ifstream in(dump, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 128u + size_t{fx::kLogoWidth} * fx::kLogoHeight * 4) << dump;
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DDS ");
  for (size_t i = 128; i < bytes.size(); i += 4) {
    bytes[i] = bytes[i + 1] = bytes[i + 2] = kGrey;
    bytes[i + 3] = 255;
  }
  const fs::path pack = fs::path(dir.path()) / "pack" / "logos";
  fs::create_directories(pack);
  std::ofstream(pack / dump.filename(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  GameProcess game(dir,
                   {"KVR_PORT_TEXTURE_PACKS=" + (fs::path(dir.path()) / "pack").string(), "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + shot_list()},
                   disc);
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  EXPECT_NE(game.err().find("[port] KVR_PORT_TEXTURE_PACKS: 1 replacement texture(s) from "), std::string::npos)
      << game.both();
  int flat = 0;
  for (int frame = kShotStep; frame <= kLastShot; frame += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(frame) + ".bmp"), p)) << frame;
    if (shows_flat_logo(p, kExpectedRed)) ++flat;
  }
  EXPECT_GE(flat, 2) << "no two shots show the logo in the pack's grey (red " << kExpectedRed << ")";
}

}  // namespace
