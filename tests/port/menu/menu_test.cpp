// The settings menu's rules without a window: its scale and window size, the menu test's switch and
// steps, opening and closing with the GUI's navigation flags, and the key capture of a binding.
#include "port/menu.h"
#include "port/menu_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "port/automation.h"
#include "port/menu_kit.h"
#include "port/move_test.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"

namespace {

using port::menu::MenuTest;
using port::menu::MenuTestStep;

TEST(MenuScale, FollowsTheDisplayHeightWithinItsBounds) {
  struct Case {
    float height, s;
  };
  const Case cases[] = {{720.0f, 0.6667f}, {2160.0f, 2.0f}, {540.0f, 0.62f}, {1080.0f, 1.0f}, {4320.0f, 2.2f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(port::menu::ui_scale_for(c.height), c.s, 1e-4f) << "display height " << c.height;
  }
}

TEST(MenuWindow, WidthAndHeightOnTheDisplay) {
  struct Case {
    float width, height, s, expected_width, expected_height;
  };
  const Case cases[] = {
      {1600.0f, 1080.0f, 1.0f, 1152.0f, 907.2f},     // 0.72 x 1600
      {1200.0f, 1080.0f, 1.0f, 1152.0f, 907.2f},     // 864 is below 900: 0.96 x 1200
      {1280.0f, 720.0f, 720.0f / 1080.0f, 906.667f, 604.8f},  // 1360 s
      {3840.0f, 2160.0f, 2.0f, 2720.0f, 1814.4f},
  };
  for (const Case& c : cases) {
    const port::menu::WindowSize got = port::menu::window_size_for(c.width, c.height, c.s);
    EXPECT_NEAR(got.width, c.expected_width, 0.01f) << c.width << "x" << c.height << " at s " << c.s;
    EXPECT_NEAR(got.height, c.expected_height, 0.01f) << c.width << "x" << c.height << " at s " << c.s;
  }
}

TEST(MenuTestSwitch, AcceptsAllOrAPageWithAnOptionalCount) {
  struct Case {
    const char* value;
    bool valid, all;
    int page, at;
    bool after_control = false;
  };
  const Case cases[] = {
      {"all", true, true, 0, 120},  {"3", true, false, 3, 120},  {"7@200", true, false, 7, 200},
      {"all@5", true, true, 0, 5},  {"0@0", true, false, 0, 0},  {"8", false, false, 0, 120},
      {"-1", false, false, 0, 120}, {"x", false, false, 0, 120}, {"", false, false, 0, 120},
      {"3@", false, false, 0, 120}, {"3@x", false, false, 0, 120}, {"all@12a", false, false, 0, 120},
      {"07", false, false, 0, 120}, {"alls", false, false, 0, 120}, {"3@-5", false, false, 0, 120},
      {"3@9999999999", false, false, 0, 120},
      {"all@+60", true, true, 0, 60, true}, {"5@+0", true, false, 5, 0, true}, {"3@+", false, false, 0, 120},
      {"3@++2", false, false, 0, 120}, {"3@+-2", false, false, 0, 120}, {"3+@2", false, false, 0, 120},
  };
  for (const Case& c : cases) {
    const char* error = nullptr;
    const MenuTest got = port::menu::parse_menu_test(c.value, &error);
    EXPECT_EQ(got.valid, c.valid) << '"' << c.value << '"';
    EXPECT_EQ(got.valid, error == nullptr) << '"' << c.value << "\": " << (error ? error : "(no reason)");
    if (!c.valid) continue;
    EXPECT_EQ(got.all, c.all) << c.value;
    EXPECT_EQ(got.page, c.page) << c.value;
    EXPECT_EQ(got.at, c.at) << c.value;
    EXPECT_EQ(got.after_control, c.after_control) << c.value;
  }
}

// Every draw of a run: which page opens, which page is shown and which shots are asked for.
struct TestRun {
  std::vector<std::pair<std::int64_t, int>> opened, shown;
  std::vector<std::pair<std::int64_t, std::int32_t>> shots;
};
TestRun run(const char* value, std::int64_t draws) {
  const MenuTest test = port::menu::parse_menu_test(value, nullptr);
  TestRun r;
  for (std::int64_t d = 0; d < draws; ++d) {
    const MenuTestStep step = port::menu::menu_test_step(test, d);
    if (step.open_page >= 0) r.opened.push_back({d, step.open_page});
    if (step.show_page >= 0) r.shown.push_back({d, step.show_page});
    if (step.shot != 0) r.shots.push_back({d, step.shot});
  }
  return r;
}

TEST(MenuTestSteps, OnePageOpensAtTheCountAndIsShotThirtyDrawsLater) {
  const TestRun r = run("3@10", 2000);
  EXPECT_EQ(r.opened, (std::vector<std::pair<std::int64_t, int>>{{10, 3}}));
  EXPECT_TRUE(r.shown.empty());
  EXPECT_EQ(r.shots, (std::vector<std::pair<std::int64_t, std::int32_t>>{{40, 700003}}));
}

TEST(MenuTestSteps, AllVisitsEachPageForFortyDraws) {
  const TestRun r = run("all", 2000);
  EXPECT_EQ(r.opened, (std::vector<std::pair<std::int64_t, int>>{{120, 0}}));
  std::vector<std::pair<std::int64_t, int>> shown;
  std::vector<std::pair<std::int64_t, std::int32_t>> shots;
  for (int page = 0; page < 8; ++page) {
    if (page > 0) shown.push_back({120 + 40 * page, page});
    shots.push_back({150 + 40 * page, 700000 + page});
  }
  EXPECT_EQ(r.shown, shown);
  EXPECT_EQ(r.shots, shots);
  EXPECT_TRUE(run("9", 2000).shots.empty());
}

TEST(MenuEscape, OpensOnlyOutsideTextFieldsAndNeverWhileCapturing) {
  struct Case {
    bool capturing, open, multiplayer, text_input, toggles;
  };
  const Case cases[] = {
      {false, false, false, false, true},   // opens
      {false, true, false, false, true},    // closes
      {false, false, false, true, false},   // typing in a multiplayer text field
      {false, true, false, true, true},     // an open menu closes even so
      {false, false, true, false, false},   // the multiplayer menu has Esc
      {true, true, false, false, false},    // Esc cancels the key capture instead
      {true, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::menu::escape_toggles(c.capturing, c.open, c.multiplayer, c.text_input), c.toggles)
        << "capturing " << c.capturing << ", open " << c.open << ", multiplayer " << c.multiplayer << ", text input "
        << c.text_input;
  }
}

// The GUI side the window gives: the navigation flags of a real GUI context.
class MenuOpenClose : public ::testing::Test {
 protected:
  void SetUp() override {
    port::menu::reset();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // No font files in the scratch folder: the GUI's own font, with the side given all the same.
    port::menu::load_fonts();
  }
  void TearDown() override {
    if (port::menu::is_open()) port::menu::toggle();
    ImGui::DestroyContext();
    port::menu::reset();
  }
  platform::test::ScratchDir dir_;
  platform::test::ScopedEnv data_{"XDG_DATA_HOME", dir_.path()};
};

TEST_F(MenuOpenClose, NavigationIsTheMenusWhileOpenAndTheGamesAfter) {
  struct Case {
    ImGuiConfigFlags before, while_open, after;
  };
  const ImGuiConfigFlags kb = ImGuiConfigFlags_NavEnableKeyboard, pad = ImGuiConfigFlags_NavEnableGamepad;
  const Case cases[] = {{0, kb | pad, 0}, {pad, kb | pad, kb | pad}, {kb, kb | pad, 0}};
  for (const Case& c : cases) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags = c.before;
    port::menu::toggle();
    EXPECT_TRUE(port::menu::is_open());
    EXPECT_EQ(io.ConfigFlags & (kb | pad), c.while_open) << "before " << c.before;
    port::menu::toggle();
    EXPECT_FALSE(port::menu::is_open());
    EXPECT_EQ(io.ConfigFlags & (kb | pad), c.after) << "before " << c.before;
  }
}

TEST_F(MenuOpenClose, OpeningAndClosingEndAKeyCapture) {
  port::menu::start_binding_capture(8);
  EXPECT_TRUE(port::menu::is_capturing());
  port::menu::toggle();
  EXPECT_EQ(port::menu::capturing_binding(), -1);
  port::menu::start_binding_capture(3);
  port::menu::toggle();
  EXPECT_EQ(port::menu::capturing_binding(), -1);
  EXPECT_FALSE(port::menu::is_capturing());
}

// The key capture of binding "A" (index 8, held on key 4) over a series of keyboard states.
TEST(MenuKeyCapture, EscapeKeepsBackspaceClearsAndAHeldKeyIsNotTaken) {
  constexpr int kA = 8, kSpace = 44, kEscape = 41, kBackspace = 42, kJ = 13;
  struct Case {
    const char* what;
    std::vector<std::vector<int>> frames;  // the keys down in each step
    std::int32_t binding;
    bool capturing;
  };
  const Case cases[] = {
      {"escape after a release", {{}, {kEscape}}, 4, false},
      {"backspace after a release", {{}, {kBackspace}}, 0, false},
      {"a new key", {{}, {kJ}}, kJ, false},
      {"space held from the click", {{kSpace}, {kSpace}, {kSpace}}, 4, true},
      {"space released, pressed again", {{kSpace}, {}, {kSpace}}, kSpace, false},
      {"the lowest of two keys", {{}, {kJ, kSpace}}, kJ, false},
      {"escape held from the click", {{kEscape}, {kEscape}}, 4, true},
      {"nothing pressed", {{}, {}, {}}, 4, true},
  };
  for (const Case& c : cases) {
    port::menu::reset();
    port::Settings settings = port::settings::defaults();
    settings.keys[kA] = 4;
    port::menu::start_binding_capture(kA);
    bool ended = false;
    for (const std::vector<int>& down : c.frames) {
      bool keys[512] = {};
      for (int k : down) keys[k] = true;
      ended = port::menu::binding_capture_step(settings, keys, 512);
    }
    EXPECT_EQ(settings.keys[kA], c.binding) << c.what;
    EXPECT_EQ(port::menu::capturing_binding() == kA, c.capturing) << c.what;
    EXPECT_EQ(ended, !c.capturing) << c.what;
  }
  port::menu::reset();
}

// A keyboard state shorter than the scancode range: only its own entries are read, whatever lies
// behind it in memory.
TEST(MenuKeyCapture, ReadsOnlyTheStateItWasGiven) {
  port::menu::reset();
  port::Settings settings = port::settings::defaults();
  settings.keys[0] = 82;
  constexpr int kCount = 45;
  std::unique_ptr<bool[]> memory(new bool[512]);
  for (int i = 0; i < 512; ++i) memory[i] = i >= kCount;
  port::menu::start_binding_capture(0);
  EXPECT_FALSE(port::menu::binding_capture_step(settings, memory.get(), kCount));  // nothing down: armed
  EXPECT_FALSE(port::menu::binding_capture_step(settings, memory.get(), kCount));
  EXPECT_EQ(settings.keys[0], 82);
  EXPECT_EQ(port::menu::capturing_binding(), 0);
  memory[44] = true;
  EXPECT_TRUE(port::menu::binding_capture_step(settings, memory.get(), kCount));
  EXPECT_EQ(settings.keys[0], 44);
  // Fewer than two entries say nothing about the keys: the capture arms and waits.
  port::menu::start_binding_capture(0);
  EXPECT_FALSE(port::menu::binding_capture_step(settings, memory.get() + 100, 1));
  EXPECT_FALSE(port::menu::binding_capture_step(settings, nullptr, 0));
  EXPECT_EQ(port::menu::capturing_binding(), 0);
  port::menu::reset();
}

TEST(MenuTestSwitch, ARefusedValueIsLoggedAndIgnored) {
  platform::test::ScopedEnv env("KVR_PORT_MENU_TEST", "9");
  port::menu::reset();
  (void)port::take_test_screenshot_request();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 400; ++i) port::menu::run_menu_test();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[port] menu test: KVR_PORT_MENU_TEST=\"9\" ignored: it names no page: \"all\" or 0 to 7 are known\n");
  EXPECT_FALSE(port::menu::is_open());
  EXPECT_EQ(port::take_test_screenshot_request(), 0u);
  port::menu::reset();
}

TEST(MenuTestSwitch, APageOpensAtItsCountAndAsksForItsShot) {
  for (const bool after_control : {false, true}) {
    const char* const value = after_control ? "2@+3" : "2@3";
    SCOPED_TRACE(value);
    platform::test::ScopedEnv env("KVR_PORT_MENU_TEST", value);
    port::menu::reset();
    port::automation::state() = {};
    (void)port::take_test_screenshot_request();
    testing::internal::CaptureStderr();
    if (after_control) {
      // However long the stage takes to load, nothing happens before the control mark.
      for (int i = 0; i < 500; ++i) port::menu::run_menu_test();
      EXPECT_FALSE(port::menu::is_open());
      port::automation::state().control_counter = 1;
    }
    for (int i = 0; i < 3; ++i) port::menu::run_menu_test();
    EXPECT_FALSE(port::menu::is_open());
    port::menu::run_menu_test();
    EXPECT_TRUE(port::menu::is_open());
    EXPECT_EQ(port::menu::page(), 2);
    for (int i = 0; i < 29; ++i) port::menu::run_menu_test();
    EXPECT_EQ(port::take_test_screenshot_request(), 0u);
    port::menu::run_menu_test();
    EXPECT_EQ(port::take_test_screenshot_request(), 700002u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[port] menu opened\n");
  }
  port::menu::reset();
  port::automation::state() = {};
}

// Opened by hand while the stage loads and left on another page: when its count comes the test
// shows its own page, so that each shot holds the page its log line names.
TEST(MenuTestSwitch, AMenuOpenedBeforeTheCountShowsTheTestsPage) {
  struct Case {
    const char* value;
    int page;
    std::uint32_t shot;
  };
  for (const Case& c : {Case{"all@+3", 0, 700000u}, Case{"5@+3", 5, 700005u}}) {
    SCOPED_TRACE(c.value);
    platform::test::ScopedEnv env("KVR_PORT_MENU_TEST", c.value);
    port::menu::reset();
    port::automation::state() = {};
    (void)port::take_test_screenshot_request();
    testing::internal::CaptureStderr();
    port::menu::run_menu_test();
    port::menu::toggle();
    port::menu::set_page(3);
    port::automation::state().control_counter = 1;
    for (int i = 0; i < 4; ++i) port::menu::run_menu_test();
    EXPECT_TRUE(port::menu::is_open());
    EXPECT_EQ(port::menu::page(), c.page);
    for (int i = 0; i < 30; ++i) port::menu::run_menu_test();
    EXPECT_EQ(port::menu::page(), c.page);
    EXPECT_EQ(port::take_test_screenshot_request(), c.shot);
    (void)testing::internal::GetCapturedStderr();
  }
  port::menu::reset();
  port::automation::state() = {};
}

// A font's table directory whose tables lie past the file's end, as in a file cut short.
void write_truncated_font(const std::string& file) {
  std::string bytes("\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00", 12);
  for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca"}) {
    bytes += tag;
    bytes += std::string("\x00\x00\x00\x00\x7f\xff\x00\x00\x00\x00\x01\x00", 12);  // sum, offset, length
  }
  std::ofstream(file, std::ios::binary) << bytes;
}

// The smallest TrueType font the font loader takes: one empty glyph, a Unicode map of nothing.
void write_tiny_font(const std::string& file) {
  const auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  const auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  std::string head, hhea, maxp, cmap, loca, glyf, hmtx;
  u32(head, 0x10000), u32(head, 0x10000), u32(head, 0), u32(head, 0x5F0F3CF5), u16(head, 0), u16(head, 1000);
  for (int i = 0; i < 4; ++i) u32(head, 0);  // created, modified
  u16(head, 0), u16(head, 0), u16(head, 1000), u16(head, 1000), u16(head, 0), u16(head, 8), u16(head, 2);
  u16(head, 0), u16(head, 0);  // short offsets, glyph format 0
  u32(hhea, 0x10000), u16(hhea, 800), u16(hhea, 0x10000 - 200);
  for (int i = 0; i < 13; ++i) u16(hhea, i == 3 ? 500 : i == 6 ? 1 : 0);
  u16(hhea, 1);  // one metric
  u32(maxp, 0x10000), u16(maxp, 1);
  for (int i = 0; i < 13; ++i) u16(maxp, i == 4 ? 2 : 0);
  u16(cmap, 0), u16(cmap, 1), u16(cmap, 3), u16(cmap, 1), u32(cmap, 12);
  for (unsigned v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u}) u16(cmap, v);
  u16(loca, 0), u16(loca, 0);
  u16(glyf, 0);
  u16(hmtx, 500), u16(hmtx, 0);
  const std::pair<const char*, std::string*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                                                         {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  std::string font, body;
  u32(font, 0x10000), u16(font, 7), u16(font, 64), u16(font, 2), u16(font, 48);
  std::size_t at = 12 + 16 * std::size(tables);
  for (const auto& [tag, data] : tables) {
    font += tag;
    u32(font, 0), u32(font, static_cast<unsigned>(at + body.size())), u32(font, static_cast<unsigned>(data->size()));
    body += *data;
    body.resize((body.size() + 3) & ~std::size_t{3}, '\0');
  }
  std::ofstream(file, std::ios::binary) << font << body;
}

// A usable regular face beside a bold or icon file that is not a font: the line names that file
// and the loaded faces say what they are.
TEST(MenuFonts, UnusableSecondFilesAreNamed) {
  struct Case {
    const char* file;
    std::string lines;  // after the file's path; then the summary line
  };
  const Case cases[] = {
      {nullptr, "[port] menu fonts: Segoe UI\n"},
      {"segoeuib.ttf", " is not a font file the font loader can read, using Segoe UI for bold\n[port] menu fonts: Segoe UI\n"},
      {"SegoeIcons.ttf", " is not a font file the font loader can read, without icons\n[port] menu fonts: Segoe UI\n"},
  };
  for (const Case& c : cases) {
    platform::test::ScratchDir dir;
    platform::test::ScopedEnv data("XDG_DATA_HOME", dir.path());
    std::filesystem::create_directories(dir / "fonts");
    write_tiny_font(dir / "fonts/segoeui.ttf");
    const std::string bad = c.file != nullptr ? dir / (std::string("fonts/") + c.file) : std::string();
    if (c.file != nullptr) std::ofstream(bad) << "not a font at all";
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    testing::internal::CaptureStderr();
    port::menu::load_fonts();
    const std::string got = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.file != nullptr ? "[port] menu: " + bad + c.lines : c.lines) << (c.file ? c.file : "none");
    ImGui::DestroyContext();
  }
}

// A load that finds no fonts (a new GUI, the files gone) keeps none of an earlier load's, which
// belonged to the earlier GUI's atlas.
TEST(MenuFonts, ALoadWithoutFontFilesKeepsNoneOfAnEarlierLoad) {
  platform::test::ScratchDir dir;
  std::filesystem::create_directories(dir / "fonts");
  write_tiny_font(dir / "fonts/segoeui.ttf");
  for (bool files : {true, false}) {
    platform::test::ScopedEnv data("XDG_DATA_HOME", files ? dir.path() : (dir / "none"));
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    testing::internal::CaptureStderr();
    port::menu::load_fonts();
    (void)testing::internal::GetCapturedStderr();
    const port::menu::detail::Fonts& f = port::menu::detail::fonts();
    EXPECT_EQ(f.base != nullptr, files);
    EXPECT_EQ(f.title != nullptr, files);
    ImGui::DestroyContext();
  }
}

// The font files of the user's font folder that the menu does not use, and what it says.
TEST(MenuFonts, UnusableFilesFallBackToTheGuisFont) {
  struct Case {
    const char* what;
    void (*make)(const std::string& file);
    std::string line;  // after "[port] menu: " and the file's path, or the whole line when no path
  };
  const Case cases[] = {
      {"no file", [](const std::string&) {}, "[port] menu: Segoe UI not found, using ImGui's font\n"},
      {"not a font", [](const std::string& file) { std::ofstream(file) << "not a font at all"; },
       " is not a font file the font loader can read, using ImGui's font\n"},
      {"empty", [](const std::string& file) { std::ofstream{file}; },
       " is not a font file the font loader can read, using ImGui's font\n"},
      {"truncated", &write_truncated_font, " is not a font file the font loader can read, using ImGui's font\n"},
  };
  for (const Case& c : cases) {
    platform::test::ScratchDir dir;
    platform::test::ScopedEnv data("XDG_DATA_HOME", dir.path());
    std::filesystem::create_directories(dir / "fonts");
    const std::string file = dir / "fonts/segoeui.ttf";
    c.make(file);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    testing::internal::CaptureStderr();
    port::menu::load_fonts();
    const std::string got = testing::internal::GetCapturedStderr();
    const std::string expected = c.line[0] == '[' ? c.line : "[port] menu: " + file + c.line;
    EXPECT_EQ(got, expected) << c.what;
    // The GUI's own font is there for the menu to scale.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1) << c.what;
    ImGui::DestroyContext();
  }
}

// The switch's knob moves toward its flag by min(1, 14 x frame time) of the rest each frame.
TEST(MenuToggleSwitch, KnobEasesTowardTheFlag) {
  struct Case {
    float frame_time;
    std::vector<float> knob;  // after each frame with the flag on
  };
  const Case cases[] = {
      {1.0f / 60.0f, {14.0f / 60.0f, 1.0f - (46.0f / 60.0f) * (46.0f / 60.0f)}},
      {0.1f, {1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(640.0f, 480.0f);
    io.DeltaTime = c.frame_time;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.Fonts->AddFontDefault();
    bool flag = false;
    std::vector<float> got;
    for (int frame = 0; frame < 3; ++frame) {
      ImGui::NewFrame();
      ImGui::Begin("switch");
      port::menu::toggle_switch("##t", &flag);
      if (frame > 0) got.push_back(ImGui::GetStateStorage()->GetFloat(ImGui::GetID("##t"), -1.0f));
      ImGui::End();
      ImGui::Render();
      flag = true;  // on from the second frame
    }
    ASSERT_EQ(got.size(), c.knob.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.knob[i], 1e-5f) << "frame time " << c.frame_time << ", frame " << i + 1;
    }
    ImGui::DestroyContext();
  }
}

// A headless GUI of `width` x `height` for drawing the menu in; no fonts in the scratch folder.
class MenuDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    port::menu::reset();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImGui::GetStyle().AntiAliasedFill = false;
    testing::internal::CaptureStderr();
    port::menu::load_fonts();
    (void)testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    ImGui::DestroyContext();
    port::menu::reset();
  }
  void frame(const char* status = nullptr) {
    ImGui::NewFrame();
    port::menu::draw(status);
    ImGui::Render();
  }
  platform::test::ScratchDir dir_;
  platform::test::ScopedEnv data_{"XDG_DATA_HOME", dir_.path()};
};

TEST_F(MenuDraw, WindowIsCentredAndLogsEachTimeItIsShown) {
  port::menu::set_page(12);
  testing::internal::CaptureStderr();
  port::menu::toggle();
  for (int i = 0; i < 3; ++i) frame();
  port::menu::toggle();
  frame();
  port::menu::toggle();
  frame();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(port::menu::page(), 0) << "a page out of range shows the first";
  const ImGuiWindow* window = ImGui::FindWindowByName("Settings##port");
  ASSERT_NE(window, nullptr);
  // 906.67 x 604.8 on whole pixels, as the GUI keeps its windows, centred.
  EXPECT_EQ(window->Size.x, 906.0f);
  EXPECT_EQ(window->Size.y, 604.0f);
  EXPECT_EQ(window->Pos.x, 187.0f);
  EXPECT_EQ(window->Pos.y, 58.0f);
  const std::string shown = "[port] menu window at 187,58 (display 1280x720)\n";
  EXPECT_EQ(log, "[port] menu opened\n" + shown + "[port] menu closed\n[port] menu opened\n" + shown) << log;
  // Other windows keep their own style: the menu's is set and restored around its frame.
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, ImGuiStyle().WindowRounding);
}

TEST_F(MenuDraw, StatusTextOnADarkBoxAtFixedDisplayPixels) {
  frame("60.0 fps");
  const ImVec2 size = ImGui::CalcTextSize("60.0 fps");
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  ASSERT_GT(dl->VtxBuffer.Size, 0);
  // The box comes first: its corners bound its vertices.
  const ImDrawVert& first = dl->VtxBuffer[0];
  EXPECT_EQ(first.col, IM_COL32(0, 0, 0, 160));
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  for (const ImDrawVert& v : dl->VtxBuffer) {
    if (v.col != IM_COL32(0, 0, 0, 160)) continue;
    left = std::min(left, v.pos.x), top = std::min(top, v.pos.y);
    right = std::max(right, v.pos.x), bottom = std::max(bottom, v.pos.y);
  }
  EXPECT_FLOAT_EQ(left, 6.0f);
  EXPECT_FLOAT_EQ(top, 5.0f);
  EXPECT_FLOAT_EQ(right, size.x + 14.0f);
  EXPECT_FLOAT_EQ(bottom, size.y + 11.0f);
  // Then the text, green.
  EXPECT_EQ(dl->VtxBuffer.back().col, IM_COL32(96, 255, 96, 255));
  // No text, no box.
  frame("");
  EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
}

}  // namespace
namespace {

// A click on an entry shows its page; a click on the footer's button closes the menu.
TEST_F(MenuDraw, ClicksSelectAPageAndClose) {
  port::menu::toggle();
  frame();
  const auto click = [&](float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
  };
  // Entry 5's middle: 58 + 52 + 12 + 5 x 33.33 + 14.67 lines down, 4 px into its left edge.
  click(200.0f, 303.3f);
  EXPECT_EQ(port::menu::page(), 5);
  // The footer's button: 150 s wide, 24 s from the right edge, in the middle of the 62 s bar.
  click(1093.0f - 16.0f - 50.0f, 662.0f - 20.67f);
  EXPECT_FALSE(port::menu::is_open());
}

// Keyboard alone: down the navigation to Gameplay, right into its first switch, down to the next,
// Space flips it, left goes back to the entry.
TEST_F(MenuDraw, KeysReachThePagesControlsAndComeBack) {
  port::settings_record = port::settings::defaults();
  port::menu::toggle();
  frame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto key = [&](ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    frame();
    ImGui::GetIO().AddKeyEvent(k, false);
    frame();
    frame();
  };
  const auto in_page = [&] { return g.NavWindow != nullptr && std::string(g.NavWindow->Name).find("/##page") != std::string::npos; };
  for (int i = 0; i < 6; ++i) key(ImGuiKey_DownArrow);
  EXPECT_EQ(port::menu::page(), 5);
  EXPECT_FALSE(in_page());
  const ImGuiID entry = g.NavId;
  key(ImGuiKey_RightArrow);
  EXPECT_TRUE(in_page()) << (g.NavWindow ? g.NavWindow->Name : "no window");
  EXPECT_FALSE(port::settings_record.skip_intro) << "entering the page focuses its first switch without flipping it";
  key(ImGuiKey_DownArrow);
  EXPECT_TRUE(in_page());
  EXPECT_FALSE(port::settings_record.skip_cutscenes);
  key(ImGuiKey_Space);
  EXPECT_TRUE(port::settings_record.skip_cutscenes) << "Space on the second switch";
  key(ImGuiKey_LeftArrow);
  EXPECT_EQ(g.NavId, entry);
  EXPECT_EQ(port::menu::page(), 5);
  port::settings_record = port::settings::defaults();
}

}  // namespace
