// kvr_discprobe: prints what the disc check sees in a disc image or an extracted disc folder: the
// opener's result code, the game ID and the disc identity text.
#include <cstdio>
#include <string>
#include <vector>

#include "port/disc/disc.h"
#include "port/disc/disc_search.h"
#include "port/disc/fst.h"
#include "platform/file.h"
#include "tools/common/cli.h"

namespace {

// Returns 0 for a folder that resolves to a files folder and 1 otherwise; main turns that into the
// exit status.
int probe_folder(const std::string& path) {
  std::string files;
  if (!port::disc::resolve_files_folder(path, files)) {
    std::printf("%s: a folder without data and AudioRes folders (not an extracted disc)\n", path.c_str());
    return 1;
  }
  std::string id;
  // The call's result is not looked at: without a header id stays empty, prints as (none), and
  // still goes into the identity text.
  port::disc::read_boot_header(files, id);
  std::printf("path: %s\nkind: extracted folder (files folder %s)\ngame id: %s\nidentity: %s\n", path.c_str(),
              files.c_str(), id.empty() ? "(none)" : id.c_str(), port::disc::folder_identity_text(id).c_str());
  return 0;
}

// The opener's result, ID and reason are printed before anything can return, so a refused image
// still shows why. The file table is read only from an image that opened.
int probe_image(const std::string& path) {
  port::disc::Source source;
  std::string id;
  std::string message;
  const int result = port::disc::open_image(path, source, id, message);
  std::printf("path: %s\nresult: %d\ngame id: %s\n", path.c_str(), result, id.empty() ? "(none)" : id.c_str());
  if (!message.empty()) std::printf("reason: %s\n", message.c_str());
  if (result != port::disc::kOpened) return result;
  std::vector<port::disc::FstEntry> fst;
  std::string reason;
  if (!port::disc::read_file_table(source, fst, reason)) {
    std::printf("file system table: damaged: %s\n", reason.c_str());
    // The opener's own result was already printed as success here, so this separate status is what
    // tells the caller that the table could not be read.
    return 5;
  }
  std::printf("disc size: 0x%llx\nentries: %zu\nidentity: %s\n", static_cast<unsigned long long>(source.disc_size()),
              fst.size(), port::disc::image_identity_text(id, port::disc::disc_fingerprint(source, fst), path).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_discprobe <disc image or extracted disc folder>...\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_discprobe", kUsage); code >= 0) return code;
  if (argc < 2) return kvr::tools::cliUsage(kUsage);
  int worst = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    // Whatever is_dir does not accept goes to the image opener, which then reports on the path.
    const int code = platform::is_dir(path) ? probe_folder(path) : probe_image(path);
    // The highest status wins and later paths are still probed: codes 0, 5 and 1 in turn exit with
    // 5.
    if (code > worst) worst = code;
    if (i + 1 < argc) std::printf("\n");
  }
  return worst;
}
