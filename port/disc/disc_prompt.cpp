// Asking the user for the disc: a message box on a thread of its own, files dropped onto the game
// window, and the open-file dialog after OK.
#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "port/disc/disc_search.h"

namespace port::disc {
namespace {

constexpr const char* kHelpText =
    "\n\nThis PC port runs Super Ruvio Solvane from your own copy of the game (US RQVE5X, Japan RQVJ5X or Europe "
    "RQVP5X) as a disc image (.iso, .tck, .kxm, .ciso, .tvd or .kxz), or a folder extracted with Nautilo "
    "(Right-click > Properties > Filesystem > Extract Entire Disc).\n\nDrag and drop the disc image (or folder) onto "
    "the game window, or click OK to choose it. You can also put it next to kvr_port.exe, pass it on the command "
    "line, or set disc = <path> in port_settings.ini.";
constexpr const char* kBoxTitle = "Super Ruvio Solvane - game data";
constexpr const char* kDropTitle = "Super Ruvio Solvane - drop your disc image here";
constexpr const char* kNormalTitle = "Super Ruvio Solvane";

constexpr int kOpen = 0;
constexpr int kAccepted = 1;
constexpr int kDeclined = 2;
// The box could not be shown at all (no display, no message-box support).
constexpr int kUnavailable = 3;

// A box left open after a drop, or a dialog left open after a drop, answers later: every answer
// carries the number of the attempt it belongs to and counts only for that attempt.
std::atomic<std::uint32_t> g_attempt{0};
std::atomic<int> g_box_answer{kOpen};
std::atomic<int> g_dialog_answer{kOpen};
std::mutex g_chosen_lock;
std::string g_chosen;  // guarded by g_chosen_lock; written before g_dialog_answer

void answer(std::atomic<int>& slot, std::uint32_t attempt, int value) {
  if (g_attempt.load() == attempt) slot.store(value);
}

void prompt_box_thread(std::string text, std::uint32_t attempt) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAccepted, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kDeclined, "Cancel"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = kBoxTitle;
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int clicked = kDeclined;
  if (!SDL_ShowMessageBox(&box, &clicked)) {
    std::fprintf(stderr, "[port] disc: the disc prompt cannot be shown: %s\n", SDL_GetError());
    answer(g_box_answer, attempt, kUnavailable);
    return;
  }
  answer(g_box_answer, attempt, clicked == kAccepted ? kAccepted : kDeclined);
}

SDL_Window* game_window() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  SDL_Window* first = windows != nullptr && count > 0 ? windows[0] : nullptr;
  SDL_free(windows);
  return first;
}

bool dropped_path(const SDL_Event& event, std::string& path) {
  if (event.type != SDL_EVENT_DROP_FILE || event.drop.data == nullptr) return false;
  path = event.drop.data;
  return true;
}

}  // namespace

std::string prompt_text(const std::string& message) { return (message.empty() ? kNothingFound : message) + kHelpText; }

void on_file_dialog_result(void* user_data, const char* const* file_list, int) {
  const auto attempt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user_data));
  if (file_list != nullptr && file_list[0] != nullptr) {
    {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      if (g_attempt.load() == attempt) g_chosen = file_list[0];
    }
    answer(g_dialog_answer, attempt, kAccepted);
  } else {
    answer(g_dialog_answer, attempt, kDeclined);
  }
}

std::string ask_for_disc(const std::string& message) {
  const std::string shown = message.empty() ? kNothingFound : message;
  std::fprintf(stderr, "[port] disc: %s (asking for the disc)\n", shown.c_str());
  const std::uint32_t attempt = g_attempt.fetch_add(1) + 1;
  SDL_Window* window = game_window();
  if (window != nullptr) {
    SDL_SetWindowTitle(window, kDropTitle);
    SDL_ShowWindow(window);
  }
  SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);

  g_box_answer.store(kOpen);
  try {
    std::thread(prompt_box_thread, prompt_text(message), attempt).detach();
  } catch (const std::system_error&) {
    g_box_answer.store(kAccepted);
  }

  std::string dropped;
  bool was_dropped = false;
  while (!was_dropped && g_box_answer.load() == kOpen) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) {
      SDL_Delay(10);
      continue;
    }
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) std::exit(0);
    // SDL cannot close another thread's message box; it stays until answered and its answer then
    // counts for no attempt.
    was_dropped = dropped_path(event, dropped);
  }
  if (window != nullptr) SDL_SetWindowTitle(window, kNormalTitle);
  if (was_dropped) {
    std::fprintf(stderr, "[port] disc: dropped %s\n", dropped.c_str());
    return dropped;
  }
  // Cancel is the user's choice and ends the program normally; a prompt that could not be shown
  // means the game data is missing and nobody could be asked, which is a failure.
  if (g_box_answer.load() == kUnavailable) {
    std::fprintf(stderr, "[port] disc: give the disc image or disc folder as the program's argument\n");
    std::exit(1);
  }
  if (g_box_answer.load() != kAccepted) std::exit(0);

  static const SDL_DialogFileFilter filters[] = {
      {"Korvabox disc image (*.iso, *.tck, *.kxm, *.ciso, *.tvd, *.kxz)", "iso;tck;kxm;ciso;tvd;kxz"},
      {"All files", "*"},
  };
  g_dialog_answer.store(kOpen);
  SDL_ShowOpenFileDialog(on_file_dialog_result, reinterpret_cast<void*>(static_cast<std::uintptr_t>(attempt)), window,
                         filters, 2, nullptr, false);
  for (;;) {
    const int result = g_dialog_answer.load();
    if (result == kAccepted) {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      return g_chosen;
    }
    if (result == kDeclined) std::exit(0);
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
      any = true;
      if (dropped_path(event, dropped)) return dropped;
    }
    if (!any) SDL_Delay(10);
  }
}

}  // namespace port::disc
