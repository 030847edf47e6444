// The small synthetic disc that the start-up tests give the program, as an image or a folder.
#pragma once

#include <string>

#include "tools/fixtures/disc/disc_fixtures.h"

namespace startup_test {

// Three small files under "data" and "AudioRes".
inline fixtures::disc::DiscLayout small_disc_layout(const std::string& game_id) {
  fixtures::disc::DiscLayout layout;
  layout.game_id = game_id;
  layout.disc_size = 0x10000;
  layout.files = {{"data/stage.szs", fixtures::disc::Bytes(300, 0x61)},
                  {"data/params/hero.prm", fixtures::disc::Bytes{0, 0, 0, 1, 0x3F, 0x80, 0, 0}},
                  {"AudioRes/Banks/bank0.bin", fixtures::disc::Bytes(200, 0x7F)}};
  return layout;
}

// A plain image of the small disc; returns `path`.
inline std::string write_small_disc(const std::string& path, const std::string& game_id) {
  fixtures::disc::write_file(path, fixtures::disc::make_plain_disc(small_disc_layout(game_id)).bytes);
  return path;
}

// The small disc extracted: root/files and root/sys/boot.bin; returns root + "/files".
inline std::string write_small_folder(const std::string& root, const std::string& game_id) {
  const fixtures::disc::DiscLayout layout = small_disc_layout(game_id);
  fixtures::disc::write_extracted_folder(root, layout, fixtures::disc::make_plain_disc(layout));
  return root + "/files";
}

}  // namespace startup_test
