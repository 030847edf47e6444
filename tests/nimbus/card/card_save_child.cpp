// A save as the game makes it, in a process of its own so that a test can kill it part-way:
//   card_save_child CONFIG_FOLDER BACKEND GENERATION
// Writes the 8-block save "save" of game ABCE with data of the generation, then its comment address.
// Exit status: 0 saved, 2 to 4 the step that failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "tools/fixtures/card/card_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: card_save_child CONFIG_FOLDER BACKEND GENERATION\n", stderr);
    return 64;
  }
  nimbus::InitConfig config{};
  config.configPath = argv[1];
  config.logLevel = 2;
  nimbus::set_config(config);
  const int32_t generation = static_cast<int32_t>(std::strtol(argv[3], nullptr, 10));

  CARDSelectBackend(static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)));
  CARDInit("ABCE", "7Q");
  CARDFileHandle handle{};
  int32_t r = CARDOpenFileByName(0, "save", &handle);
  if (r == -4) r = CARDMakeFile(0, "save", 8 * 8192, &handle);
  if (r != 0) return 2;
  const fixtures::card::Bytes data = fixtures::card::pattern(8 * 8192, static_cast<uint32_t>(generation));
  if (CARDWriteFileData(&handle, data.data(), static_cast<int32_t>(data.size()), 0) != 0) return 3;
  CARDStatRecord status{};
  if (CARDQueryFileStatus(0, handle.fileNumber, &status) != 0) return 4;
  status.commentAddress = static_cast<uint32_t>(generation);
  if (CARDUpdateFileStatus(0, handle.fileNumber, &status) != 0) return 4;
  CARDCloseFileHandle(&handle);
  return 0;
}
