// What the disc prompt shows: lines short enough for the message box, and the reason a disc the
// user named was not taken; and how the user's answers end it, played against a scripted box and
// dialog.
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/disc/disc_search.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"
#include "tests/port/startup/small_disc.h"

namespace {

using platform::test::ScratchDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DiscPromptText, LinesFitTheBoxAndPathsStandAlone) {
  const struct {
    const char* text;
    const char* wrapped;
  } cases[] = {
      {"short line", "short line"},
      {"one two three four five six", "one two\nthree four\nfive six"},
      {"/disc/folder/that/is/long.iso\nis bad.", "/disc/\nfolder/that/\nis/long.iso\nis bad."},
      {"/averyveryverylongname\nx", "/averyveryverylongname\nx"},
      {"a /averyveryverylongname b", "a\n/averyveryverylongname\nb"},
      {"\n\nkept\n\nblank lines", "\n\nkept\n\nblank lines"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wrapped, port::disc::wrap_prompt_text(c.text, 12)) << c.text;
  }
  // The whole prompt, with a refusal that names a long path: every line fits the box.
  const std::string path = "/home/player/" + std::string(40, 'g') + "/" + std::string(50, 'd') + "/disc.iso";
  const std::string text = port::disc::prompt_text(path + "\nis not a Korvabox disc image.");
  for (const std::string& line : lines_of(text)) {
    EXPECT_LE(line.size(), port::disc::kPromptLineWidth) << line;
  }
  EXPECT_NE(std::string::npos, text.find("\nis not a Korvabox disc image.\n")) << text;
  EXPECT_EQ(std::string::npos, text.find(".exe")) << text;
}

std::vector<std::string> g_shown;
std::string g_answer;
std::string answer(const std::string& message) {
  g_shown.push_back(message);
  return g_answer;
}

// A disc named on the command line, in KVR_PORT_DISC or in the settings that is not taken is
// named in the prompt with the reason.
TEST(DiscPromptText, ADiscTheUserNamedIsNamedWithTheReason) {
  ScratchDir dir;
  const std::string empty_folder = dir / "empty";
  std::filesystem::create_directory(empty_folder);
  const std::string fifo = dir / "pipe.iso";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "missing.iso", "does not exist."},
      {empty_folder, "is not Super Ruvio Solvane game data."},
      // The reason the probe tool (kvr_discprobe) gives too.
      {fifo, "Could not open \"" + fifo + "\" for reading: it is a FIFO, not a regular file."},
  };
  port::disc::ProcessPlaces places;
  places.exe_folder = empty_folder;
  places.working_dir = empty_folder;
  port::disc::set_disc_prompt(answer);
  g_answer = startup_test::write_small_disc(dir / "good.iso", "RQVE5X");
  for (const auto& c : cases) {
    port::settings::reset_for_test();  // the prompt's answer is remembered as the disc setting
    g_shown.clear();
    places.args = {c.path};
    std::string files;
    std::vector<port::disc::FstEntry> fst;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(port::disc::find_game_data_in(places, files, fst));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1u, g_shown.size()) << c.path << "\n" << log;
    EXPECT_EQ("The disc given on the command line,\n" + c.path + "\n" + c.reason, g_shown[0]);
  }
  port::disc::set_disc_prompt(nullptr);
  port::settings::reset_for_test();
}

// The box and the dialog as the user answers them. State shared with the box's thread lives in
// static storage and each test waits for that thread before it ends.
enum class Box { kDrop, kQuit, kCancel, kOk, kFolder, kUnavailable };
enum class Dialog { kNone, kPick, kCancel, kUnavailable, kQuitThenPick, kDrop, kCancelThenLateAnswer };

struct Script {
  std::mutex lock;
  std::condition_variable changed;
  Box box = Box::kCancel;
  Dialog dialog = Dialog::kNone;
  bool box_closed = false;
  bool box_returned = false;
  std::vector<std::string> shown;
  // The answer of a dialog left open after a drop, given in a later attempt.
  void (*open_callback)(void*, const char* const*, int) = nullptr;
  void* open_user = nullptr;
  std::thread answerer;
};
Script& script() {
  static Script* s = new Script;
  return *s;
}

struct Ended {
  int code;
};

const char kDropped[] = "/dropped/disc.iso";
const char* const kPicked[] = {"/picked/disc.iso", nullptr};
const char* const kLate[] = {"/late/disc.iso", nullptr};
const char* const kNothing[] = {nullptr};

void push(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_EVENT_DROP_FILE) event.drop.data = kDropped;
  SDL_PushEvent(&event);
}

int button(const SDL_MessageBoxData* box, const char* text) {
  for (int i = 0; i < box->numbuttons; ++i) {
    if (std::string(box->buttons[i].text) == text) return box->buttons[i].buttonID;
  }
  ADD_FAILURE() << "the box has no " << text << " button";
  return -1;
}

bool scripted_box(const SDL_MessageBoxData* box, int* clicked) {
  Script& s = script();
  std::unique_lock<std::mutex> guard(s.lock);
  s.shown.push_back(std::string("box: ") + box->title);
  bool shown = true;
  switch (s.box) {
    case Box::kCancel: *clicked = button(box, "Cancel"); break;
    case Box::kOk: *clicked = button(box, "OK"); break;
    case Box::kFolder: *clicked = button(box, "Folder"); break;
    case Box::kUnavailable: shown = SDL_SetError("no message boxes here"); break;
    case Box::kDrop:
    case Box::kQuit:
      // The box stays open until the prompt closes it (or the test, after an exit).
      push(s.box == Box::kDrop ? SDL_EVENT_DROP_FILE : SDL_EVENT_QUIT);
      s.changed.wait(guard, [&] { return s.box_closed; });
      shown = SDL_SetError("closed");
      break;
  }
  s.box_returned = true;
  s.changed.notify_all();
  return shown;
}

void close_scripted_box() {
  Script& s = script();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.shown.push_back("box closed");
  s.box_closed = true;
  s.changed.notify_all();
}

void scripted_dialog(const char* kind, void (*callback)(void*, const char* const*, int), void* user) {
  Script& s = script();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.shown.push_back(kind);
  switch (s.dialog) {
    case Dialog::kNone: ADD_FAILURE() << "no dialog was to open"; break;
    case Dialog::kPick: callback(user, kPicked, 0); break;
    case Dialog::kCancel: callback(user, kNothing, -1); break;
    case Dialog::kUnavailable:
      SDL_SetError("no dialogs here");
      callback(user, nullptr, -1);
      break;
    case Dialog::kQuitThenPick:
      // Answers once the prompt has taken the quit request off the queue.
      push(SDL_EVENT_QUIT);
      s.answerer = std::thread([callback, user] {
        while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0) std::this_thread::yield();
        callback(user, kPicked, 0);
      });
      break;
    case Dialog::kDrop:
      push(SDL_EVENT_DROP_FILE);
      s.open_callback = callback;
      s.open_user = user;
      break;
    case Dialog::kCancelThenLateAnswer:
      callback(user, kNothing, -1);
      s.open_callback(s.open_user, kLate, 0);
      break;
  }
}
void scripted_file_dialog(void (*callback)(void*, const char* const*, int), void* user, SDL_Window*,
                          const SDL_DialogFileFilter*, int) {
  scripted_dialog("file dialog", callback, user);
}
void scripted_folder_dialog(void (*callback)(void*, const char* const*, int), void* user, SDL_Window*) {
  scripted_dialog("folder dialog", callback, user);
}
void scripted_exit(int code) { throw Ended{code}; }

constexpr port::disc::PromptHost kScriptedHost{scripted_box, scripted_file_dialog, scripted_folder_dialog,
                                               close_scripted_box, scripted_exit};

struct Outcome {
  std::string path;
  int exit_code = -1;
  std::vector<std::string> shown;
  std::string log;
};

// One attempt of the prompt with the box and dialog answering as given.
Outcome ask(Box box, Dialog dialog) {
  Script& s = script();
  {
    const std::lock_guard<std::mutex> guard(s.lock);
    s.box = box;
    s.dialog = dialog;
    s.box_closed = s.box_returned = false;
    s.shown.clear();
  }
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  Outcome outcome;
  testing::internal::CaptureStderr();
  try {
    outcome.path = port::disc::ask_for_disc("");
  } catch (const Ended& ended) {
    outcome.exit_code = ended.code;
  }
  outcome.log = testing::internal::GetCapturedStderr();
  std::unique_lock<std::mutex> guard(s.lock);
  // A box the prompt left open (it ended the program) is closed here; its thread is waited for.
  s.box_closed = true;
  s.changed.notify_all();
  s.changed.wait(guard, [&] { return s.box_returned; });
  if (s.answerer.joinable()) s.answerer.join();
  outcome.shown = s.shown;
  return outcome;
}

class DiscPrompt : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
    port::disc::set_prompt_host(&kScriptedHost);
  }
  void TearDown() override {
    port::disc::set_prompt_host(nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
};

TEST_F(DiscPrompt, EachAnswerEndsThePromptAsTheUserChose) {
  using Shown = std::vector<std::string>;
  const std::string box = "box: Super Ruvio Solvane - game data";
  const struct {
    Box box;
    Dialog dialog;
    const char* path;  // or the exit code below
    int exit_code;
    Shown shown;
    const char* log;
  } cases[] = {
      // A drop closes the box and is taken at once; no dialog opens.
      {Box::kDrop, Dialog::kNone, kDropped, -1, {box, "box closed"}, "[port] disc: dropped /dropped/disc.iso\n"},
      {Box::kQuit, Dialog::kNone, "", 0, {box}, ""},
      {Box::kCancel, Dialog::kNone, "", 0, {box}, ""},
      // Nobody could be asked for the missing data: a failure, with what to do instead.
      {Box::kUnavailable, Dialog::kNone, "", 1, {box},
       "[port] disc: the disc prompt cannot be shown: no message boxes here\n"
       "[port] disc: give the disc image or disc folder as the program's argument\n"},
      {Box::kOk, Dialog::kPick, kPicked[0], -1, {box, "file dialog"}, ""},
      {Box::kFolder, Dialog::kPick, kPicked[0], -1, {box, "folder dialog"}, ""},
      {Box::kOk, Dialog::kCancel, "", 0, {box, "file dialog"}, ""},
      {Box::kOk, Dialog::kUnavailable, "", 1, {box, "file dialog"},
       "[port] disc: the file dialog cannot be shown: no dialogs here\n"
       "[port] disc: give the disc image or disc folder as the program's argument\n"},
      // While the dialog is open a quit request is ignored, and a drop is taken (without closing it).
      {Box::kOk, Dialog::kQuitThenPick, kPicked[0], -1, {box, "file dialog"}, ""},
      {Box::kOk, Dialog::kDrop, kDropped, -1, {box, "file dialog"}, ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = ask(c.box, c.dialog);
    const std::string name = "box " + std::to_string(int(c.box)) + ", dialog " + std::to_string(int(c.dialog));
    EXPECT_EQ(c.path, outcome.path) << name;
    EXPECT_EQ(c.exit_code, outcome.exit_code) << name;
    EXPECT_EQ(c.shown, outcome.shown) << name;
    const std::string asked = "[port] disc: The game data was not found. (asking for the disc)\n";
    EXPECT_EQ(asked + c.log, outcome.log) << name;
  }
}

TEST_F(DiscPrompt, ADialogLeftOpenByADropDoesNotAnswerALaterAttempt) {
  ASSERT_EQ(kDropped, ask(Box::kOk, Dialog::kDrop).path);
  // The next attempt's dialog is cancelled; the first one's late answer comes after that.
  const Outcome later = ask(Box::kOk, Dialog::kCancelThenLateAnswer);
  EXPECT_EQ("", later.path);
  EXPECT_EQ(0, later.exit_code);
}

}  // namespace
