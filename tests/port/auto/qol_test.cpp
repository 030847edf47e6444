// The quality-of-life record, its cheats, volumes and messages, the fast-forward key capture and
// the Gameplay page drawn in a headless GUI context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "imgui.h"
#include "imgui_internal.h"
#include "port/audio/audio.h"
#include "port/console/dsp/dsp_mixer.h"
#include "tests/port/auto/fake_game.h"

namespace {

using kvr_test::count_lines;
using kvr_test::FakeGame;
namespace qol = port::qol;

void all_options_on() {
  port::Settings& s = port::settings_record;
  s.skip_intro = s.skip_cutscenes = s.auto_save = s.continue_after_shine = true;
  s.camera_invert_x = s.camera_invert_y = s.infinite_lives = s.infinite_water = true;
  s.text_speed = 2;
  s.camera_speed = 151;
}

TEST(QolRecord, BitsOnAndOffline) {
  struct Case {
    bool online;
    const char* ff;
    std::uint8_t flags, speed;
  } cases[] = {
      {false, nullptr, 0xFF, 1}, {true, nullptr, 0x33, 1}, {true, "4", 0x33, 1},
      {false, "3", 0xFF, 2},     {false, "9", 0xFF, 4},    {false, "1", 0xFF, 1},
      {false, "0", 0xFF, 1},
      // Garbage and numbers past any integer: above 1 and at least 4 means 4.
      {false, "4294967298", 0xFF, 4}, {false, "99999999999999999999999", 0xFF, 4},
      {false, "-3", 0xFF, 1},         {false, "fast", 0xFF, 1},
  };
  for (const Case& c : cases) {
    FakeGame game;
    game.is_online = c.online;
    if (c.ff != nullptr) setenv("KVR_PORT_FF", c.ff, 1);
    all_options_on();
    port::QolRecord r;
    qol::current_options(&r);
    EXPECT_EQ(r.flags, c.flags) << c.online << " " << (c.ff ? c.ff : "-");
    EXPECT_EQ(r.text_speed, 2);
    EXPECT_EQ(r.camera_speed_half, 75);
    EXPECT_EQ(r.game_speed, c.speed) << (c.ff ? c.ff : "-");
    for (std::uint8_t b : r.reserved) EXPECT_EQ(b, 0);
  }
}

TEST(QolRecord, GettersAndTheCameraStick) {
  FakeGame game;
  port::settings_record.camera_speed = 150;
  port::settings_record.camera_invert_x = true;
  port::settings_record.text_speed = 1;
  EXPECT_EQ(qol::game_speed_factor(), 1);
  qol::freeze_options();
  EXPECT_EQ(qol::text_speed(), 1);
  EXPECT_FALSE(qol::skip_intro());
  float x = 2, y = -4;
  qol::apply_camera_options(&x, &y);
  EXPECT_FLOAT_EQ(x, -3.0f);
  EXPECT_FLOAT_EQ(y, -6.0f);
  // Fixed for the frame: a later settings change waits for the next fix.
  port::settings_record.text_speed = 2;
  EXPECT_EQ(qol::text_speed(), 1);
  qol::freeze_options();
  EXPECT_EQ(qol::text_speed(), 2);

  FakeGame plain;
  float a = 2, b = -4;
  qol::apply_camera_options(&a, &b);
  EXPECT_FLOAT_EQ(a, 2.0f);
  EXPECT_FLOAT_EQ(b, -4.0f);
}

TEST(QolRecord, VolumeBySoundId) {
  FakeGame game;
  port::settings_record.volume_music = 10;
  port::settings_record.volume_sfx = 30;
  port::settings_record.volume_voices = 70;
  const struct {
    std::uint32_t id;
    float factor;
  } cases[] = {{0, 0.1f},      {0x7812, 0.7f}, {0x7FFF, 0.7f}, {0x8800, 0.7f}, {0x8FFF, 0.7f},
               {0x9000, 0.3f}, {0x7000, 0.3f}, {0x8000, 0.3f}, {1, 0.3f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(port::qol::volume_for_sound(c.id), c.factor) << std::hex << c.id;
  EXPECT_TRUE(port::qol::volumes_adjusted());
}

TEST(QolCheats, InfiniteLivesAndWaterInAStage) {
  struct Case {
    const char* name;
    bool online, running;
    int director;
    int lives, want;
  } cases[] = {
      {"running stage", false, true, 4, 2, 3},   {"three left", false, true, 4, 3, 3},
      {"many left", false, true, 4, 7, 7},        {"not running", false, false, 4, 2, 2},
      {"no stage", false, true, -1, 2, 2},        {"online", true, true, 4, 2, 2},
  };
  for (const Case& c : cases) {
    FakeGame game;
    game.is_online = c.online;
    game.running = c.running;
    game.director = c.director;
    game.flags[0x20001] = c.lives;
    port::settings_record.infinite_lives = true;
    qol::freeze_options();
    EXPECT_EQ(game.flag(0x20001), c.want) << c.name;
  }
  FakeGame game;
  port::settings_record.infinite_water = true;
  game.p.tank_capacity = 100;
  game.p.water = 10;
  qol::freeze_options();
  EXPECT_EQ(game.water, -1);  // no backpack
  game.p.has_backpack = true;
  qol::freeze_options();
  EXPECT_EQ(game.water, 100);
}

TEST(QolMessage, ShownFor150Frames) {
  FakeGame game;
  game.now = 1000;
  qol::show_message("Game saved");
  EXPECT_EQ(count_lines("[qol] Game saved\n"), 1);
  EXPECT_STREQ(qol::message_at(1000), "Game saved");
  EXPECT_STREQ(qol::message_at(1149), "Game saved");
  EXPECT_EQ(qol::message_at(1150), nullptr);
  qol::show_message(std::string(200, 'm').c_str());
  EXPECT_EQ(std::string(qol::message_at(1000)).size(), 95u);
}

std::uint64_t g_millis = 0;
std::uint64_t test_clock() { return g_millis; }

TEST(QolFocusPause, ScriptPausesOnceAtItsFrame) {
  FakeGame game;
  g_millis = 10000;
  qol::set_millisecond_clock(test_clock);
  setenv("KVR_PORT_FOCUSSCRIPT", "600:200", 1);
  game.now = 600;
  EXPECT_FALSE(qol::focus_pause_wanted());  // the option is off
  port::settings_record.pause_on_focus_loss = true;
  game.now = 599;
  EXPECT_FALSE(qol::focus_pause_wanted());
  game.now = 600;
  EXPECT_TRUE(qol::focus_pause_wanted());
  game.is_online = true;
  EXPECT_FALSE(qol::focus_pause_wanted());
  game.is_online = false;
  g_millis += 199;
  EXPECT_TRUE(qol::focus_pause_wanted());
  g_millis += 1;
  EXPECT_FALSE(qol::focus_pause_wanted());
  game.now = 5000;
  EXPECT_FALSE(qol::focus_pause_wanted());
  qol::set_millisecond_clock(nullptr);

  qol::set_focus_paused(true);
  qol::set_focus_paused(true);
  EXPECT_TRUE(qol::paused_by_focus());
  qol::set_focus_paused(false);
  EXPECT_EQ(count_lines("[qol] paused (window focus)\n"), 1);
  EXPECT_EQ(count_lines("[qol] resumed (window focus)\n"), 1);
}

// The audio DMA, on the OS timer thread, stops while the game is paused for the focus.
TEST(QolFocusPause, TheAudioDmaStopsWhilePaused) {
  FakeGame game;
  port::audio::install();
  port::audio::DspMixer* mixer = port::audio::set_dsp_mixer(nullptr);
  port::audio::set_dsp_mixer(mixer);
  ASSERT_NE(mixer, nullptr);
  qol::set_focus_paused(true);
  bool paused = false;
  std::thread timer([&] { paused = mixer->paused_by_focus(); });
  timer.join();
  EXPECT_TRUE(paused);
  qol::set_focus_paused(false);
  EXPECT_FALSE(mixer->paused_by_focus());
}

// A frame the game never reaches never pauses; garbage pauses nothing.
TEST(QolFocusPause, ScriptValuesOutOfRange) {
  for (const char* script : {"4294967896:2000", "99999999999999999999:2000", "-1:2000", "x:2000", "600:-5"}) {
    FakeGame game;
    g_millis = 10000;
    qol::set_millisecond_clock(test_clock);
    port::settings_record.pause_on_focus_loss = true;
    setenv("KVR_PORT_FOCUSSCRIPT", script, 1);
    for (std::uint32_t f : {0u, 600u, 0xFFFFFFFEu}) {
      game.now = f;
      EXPECT_FALSE(qol::focus_pause_wanted()) << script << " at " << f;
    }
    qol::set_millisecond_clock(nullptr);
  }
}

std::set<int> g_held;
bool held(int code) { return g_held.count(code) != 0; }

TEST(QolKeyCapture, ReturnAndSpaceIgnoredEscapeKeepsTheKey) {
  FakeGame game;
  port::settings_record.fast_forward_key = 9;
  struct Step {
    std::set<int> keys;
    bool capturing;
    int key;
  } steps[] = {
      {{40}, true, 9},       // the Return that pressed the button: not armed yet
      {{}, true, 9},         // armed
      {{40, 44}, true, 9},   // Return and Space are passed over
      {{41}, false, 9},      // Escape: no change
  };
  std::uint64_t gui_frame = 50;
  qol::start_key_capture(gui_frame);
  for (const Step& s : steps) {
    g_held = s.keys;
    qol::key_capture_step(held, ++gui_frame);
    EXPECT_EQ(qol::capturing_key(), s.capturing);
    EXPECT_EQ(port::settings_record.fast_forward_key, s.key);
  }
  qol::start_key_capture(gui_frame);
  g_held = {};
  qol::key_capture_step(held, ++gui_frame);
  g_held = {40, 225, 7};  // the lowest scancode apart from Return wins
  qol::key_capture_step(held, ++gui_frame);
  EXPECT_FALSE(qol::capturing_key());
  EXPECT_EQ(port::settings_record.fast_forward_key, 7);
}

// A capture belongs to the page on screen: once the page was not drawn for a frame (the menu was
// closed, another page shown), it is over without a change, and the key that brings the page
// back is not taken.
TEST(QolKeyCapture, EndsWhenThePageIsNotDrawn) {
  FakeGame game;
  port::settings_record.fast_forward_key = 9;
  qol::start_key_capture(100);
  g_held = {};
  qol::key_capture_step(held, 101);  // armed
  EXPECT_TRUE(qol::capturing_key());
  g_held = {58};                      // the menu's key, held as the page comes back
  qol::key_capture_step(held, 140);
  EXPECT_FALSE(qol::capturing_key());
  EXPECT_EQ(port::settings_record.fast_forward_key, 9);
  qol::key_capture_step(held, 141);
  EXPECT_EQ(port::settings_record.fast_forward_key, 9);
}

void begin_gui(float width, float height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  io.IniFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  io.Fonts->AddFontDefault();
  // No anti-aliasing fringe: shapes end where they were asked to.
  ImGui::GetStyle().AntiAliasedFill = ImGui::GetStyle().AntiAliasedLines = false;
  ImGui::NewFrame();
}

// Draws the page once in a fresh headless GUI context and returns its text.
std::string draw_page() {
  begin_gui(1280, 720);
  ImGui::Begin("Settings");
  ImGui::LogToBuffer();
  qol::gameplay_page(port::settings_record);
  const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::End();
  ImGui::Render();
  ImGui::DestroyContext();
  return text;
}

TEST(QolGameplayPage, DrawsHeadlessWithOnlineReasonsAndTheKeyButton) {
  {
    FakeGame game;
    const std::string text = draw_page();
    EXPECT_NE(text.find("Conveniences on top of the original game."), std::string::npos);
    EXPECT_NE(text.find("(none)"), std::string::npos);
    EXPECT_NE(text.find("none shows both at any time."), std::string::npos);
    EXPECT_EQ(text.find("Off during online play"), std::string::npos);
    EXPECT_EQ(text.find("Free camera distance"), std::string::npos);
  }
  {
    FakeGame game;
    game.is_online = true;
    port::settings_record.free_camera = true;
    const std::string text = draw_page();
    EXPECT_NE(text.find("Online play: the settings"), std::string::npos);
    // Auto-save, stay after a Shine, fast-forward, focus pause and the two cheats.
    std::size_t n = 0;
    for (std::size_t at = text.find("Off during online play"); at != std::string::npos;
         at = text.find("Off during online play", at + 1)) {
      ++n;
    }
    EXPECT_EQ(n, 6u);
    EXPECT_NE(text.find("Free camera distance"), std::string::npos);
  }
  {
    FakeGame game;
    qol::start_key_capture(0);  // the page is drawn in the new context's first frame
    const std::string text = draw_page();
    EXPECT_NE(text.find("Press a key..."), std::string::npos);
  }
}

// The top and bottom of what the overlay drew on the foreground layer; false when nothing.
bool overlay_extent(float width, float height, float* top, float* bottom) {
  begin_gui(width, height);
  qol::trackers_overlay();
  const ImDrawList* dl = ImGui::GetForegroundDrawList();
  bool any = dl->VtxBuffer.Size > 0;
  *top = 1e9f;
  *bottom = -1e9f;
  for (const ImDrawVert& v : dl->VtxBuffer) {
    *top = std::min(*top, v.pos.y);
    *bottom = std::max(*bottom, v.pos.y);
  }
  ImGui::Render();
  ImGui::DestroyContext();
  return any;
}

TEST(QolOverlay, MessageAndFastForwardMarkPlacement) {
  FakeGame game;
  game.now = 1000;
  float top = 0, bottom = 0;
  EXPECT_FALSE(overlay_extent(1200, 600, &top, &bottom));
  qol::show_message("Game saved");
  ASSERT_TRUE(overlay_extent(1200, 600, &top, &bottom));
  EXPECT_FLOAT_EQ(top, 600 * 0.82f - 4);  // scale 1 at 600 lines: box 4 above the text
  ASSERT_TRUE(overlay_extent(1200, 1800, &top, &bottom));
  EXPECT_FLOAT_EQ(top, 1800 * 0.82f - 4 * 2.5f);  // scale capped at 2.5
  game.now = 1150;
  EXPECT_FALSE(overlay_extent(1200, 600, &top, &bottom));

  setenv("KVR_PORT_FF", "4", 1);
  qol::freeze_options();
  ASSERT_TRUE(overlay_extent(1200, 600, &top, &bottom));
  EXPECT_FLOAT_EQ(bottom, 600 - 12 + 3);  // the box reaches 3 below the text, 12 above the edge
}

}  // namespace
