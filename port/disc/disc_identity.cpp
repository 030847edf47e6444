// The parts of the disc search that need neither a window nor the settings: extracted-folder and
// image-name checks, game-ID descriptions, the disc fingerprint and the identity texts.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "port/disc/disc.h"
#include "port/disc/disc_local.h"
#include "port/disc/disc_search.h"
#include "platform/file.h"
#include "platform/process.h"

namespace port::disc {
namespace {

// Gathers the places where game data may lie, recognises extracted folders and image files there,
// and turns what was found into texts and a fingerprint. The argument list from process_places()
// suits command_line_path(), and the folder that resolve_files_folder() settles on is the form
// read_boot_header() expects. Game IDs read from a disc or folder feed the descriptions, the
// European refusal and the identity texts. Nothing is kept between calls.
constexpr std::size_t kLongestArgument = 779;
constexpr std::size_t kFingerprintHeaderBytes = 1088;
// Lower case, as has_extension() requires.
constexpr const char* kImageExtensions[] = {".iso", ".kxm", ".ciso", ".tck", ".tvd", ".kxz"};

// FNV-1a's step with a start value of its own.
struct Fingerprint {
  std::uint64_t h = 0x14650fb0739d0383ull;
  // The xor comes before the multiplication, which wraps modulo 2^64, so the result depends on the
  // order of the steps.
  void step(std::uint64_t x) { h = (h ^ x) * 0x100000001b3ull; }
};

std::string file_name_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

ProcessPlaces process_places() {
  ProcessPlaces places;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  // Arguments are separated by NUL bytes, so blanks inside a path survive; the first entry, the
  // program's own name, is dropped.
  while (std::getline(cmdline, arg, '\0')) {
    if (!first) places.args.push_back(arg);
    first = false;
  }
  places.exe_folder = platform::executable_dir();
  if (places.exe_folder.empty()) places.exe_folder = ".";
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) places.working_dir = cwd;
  return places;
}

// Accepts the files folder itself or its parent, and needs both subfolders. `files_folder` is
// unchanged on false.
bool resolve_files_folder(const std::string& folder, std::string& files_folder) {
  if (platform::is_dir(folder + "/data") && platform::is_dir(folder + "/AudioRes")) {
    files_folder = folder;
    return true;
  }
  if (platform::is_dir(folder + "/files/data") && platform::is_dir(folder + "/files/AudioRes")) {
    files_folder = folder + "/files";
    return true;
  }
  return false;
}

// Looks beside the files folder: "game/files" leads to "game/sys/boot.bin". On false `game_id` is
// empty, never a stale ID.
bool read_boot_header(const std::string& files_folder, std::string& game_id) {
  game_id.clear();
  platform::ReadFile file;
  std::string error;
  if (!file.open(files_folder + "/../sys/boot.bin", error)) return false;
  char id[kGameIdLength];
  if (file.read_at(0, id, kGameIdLength) != static_cast<std::int64_t>(kGameIdLength)) return false;
  game_id.assign(id, kGameIdLength);
  return true;
}

std::string describe_game_id(const std::string& game_id) {
  if (game_id.size() < 4 || game_id.compare(0, 3, "RQV") != 0) return "another Korvabox game";
  switch (game_id[3]) {
    case 'E': return "Super Ruvio Solvane, US (RQVE5X)";
    case 'P': return "Super Ruvio Solvane, Europe (RQVP5X)";
    case 'J': return "Super Ruvio Solvane, Japan (RQVJ5X)";
    default: return "another Korvabox game";
  }
}

bool european_disc_refused(const std::string& path, const std::string& game_id, std::string& text) {
  const char* value = std::getenv("KVR_PORT_EU_DISC");
  // Only a value starting with '0' refuses; an unset or empty variable lets the disc through.
  // `text` is then untouched.
  if (game_id.size() < 4 || game_id[3] != 'P' || value == nullptr || value[0] != '0') return false;
  text = path + "\nis " +
         (game_id.compare(0, 3, "RQV") == 0 ? "Super Ruvio Solvane, Europe (RQVP5X)" : "another Korvabox game") +
         ".\n\nThe European disc is turned off (KVR_PORT_EU_DISC=0). Please use the US (RQVE5X) or Japanese "
         "(RQVJ5X) disc, or remove the variable.";
  return true;
}

std::vector<std::string> command_line_path(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    // Anything starting with '-' counts as an option; the remaining arguments keep their order.
    if (!a.empty() && a[0] != '-' && a.size() <= kLongestArgument) paths.push_back(a);
  }
  return paths;
}

std::vector<std::string> scan_folder_for_images(const std::string& folder) {
  std::vector<std::string> images;
  std::vector<platform::DirEntry> entries;
  std::string error;
  if (!platform::list_dir(folder, entries, error)) return images;
  for (const platform::DirEntry& e : entries) {
    if (e.is_dir) continue;
    for (const char* ext : kImageExtensions) {
      if (has_extension(e.name, ext)) {
        images.push_back(folder + "/" + e.name);
        break;
      }
    }
  }
  return images;
}

std::uint64_t disc_fingerprint(Source& source, const std::vector<FstEntry>& fst) {
  Fingerprint f;
  std::uint8_t header[kFingerprintHeaderBytes];
  // A short or failed read leaves the header out, and the fingerprint then rests on the file table
  // alone.
  if (source.read(0, header, static_cast<std::int32_t>(kFingerprintHeaderBytes)) ==
      static_cast<std::int32_t>(kFingerprintHeaderBytes)) {
    for (std::uint8_t b : header) f.step(b);
  }
  // Names count by length only: renaming "a.bin" to "b.bin" changes nothing, while reordering
  // entries generally does.
  for (const FstEntry& e : fst) {
    f.step(e.disc_offset);
    f.step(e.length);
    f.step(static_cast<std::uint32_t>(e.name.size()));
  }
  return f.h;
}

std::string image_identity_text(const std::string& game_id, std::uint64_t fingerprint, const std::string& path) {
  // The fingerprint is padded to 16 hex digits, so 0xab prints as 00000000000000ab. Only the file
  // name enters, so moving the image to another folder keeps its identity.
  return "image " + format_text("%.6s %016llx", game_id.c_str(), static_cast<unsigned long long>(fingerprint)) + " " +
         file_name_of(path);
}

std::string folder_identity_text(const std::string& game_id) {
  return game_id.empty() ? std::string("folder") : "folder " + game_id;
}

}  // namespace port::disc
