// Texture dumps and packs in the real program on the synthetic game disc, on lavapipe: a run with
// dumps on writes the maker logo's texture under its key; the test paints the dump one flat grey
// and puts it into a pack folder; the next run, given the pack, draws the logo in that grey.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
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

// Every dump in the folder is a whole one: its header's size and its length agree.
void expect_whole_dumps(const fs::path& folder) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    ++count;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 128u) << entry.path();
    const auto word = [&](size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24; };
    EXPECT_EQ(b.size(), 128u + uint64_t{word(12)} * word(16) * 4) << entry.path();
  }
  EXPECT_GT(count, 0u) << folder;
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Packs and dump folders that go wrong in every way a user's disk can: the game starts, gets past
// its logos and says what it made of the pack; a run killed while dumping leaves nothing the next
// dumping run does not make whole.
TEST(TexturePackRun, HostilePacksAndDumpFoldersLeaveTheGameRunning) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  const fs::path root(dir.path());
  const fs::path dumps = root / "cache" / "texture_dumps";
  const std::string packsLine = "[port] KVR_PORT_TEXTURE_PACKS: ";
  write_file(root / "pack_file", {1, 2, 3});

  // A pack "folder" that is a file, dumps on; killed as soon as the logo's dump is there.
  fs::path dump;
  {
    GameProcess game(dir, {"KVR_PORT_TEXTURE_DUMP=1", "KVR_PORT_TEXTURE_PACKS=" + (root / "pack_file").string()}, disc);
    ASSERT_TRUE(game.wait_until([&] { return !(dump = dump_of_size(dumps, fx::kLogoWidth, fx::kLogoHeight)).empty(); }))
        << game.both();
    EXPECT_NE(game.err().find(packsLine + "0 replacement texture(s) from " + (root / "pack_file").string()), std::string::npos)
        << game.both();
  }
  // The next dumping run rewrites what the killed one left.
  {
    GameProcess game(dir, {"KVR_PORT_TEXTURE_DUMP=1"}, disc);
    ASSERT_TRUE(game.wait_for("[port] THP open Entrance.thp")) << game.both();
  }
  expect_whole_dumps(dumps);
  std::ifstream in(dump, std::ios::binary);
  const std::vector<uint8_t> logo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(logo.size(), 128u + size_t{fx::kLogoWidth} * fx::kLogoHeight * 4);
  const std::string logoName = dump.filename().string();
  const std::string logoStem = logoName.substr(0, logoName.size() - 4);

  // A pack of garbage under the logo's key and thousands of other names.
  const fs::path pack = root / "pack";
  std::vector<uint8_t> lying = logo;
  put32(lying, 12, 0x4000);  // 16384 x 16384 in a file of the logo's size
  put32(lying, 16, 0x4000);
  write_file(pack / "a" / logoName, lying);
  write_file(pack / "b" / (logoStem + ".png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  write_file(pack / "b" / (logoStem + "_mip1.dds"), logo);  // a level of the wrong size
  write_file(pack / "b" / (logoStem + ".dds"), std::vector<uint8_t>(logo.begin(), logo.begin() + 4000));  // cut short
  write_file(pack / "c" / ("x" + logoName), logo);  // names that almost parse
  write_file(pack / "c" / (logoStem + ".dds.part"), logo);
  write_file(pack / "c" / "tex1_376x104_zz_6.dds", logo);
  fs::create_directories(pack / "c" / "tex1_8x8_0000000000000001_6.dds");  // a folder named like a texture
  fs::create_directory_symlink(pack, pack / "c" / "loop");
  write_file(pack / "c" / "plain", {0});
  fs::create_symlink("plain/x.dds", pack / "c" / "tex1_8x8_0000000000000002_6.dds");
  ASSERT_EQ(mkfifo((pack / "c" / "tex1_8x8_0000000000000003_6.dds").c_str(), 0644), 0);
  constexpr int kMany = 3000;
  for (int i = 0; i < kMany; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "many/%02d/tex1_16x16_%016x_6.dds", i % 50, 0x100000 + i);
    write_file(pack / name, {'D', 'D', 'S', ' ', uint8_t(i)});
  }
  {
    GameProcess game(dir, {"KVR_PORT_TEXTURE_PACKS=" + pack.string()}, disc);
    ASSERT_TRUE(game.wait_for("[port] THP open Entrance.thp")) << game.both();
    EXPECT_NE(game.err().find(packsLine + std::to_string(kMany + 1) + " replacement texture(s) from " + pack.string()),
              std::string::npos)
        << game.both();
    EXPECT_NE(game.text(GameProcess::Stream::kBoth).find("texture_replacement: failed to load texture " + (pack / "a" / logoName).string()),
              std::string::npos)
        << game.both();
  }

  // Dumps on with a dump folder that cannot be made: the pack is not scanned, the game runs.
  fs::remove_all(dumps);
  write_file(dumps, {0});
  {
    GameProcess game(dir, {"KVR_PORT_TEXTURE_DUMP=1", "KVR_PORT_TEXTURE_PACKS=" + pack.string()}, disc);
    ASSERT_TRUE(game.wait_for("[port] THP open Entrance.thp")) << game.both();
    EXPECT_NE(game.err().find(packsLine + "0 replacement texture(s) from " + pack.string()), std::string::npos) << game.both();
  }
}

}  // namespace
