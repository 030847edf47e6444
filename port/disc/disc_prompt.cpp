// Asking the user for the disc: a message box on a thread of its own, files dropped onto the game
// window, and the open-file or open-folder dialog after the box.
#include <SDL3/SDL.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "port/disc/disc_search.h"

namespace port::disc {
namespace {

constexpr const char* kHelpText =
    "\n\nThis PC port runs Super Ruvio Solvane from your own copy of the game (US RQVE5X, Japan RQVJ5X or Europe "
    "RQVP5X) as a disc image (.iso, .tck, .kxm, .ciso, .tvd or .kxz), or a folder extracted with Nautilo "
    "(Right-click > Properties > Filesystem > Extract Entire Disc).\n\nDrag and drop the disc image (or folder) onto "
    "the game window, or click OK to choose the image (Folder to choose the folder). You can also put it next to "
    "the program, pass it on the command line, or set disc = <path> in port_settings.ini.";
constexpr const char* kBoxTitle = "Super Ruvio Solvane - game data";
constexpr const char* kDropTitle = "Super Ruvio Solvane - drop your disc image here";
constexpr const char* kNormalTitle = "Super Ruvio Solvane";
constexpr const char* kHowToGiveIt = "[port] disc: give the disc image or disc folder as the program's argument\n";

constexpr int kOpen = 0;
constexpr int kAccepted = 1;
constexpr int kDeclined = 2;
// The box or the dialog could not be shown at all (no display, no message-box or dialog support).
constexpr int kUnavailable = 3;
// The box's Folder button: the folder dialog instead of the file dialog.
constexpr int kFolder = 4;

// A box left open after a drop, or a dialog left open after a drop, answers later: every answer
// carries the number of the attempt it belongs to and counts only for that attempt.
std::atomic<std::uint32_t> g_attempt{0};
std::atomic<int> g_box_answer{kOpen};
std::atomic<int> g_dialog_answer{kOpen};
std::mutex g_chosen_lock;
std::string g_chosen;        // guarded by g_chosen_lock; written before g_dialog_answer
std::string g_dialog_error;  // guarded by g_chosen_lock; written before g_dialog_answer
std::string g_box_error;     // guarded by g_chosen_lock; written before g_box_answer

// SDL shows the X11 message box in a child process that it forks on the box thread and waits for.
// That child must close with the prompt (a drop) and must not outlive this process, however it
// ends: the fork handler makes the kernel kill it when the box thread goes, and records its id in
// memory shared with this process, for closing it. The box on Wayland and the dialogs run as a
// program (zenity) that SDL starts without a hook for its child; its id is looked up while the
// prompt waits, and it is ended on every way out that runs code (exit, and the signals that end a
// program from outside) and, for the ways that run none (SIGKILL), by the guard process.
struct PromptChildren {
  std::atomic<pid_t> box{0};     // the X11 box's own process
  std::atomic<pid_t> helper{0};  // the zenity box or dialog
};
thread_local bool t_box_thread = false;
pid_t g_prompt_process = 0;
PromptChildren* g_children = nullptr;  // in memory shared with the guard and the box's process

void on_fork_in_child() {
  if (!t_box_thread) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_prompt_process) _exit(1);  // the box thread went before the line above
  g_children->box.store(getpid());
}

// The guard: a child of its own that waits on a pipe whose only writer is this process. When this
// process ends, however it ends, the pipe's end reaches the guard, which kills the prompt's
// processes still recorded and ends. Only async-signal-safe calls: it is forked from a process with
// threads.
[[noreturn]] void run_guard(int read_end, int write_end) {
  prctl(PR_SET_NAME, "prompt guard");
  close(write_end);
  // The rest of what it inherited (the display connection, open files) is not its to hold.
  if (read_end > 0) syscall(SYS_close_range, 0u, static_cast<unsigned>(read_end - 1), 0u);
  syscall(SYS_close_range, static_cast<unsigned>(read_end + 1), ~0u, 0u);
  char byte;
  while (read(read_end, &byte, 1) != 0 && errno == EINTR) {
  }
  for (const pid_t child : {g_children->box.load(), g_children->helper.load()}) {
    if (child > 0) kill(child, SIGKILL);
  }
  _exit(0);
}

void start_guard() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t guard = fork();
  if (guard == 0) run_guard(ends[0], ends[1]);
  close(ends[0]);
  // On failure the prompt still runs; only a kill leaves its windows behind.
  if (guard < 0) close(ends[1]);
}

// The first child process of this process that runs `name`, or 0.
pid_t child_running(const char* name) {
  pid_t found = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.' || found != 0) continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (long pid; found == 0 && children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string command;
      if (std::getline(comm, command) && command == name) found = static_cast<pid_t>(pid);
    }
  }
  closedir(tasks);
  return found;
}

// Async-signal-safe: only kill().
void close_known_windows() {
  if (g_children == nullptr) return;
  if (const pid_t child = g_children->box.exchange(0); child > 0) kill(child, SIGKILL);
  if (const pid_t child = g_children->helper.exchange(0); child > 0) kill(child, SIGTERM);
}

// A box or dialog shown as a program (SDL's zenity box where no X11 box is used) is found by name.
void close_prompt_windows() {
  close_known_windows();
  for (pid_t child; (child = child_running("zenity")) != 0;) {
    if (kill(child, SIGKILL) != 0) break;
    waitpid(child, nullptr, 0);
  }
}

void note_helper_process() {
  if (g_children == nullptr || g_children->box.load() != 0 || g_children->helper.load() != 0) return;
  g_children->helper.store(child_running("zenity"));
}

void on_ending_signal(int signal_number) {
  close_known_windows();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

bool sdl_message_box(const SDL_MessageBoxData* box, int* button) { return SDL_ShowMessageBox(box, button); }
void sdl_file_dialog(SDL_DialogFileCallback callback, void* user, SDL_Window* window,
                     const SDL_DialogFileFilter* filters, int count) {
  SDL_ShowOpenFileDialog(callback, user, window, filters, count, nullptr, false);
}
void sdl_folder_dialog(SDL_DialogFileCallback callback, void* user, SDL_Window* window) {
  SDL_ShowOpenFolderDialog(callback, user, window, nullptr, false);
}
void exit_program(int code) { std::exit(code); }
constexpr PromptHost kSdlHost{sdl_message_box, sdl_file_dialog, sdl_folder_dialog, close_known_windows, exit_program};
std::atomic<const PromptHost*> g_host{&kSdlHost};
const PromptHost& host() { return *g_host.load(); }

// Normal ends of the program: its exit-time work runs (the settings are saved). The attempt is
// over first: the box that the exit closes answers for nothing and reports no failure.
[[noreturn]] void end_program(int code) {
  g_attempt.fetch_add(1);
  host().exit(code);
  std::abort();
}

void prepare_process() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* shared = mmap(nullptr, sizeof(PromptChildren), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
      g_children = new (shared) PromptChildren;
      g_prompt_process = getpid();
      pthread_atfork(nullptr, nullptr, on_fork_in_child);
    }
    std::atexit(close_prompt_windows);
    // Only where nobody else handles them.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
      }
    }
  });
  // The guard only serves the processes SDL starts; a test's prompt has none.
  static std::once_flag guard_once;
  if (g_children != nullptr && &host() == &kSdlHost) std::call_once(guard_once, start_guard);
}

// True when the answer counts (its attempt is the current one).
bool answer(std::atomic<int>& slot, std::uint32_t attempt, int value) {
  if (g_attempt.load() != attempt) return false;
  slot.store(value);
  return true;
}

void prompt_box_thread(std::string text, std::uint32_t attempt) {
  t_box_thread = true;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAccepted, "OK"},
      {0, kFolder, "Folder"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kDeclined, "Cancel"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = kBoxTitle;
  box.message = text.c_str();
  box.numbuttons = 3;
  box.buttons = buttons;
  int clicked = kDeclined;
  const bool shown = host().show_message_box(&box, &clicked);
  if (g_children != nullptr) {
    g_children->box.store(0);
    g_children->helper.store(0);
  }
  if (!shown) {
    // A box closed for a drop fails too; its attempt is over by then, and that is no error. The
    // asking thread reports the failure, before it says what to do instead.
    {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      if (g_attempt.load() == attempt) g_box_error = SDL_GetError();
    }
    answer(g_box_answer, attempt, kUnavailable);
    return;
  }
  answer(g_box_answer, attempt, clicked == kAccepted || clicked == kFolder ? clicked : kDeclined);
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

// Breaks one line at blanks into lines of at most `width` characters; a word longer than that (a
// path) is broken after a '/' where it can be, else kept whole on its own line.
void wrap_line(std::string_view line, std::size_t width, std::string& out) {
  while (line.size() > width) {
    std::size_t cut = line.rfind(' ', width);
    std::size_t skip = 1;
    if (cut == std::string_view::npos || cut == 0) {
      cut = line.rfind('/', width - 1);
      skip = 0;
      if (cut == std::string_view::npos || cut == 0) {
        cut = line.find_first_of(" /", width);
        if (cut == std::string_view::npos) break;
        skip = line[cut] == ' ' ? 1 : 0;
      }
      if (skip == 0) ++cut;  // the '/' ends the line
    }
    out.append(line.substr(0, cut));
    out += '\n';
    line.remove_prefix(cut + skip);
  }
  out.append(line);
}

}  // namespace

void set_prompt_host(const PromptHost* prompt_host) { g_host.store(prompt_host != nullptr ? prompt_host : &kSdlHost); }

std::string wrap_prompt_text(std::string_view text, std::size_t width) {
  std::string out;
  for (;;) {
    const std::size_t end = text.find('\n');
    wrap_line(text.substr(0, end), width, out);
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

std::string prompt_text(const std::string& message) {
  return wrap_prompt_text((message.empty() ? kNothingFound : message) + kHelpText, kPromptLineWidth);
}

void on_file_dialog_result(void* user_data, const char* const* file_list, int) {
  const auto attempt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user_data));
  // No list: the dialog could not be shown (SDL has said why). An empty list, or an empty name
  // (what the zenity dialog reports for Cancel), is a cancel.
  if (g_children != nullptr && g_attempt.load() == attempt) g_children->helper.store(0);
  if (file_list == nullptr) {
    {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      if (g_attempt.load() == attempt) g_dialog_error = SDL_GetError();
    }
    answer(g_dialog_answer, attempt, kUnavailable);
  } else if (file_list[0] != nullptr && file_list[0][0] != '\0') {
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
  prepare_process();
  const std::string shown = message.empty() ? kNothingFound : message;
  std::fprintf(stderr, "[port] disc: %s (asking for the disc)\n", shown.c_str());
  const std::uint32_t attempt = g_attempt.fetch_add(1) + 1;
  SDL_Window* window = game_window();
  if (window != nullptr) {
    SDL_SetWindowTitle(window, kDropTitle);
    SDL_ShowWindow(window);
  }
  SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);

  // SDL tries a zenity box before its X11 box when no video driver is named; only its X11 box runs
  // in a child the kernel ends with this process, so the driver in use is named.
  if (SDL_GetHint(SDL_HINT_VIDEO_DRIVER) == nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::strcmp(driver, "x11") == 0) {
      SDL_SetHint(SDL_HINT_VIDEO_DRIVER, driver);
    }
  }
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
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) end_program(0);
    was_dropped = dropped_path(event, dropped);
    note_helper_process();
  }
  if (window != nullptr) SDL_SetWindowTitle(window, kNormalTitle);
  if (was_dropped) {
    // The attempt is over before its box closes, so the box's late answer counts for nothing.
    g_attempt.fetch_add(1);
    host().close_box();
    std::fprintf(stderr, "[port] disc: dropped %s\n", dropped.c_str());
    return dropped;
  }
  // Cancel is the user's choice and ends the program normally; a prompt that could not be shown
  // means the game data is missing and nobody could be asked, which is a failure.
  const int box = g_box_answer.load();
  if (box == kUnavailable) {
    {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      std::fprintf(stderr, "[port] disc: the disc prompt cannot be shown: %s\n", g_box_error.c_str());
    }
    std::fputs(kHowToGiveIt, stderr);
    end_program(1);
  }
  if (box != kAccepted && box != kFolder) end_program(0);

  static const SDL_DialogFileFilter filters[] = {
      {"Korvabox disc image (*.iso, *.tck, *.kxm, *.ciso, *.tvd, *.kxz)", "iso;tck;kxm;ciso;tvd;kxz"},
      {"All files", "*"},
  };
  g_dialog_answer.store(kOpen);
  void* user = reinterpret_cast<void*>(static_cast<std::uintptr_t>(attempt));
  if (box == kFolder) {
    host().show_open_folder_dialog(on_file_dialog_result, user, window);
  } else {
    host().show_open_file_dialog(on_file_dialog_result, user, window, filters, 2);
  }
  for (;;) {
    const int result = g_dialog_answer.load();
    if (result == kAccepted) {
      std::lock_guard<std::mutex> guard(g_chosen_lock);
      return g_chosen;
    }
    if (result == kDeclined) end_program(0);
    if (result == kUnavailable) {
      std::string error;
      {
        std::lock_guard<std::mutex> guard(g_chosen_lock);
        error = g_dialog_error;
      }
      std::fprintf(stderr, "[port] disc: the file dialog cannot be shown: %s\n", error.c_str());
      std::fputs(kHowToGiveIt, stderr);
      end_program(1);
    }
    note_helper_process();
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
