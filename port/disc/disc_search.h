// Finding and checking the game disc: the early and the full search, the candidate checks with
// their refusal texts, the disc fingerprint and identity text, the hand-off to the build of another
// region and asking the user for the disc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "port/disc/fst.h"

struct SDL_MessageBoxData;
struct SDL_DialogFileFilter;
struct SDL_Window;

namespace port {
// 'P', 'E' or 'J': the region letter of the running build.
char build_region_letter();
}  // namespace port

namespace port::disc {

class Source;

// Where the search looks, taken from the process; tests give their own.
struct ProcessPlaces {
  std::vector<std::string> args;  // the command line after the program name
  std::string exe_folder;         // folder of the running executable
  std::string working_dir;
};
ProcessPlaces process_places();

// The state of one full search.
struct SearchState {
  std::string files_folder;     // accepted folder: its files folder
  std::vector<FstEntry> fst;    // accepted image: its file-system table
  bool is_image = false;
  std::string message;          // the first refusal text of the search
};

// Candidate labels.
inline constexpr const char* kFromCommandLine = "command line";
inline constexpr const char* kFromEnvironment = "KVR_PORT_DISC";
inline constexpr const char* kFromSettings = "port_settings.ini";
inline constexpr const char* kFromExeFolder = "next to the exe";
inline constexpr const char* kFromWorkingDir = "working directory";
inline constexpr const char* kFromWalkUp = "folder walk-up";
inline constexpr const char* kFromChosen = "chosen";

inline constexpr const char* kNothingFound = "The game data was not found.";

// The full search. True with `fst` filled and the process-wide source holding the image, false
// with `files_folder` filled for an extracted disc. Returns only with an accepted candidate: asking
// ends the process when the user cancels, and a hand-off ends it with the other build's code.
bool find_game_data(std::string& files_folder, std::vector<FstEntry>& fst);
bool find_game_data_in(const ProcessPlaces& places, std::string& files_folder, std::vector<FstEntry>& fst);
// The early look-up of start-up: stops at the first candidate that exists and hands a disc of
// another region over to its build. Prints nothing, asks nothing.
void early_data_folder();
void early_data_folder_in(const ProcessPlaces& places);

bool check_candidate(SearchState& state, const std::string& path, const char* label);
bool quick_check_candidate(const std::string& path);

// An extracted disc: `folder` itself or folder/files when it holds "data" and "AudioRes" folders.
bool resolve_files_folder(const std::string& folder, std::string& files_folder);
// The first 6 bytes of files_folder/../sys/boot.bin; false (and an empty ID) when missing or short.
bool read_boot_header(const std::string& files_folder, std::string& game_id);
// True with the refusal text when KVR_PORT_EU_DISC begins with "0" and the disc is European.
bool european_disc_refused(const std::string& path, const std::string& game_id, std::string& text);
// The arguments that do not begin with "-" and are 1 to 779 bytes long, in order.
std::vector<std::string> command_line_path(const std::vector<std::string>& args);
// Paths of the files in `folder` whose names end in an image extension, in listing order.
std::vector<std::string> scan_folder_for_images(const std::string& folder);

// "Super Ruvio Solvane, US (RQVE5X)" and its kin, or "another Korvabox game".
std::string describe_game_id(const std::string& game_id);
// The build's own game ID, from its region letter.
std::string own_game_id();

// 64-bit fingerprint of an image: its first 1088 disc bytes and the offset, length and name length
// of every table entry. Equal for equal discs whatever the image kind.
std::uint64_t disc_fingerprint(Source& source, const std::vector<FstEntry>& fst);
// "image <ID> <16 hex digits> <file name>" for an image; "folder" or "folder <ID>" for a folder.
std::string image_identity_text(const std::string& game_id, std::uint64_t fingerprint, const std::string& path);
std::string folder_identity_text(const std::string& game_id);
// The identity text of the accepted disc; empty before the full search has accepted one.
const char* identity_text();

// The hand-off: starts the build of the disc's region as a child that dies with this process,
// waits for it, starts it again on a restart request, and ends this process with the child's exit
// code. Returns only with a refusal text.
void hand_off_to_region_build(const std::string& path, const std::string& game_id, std::string& text);
void hand_off_with(const ProcessPlaces& places, const std::string& path, const std::string& game_id,
                   std::string& text);

// Asks the user for the disc (message box, drop onto the window, open-file dialog); returns the
// path given. Ends the process with exit code 0 when the user cancels or closes the program.
std::string ask_for_disc(const std::string& message);
// The message box's text: the message (or kNothingFound) and the help text, broken into lines of
// at most kPromptLineWidth characters (the box does not wrap, and cuts what is wider than the screen).
inline constexpr std::size_t kPromptLineWidth = 72;
std::string prompt_text(const std::string& message);
// Breaks each line at blanks to at most `width` characters; a longer word (a path) after a '/'.
std::string wrap_prompt_text(std::string_view text, std::size_t width);
// The open-file dialog's completion (SDL's dialog callback).
void on_file_dialog_result(void* user_data, const char* const* file_list, int filter);

// What ask_for_disc shows and how it ends the program: SDL's message box and dialogs and std::exit,
// unless a test gives its own. `exit` must not return (a test's may throw); `close_box` closes a
// box that is open, for a drop.
struct PromptHost {
  bool (*show_message_box)(const SDL_MessageBoxData* box, int* button);
  void (*show_open_file_dialog)(void (*callback)(void*, const char* const*, int), void* user, SDL_Window* window,
                                const SDL_DialogFileFilter* filters, int count);
  void (*show_open_folder_dialog)(void (*callback)(void*, const char* const*, int), void* user, SDL_Window* window);
  void (*close_box)();
  void (*exit)(int code);
};
// Null restores SDL's.
void set_prompt_host(const PromptHost* host);

// Replaces ask_for_disc in the full search; null restores it. For tests and headless tools.
using DiscPrompt = std::string (*)(const std::string& message);
void set_disc_prompt(DiscPrompt prompt);

}  // namespace port::disc
