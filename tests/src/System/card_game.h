// A card for run tests whose save file holds one game in file 0: the file select's list shows it
// and its file menu offers every item.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tools/fixtures/card/card_fixtures.h"
#include "tools/fixtures/save_file.h"

namespace card_game {

namespace cs = kvr::fixtures::card_save;
using platform::test::ScratchDir;

// The game of file 0: rows are the area groups 2 to 8 (row r: story bit 0x103A5 + group, coin
// record 0x20005 + group, shines 10 (group - 2) + 0..7, extras + 8, + 9, coin shine 100 + group - 2;
// groups 7 and 8 swap places).
struct Game {
  std::vector<int> shines;
  std::vector<int> bits;
  std::vector<std::pair<int, int>> values;  // int flag index of group 2, value
};

// The game-data block: version 4, save time, 8 spare bytes, save count, shine count, 66 spare
// bytes, then the 119 bytes of bit flags (group 1, bit i in byte i / 8 at i % 8), 393 spare bytes
// and the 21 int flags of group 2, all little-endian.
inline std::vector<std::uint8_t> game_data(const Game& g) {
  std::vector<std::uint8_t> d(1116, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) { cs::put_le32(d.data() + at, v); };
  put32(0, 4);
  put32(20, 1);
  d[24] = static_cast<std::uint8_t>(g.shines.size());
  const auto bit = [&](int i) { d[92 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8)); };
  for (int s : g.shines) bit(s);
  for (int b : g.bits) bit(b & 0xFFFF);
  for (const auto& [index, value] : g.values) put32(92 + 119 + 393 + 4 * static_cast<std::size_t>(index), static_cast<std::uint32_t>(value));
  return d;
}

// The card: the save file with an empty header (no stored options) and the game in file 0's first
// copy; every other block sealed empty.
inline void write_card(const ScratchDir& dir, const Game& g) {
  fixtures::card::FileSpec file;
  file.name = "super_ruvio_solvane";
  file.game = "RQVE";
  file.maker = "5X";
  file.iconAddress = 68;
  file.commentAddress = 4;
  file.data = cs::file({cs::block(0), cs::block(1, game_data(g)), cs::block(0), cs::block(0), cs::block(0), cs::block(0),
                        cs::block(0)});
  // The program's card is the save folder of slot A in its user folder.
  const std::string folder = dir / "user/USA/Card A";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(fixtures::card::write_bytes(folder + "/" + fixtures::card::kxi_file_name(file), fixtures::card::make_kxi(file)));
}

}  // namespace card_game
