// The early and the full disc search, and the check of one candidate.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "port/build_info.h"
#include "port/disc/disc.h"
#include "port/disc/disc_search.h"
#include "platform/file.h"
#include "port/settings.h"

namespace port {

// Looks for the game data in a fixed order of places and judges one candidate at a time. The early
// search stops at the first candidate it finds present and may hand it to another region's build.
// The full search goes on until a candidate passes check_candidate, which fills a SearchState, or,
// for an image, also the process-wide source. Explicit choices (command line, environment,
// setting) come first, then search_places, then a prompt that repeats until something is accepted.
// The first refusal text is kept, and it decides whether the places are searched and what the
// prompt says.
char build_region_letter() {
  switch (build_region()) {
    case Region::Europe: return 'P';
    case Region::Japan: return 'J';
    case Region::US: break;
  }
  return 'E';
}

}  // namespace port

namespace port::disc {
namespace {

constexpr const char* kNeedsThisGame = ".\n\nThis PC port needs Super Ruvio Solvane (RQVE5X, RQVJ5X or RQVP5X).";
// One byte of the field is kept for the terminating zero.
constexpr std::size_t kDiscSettingMost = sizeof(Settings::disc) - 1;

// Written once, by the full search's acceptance, before any game read; read-only afterwards.
std::string g_identity;
DiscPrompt g_prompt = nullptr;

// Later refusals are dropped, so the prompt explains the candidate tried first. A caller that
// wants a fresh reason must clear the message.
void refuse(SearchState& state, const std::string& text) {
  if (state.message.empty()) state.message = text;
}

void accepted(const char* kind, const std::string& path, const char* label) {
  std::fprintf(stderr, "[port] disc: %s %s (%s)\n", kind, path.c_str(), label);
}

// Also true for an empty or foreign ID, so callers rule those out before they treat a mismatch as
// another region's disc.
bool other_region(const std::string& game_id) { return game_id != own_game_id(); }

// Saves the user's choice as the `disc` setting, unless it does not fit: a cut path would name
// another file, so a long one is used for this run only.
void remember_choice(const std::string& path) {
  if (path.size() > kDiscSettingMost) {
    std::fprintf(stderr,
                 "[port] disc: the chosen path is %zu bytes long, more than the %zu the disc setting holds; it is "
                 "used for this run and not saved\n",
                 path.size(), kDiscSettingMost);
    return;
  }
  std::memcpy(settings_record.disc, path.c_str(), path.size() + 1);
  settings::save();
}

// A disc the user named that is refused without a reason of its own (it does not exist, cannot be
// opened, is a folder without game data) gets one: the prompt names it rather than passing it over.
void refuse_given(SearchState& state, const std::string& path, const char* where) {
  // A message already present is either check_candidate's own reason or belongs to an earlier
  // candidate, and both take precedence.
  if (!state.message.empty() || path.empty()) return;
  std::string reason;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    reason = errno == ENOENT ? "does not exist." : std::string("cannot be opened: ") + std::strerror(errno) + ".";
  } else if (S_ISDIR(info.st_mode)) {
    reason = "is not Super Ruvio Solvane game data.";
  } else if (!S_ISREG(info.st_mode)) {
    // The opener's own reason, as the probe tool shows it.
    platform::ReadFile file;
    // The call to open runs first and may fill the reason; the general text replaces it when
    // opening succeeds or gives none.
    if (file.open(path, reason) || reason.empty()) reason = "is not a disc image or folder.";
  } else if (::access(path.c_str(), R_OK) != 0) {
    reason = std::string("cannot be opened: ") + std::strerror(errno) + ".";
  } else {
    reason = "cannot be opened.";
  }
  // For example: "The disc given on the command line," then the path, then "does not exist.", each
  // on its own line.
  refuse(state, std::string("The disc ") + where + ",\n" + path + "\n" + reason);
}

std::string ask(const std::string& message) { return g_prompt != nullptr ? g_prompt(message) : ask_for_disc(message); }

// Steps through the places searched after the explicit candidates, in order, until `take` accepts
// one: the executable's folder, the images in it, the working directory's files folder, then the
// folders "nautilo_test/files" and "files" in each folder above the executable's.
template <typename Take>
bool search_places(const ProcessPlaces& places, Take&& take) {
  if (take(places.exe_folder, kFromExeFolder)) return true;
  for (const std::string& image : scan_folder_for_images(places.exe_folder)) {
    if (take(image, kFromExeFolder)) return true;
  }
  if (take(places.working_dir + "/files", kFromWorkingDir)) return true;
  // From "/games/ruvio/bin" the loop tries below "/games/ruvio", "/games" and, with an empty
  // prefix, the root, then stops because nothing is left to cut. Both separators count. A path
  // without any separator ends the walk at once.
  std::string up = places.exe_folder;
  for (;;) {
    const std::size_t cut = up.find_last_of("/\\");
    if (up.empty() || cut == std::string::npos) return false;
    up.resize(cut);
    if (take(up + "/nautilo_test/files", kFromWalkUp) || take(up + "/files", kFromWalkUp)) return true;
  }
}

}  // namespace

// With the letter 'P' this gives "RQVP5X".
std::string own_game_id() { return std::string("RQV") + build_region_letter() + "5X"; }

// The pointer refers to g_identity's own buffer, so assigning that string again can invalidate it.
const char* identity_text() { return g_identity.c_str(); }

void set_disc_prompt(DiscPrompt prompt) { g_prompt = prompt; }

// Returns false both with a refusal text and without one; the latter means there was nothing
// usable to judge, and callers supply a text if they need it. The state's result fields are filled
// only once the candidate has passed the checks.
bool check_candidate(SearchState& state, const std::string& path, const char* label) {
  if (path.empty()) return false;
  if (platform::is_dir(path)) {
    std::string files;
    if (!resolve_files_folder(path, files)) return false;
    std::string id;
    const bool has_id = read_boot_header(files, id);
    // A folder without a readable boot header passes here with an empty ID, since extracted data
    // may lack it; only an ID that was read can rule the folder out.
    if (has_id && !is_accepted_game_id(id)) {
      refuse(state, "The extracted game in\n" + path + "\nis " + describe_game_id(id) + kNeedsThisGame);
      return false;
    }
    std::string text;
    if (european_disc_refused(path, id, text)) {
      refuse(state, text);
      return false;
    }
    if (has_id && other_region(id)) {
      // Control comes back only when the other build could not take over, so the text is then the
      // reason to show.
      hand_off_to_region_build(path, id, text);
      refuse(state, text);
      return false;
    }
    state.files_folder = files;
    state.is_image = false;
    g_identity = folder_identity_text(id);
    accepted("folder", path, label);
    return true;
  }
  // Missing paths and special files leave without a message; refuse_given words the reason for
  // those the user named.
  if (!platform::is_file(path)) return false;

  Source opened;
  std::string id;
  std::string reason;
  switch (open_image(path, opened, id, reason)) {
    case kCannotOpen: return false;
    case kNotDiscImage: refuse(state, path + "\nis not a Korvabox disc image."); return false;
    case kOtherGame: refuse(state, path + "\nis " + describe_game_id(id) + kNeedsThisGame); return false;
    case kRefused:
      refuse(state, path + "\ncannot be used: " + (reason.empty() ? "a Tavi disc image (TDXL)" : reason) + ".");
      return false;
    case kDamaged: refuse(state, path + "\nis damaged (unreadable disc header)."); return false;
    default: break;
  }
  std::string text;
  if (european_disc_refused(path, id, text)) {
    refuse(state, text);
    return false;
  }
  if (other_region(id)) {
    // Lets go of the image before the hand-off, which waits for as long as the other build runs.
    opened = Source();
    hand_off_to_region_build(path, id, text);
    refuse(state, text);
    return false;
  }
  std::string fst_reason;
  // Read from the local source, so a damaged table leaves the process-wide source untouched.
  if (!read_file_table(opened, state.fst, fst_reason)) {
    std::fprintf(stderr, "[port] disc: %s: %s\n", path.c_str(), fst_reason.c_str());
    refuse(state, path + "\nhas a damaged file system table.");
    return false;
  }
  // The move must precede the fingerprint, which reads through the process-wide source; `opened`
  // no longer holds the image afterwards.
  process_source() = std::move(opened);
  g_identity = image_identity_text(id, disc_fingerprint(process_source(), state.fst), path);
  state.is_image = true;
  accepted("image", path, label);
  return true;
}

bool find_game_data_in(const ProcessPlaces& places, std::string& files_folder, std::vector<FstEntry>& fst) {
  SearchState state;
  // The return value tells the caller which output counts: true for the table, false for the
  // folder. The other output is left empty.
  auto finish = [&] {
    files_folder = state.files_folder;
    fst = std::move(state.fst);
    return state.is_image;
  };
  // A refused argument does not end the search: the remaining arguments, the environment and the
  // setting still get their turn, and an acceptance there discards the refusal.
  for (const std::string& p : command_line_path(places.args)) {
    if (check_candidate(state, p, kFromCommandLine)) return finish();
    refuse_given(state, p, "given on the command line");
  }
  const char* env = std::getenv("KVR_PORT_DISC");
  if (env != nullptr && env[0] != '\0') {
    if (check_candidate(state, env, kFromEnvironment)) return finish();
    refuse_given(state, env, "given in KVR_PORT_DISC");
  }
  if (settings_record.disc[0] != '\0') {
    if (check_candidate(state, settings_record.disc, kFromSettings)) return finish();
    refuse_given(state, settings_record.disc, "set in port_settings.ini");
  }

  const auto take = [&](const std::string& path, const char* label) { return check_candidate(state, path, label); };
  // Once an explicit choice has been refused, the usual places are skipped and the prompt shows
  // why, instead of another disc being started silently.
  if (state.message.empty() && search_places(places, take)) return finish();

  for (;;) {
    const std::string chosen = ask(state.message);
    // Cleared after the prompt has shown it; otherwise refuse() would keep the old text and the
    // new choice would be reported with the previous one's reason.
    state.message.clear();
    if (check_candidate(state, chosen, kFromChosen)) {
      remember_choice(chosen);
      return finish();
    }
    // Covers choices that check_candidate turned down without a text, so the next prompt still
    // names the path.
    if (state.message.empty()) state.message = chosen + "\nis not Super Ruvio Solvane game data.";
  }
}

bool find_game_data(std::string& files_folder, std::vector<FstEntry>& fst) {
  return find_game_data_in(process_places(), files_folder, fst);
}

// True means "stop looking here", not "accepted": a damaged image or another game's disc also
// returns true, and the full search judges it later.
bool quick_check_candidate(const std::string& path) {
  if (path.empty()) return false;
  std::string text;
  if (platform::is_dir(path)) {
    std::string files;
    if (!resolve_files_folder(path, files)) return false;
    std::string id;
    // The accepted-ID test is needed because another game's ID differs from the build's own too,
    // and must not start a region build. If the hand-off returns, its text is dropped and the
    // search ends.
    if (read_boot_header(files, id) && is_accepted_game_id(id) && other_region(id) &&
        !european_disc_refused(path, id, text)) {
      hand_off_to_region_build(path, id, text);
    }
    return true;
  }
  if (!platform::is_file(path)) return false;
  std::string id;
  std::string reason;
  int result;
  {
    // The inner scope destroys the source before a hand-off can begin; only the result and the ID
    // outlive it.
    Source opened;
    result = open_image(path, opened, id, reason);
  }
  // An image that cannot be opened counts as absent, so the search moves on to the next place.
  if (result == kCannotOpen) return false;
  if (result == kOpened && other_region(id) && !european_disc_refused(path, id, text)) {
    hand_off_to_region_build(path, id, text);
  }
  return true;
}

void early_data_folder_in(const ProcessPlaces& places) {
  for (const std::string& p : command_line_path(places.args)) {
    if (quick_check_candidate(p)) return;
  }
  // No test for an empty value is needed, as quick_check_candidate turns down an empty path.
  if (const char* env = std::getenv("KVR_PORT_DISC"); env != nullptr && quick_check_candidate(env)) return;
  if (settings_record.disc[0] != '\0' && quick_check_candidate(settings_record.disc)) return;
  search_places(places, [](const std::string& path, const char*) { return quick_check_candidate(path); });
}

void early_data_folder() { early_data_folder_in(process_places()); }

}  // namespace port::disc
