// The settings menu's "Gameplay" page and the overlay of the fast-forward mark and short messages.
#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "imgui.h"
#include "nimbus/window.h"
#include "port/qol.h"
#include "port/replay.h"
#include "port/automation.h"
#include "port/settings.h"
#include "port/window_options.h"

namespace port::qol {
namespace {

constexpr const char* kOnlineReason =
    "Off during online play: it would make your game run differently from the others'.";

bool g_changed = false;

bool held_key(int scancode) { return key_down(scancode); }

void section(const char* title, const char* id) {
  ImGui::SeparatorText(title);
  ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingStretchSame);
}

// The label column of a row: the label, then its help line (or, online, the reason it is off).
// Returns whether the row's control is to be disabled.
bool row(const char* label, const char* help, bool greyed_online, bool reason = true) {
  const bool off = greyed_online && automation::game().online();
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextUnformatted(label);
  const char* line = off && reason ? kOnlineReason : help;
  if (line != nullptr) ImGui::TextDisabled("%s", line);
  ImGui::TableSetColumnIndex(1);
  if (off) ImGui::BeginDisabled();
  return off;
}

void end_row(bool off) {
  if (off) ImGui::EndDisabled();
}

void check(const char* label, const char* help, const char* id, bool* value, bool greyed_online = false) {
  const bool off = row(label, help, greyed_online);
  g_changed |= ImGui::Checkbox(id, value);
  end_row(off);
}

void choice(const char* label, const char* help, const char* id, std::int32_t* value, const char* const* items, int count,
            bool greyed_online = false) {
  const bool off = row(label, help, greyed_online);
  int v = std::clamp<int>(*value, 0, count - 1);
  if (ImGui::Combo(id, &v, items, count)) {
    *value = v;
    g_changed = true;
  }
  end_row(off);
}

const char* key_name(int scancode) {
  if (scancode < 1 || scancode > 511) return nullptr;
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

}  // namespace

void gameplay_page() {
  Settings& s = settings_record;
  const bool online = automation::game().online();
  g_changed = false;
  // Keys pressed in another window are not the user's choice here.
  SDL_Window* window = nimbus::window::get_sdl_window();
  if (capturing_key() && window != nullptr && SDL_GetKeyboardFocus() != window) end_key_capture();
  if (capturing_key()) {
    const int before = s.fast_forward_key;
    key_capture_step(held_key, static_cast<std::uint64_t>(ImGui::GetFrameCount()));
    g_changed |= s.fast_forward_key != before;
  }

  ImGui::TextUnformatted("Gameplay");
  ImGui::TextWrapped("Conveniences on top of the original game. Everything here is off by default.");
  if (online) {
    ImGui::TextWrapped(
        "Online play: the settings that would make your game run differently from the other players' are greyed "
        "out (and off) until you leave the session.");
  }
  if (replay::is_playing()) ImGui::TextWrapped("A replay plays: the recorded settings apply.");

  section("Skipping", "##qskip");
  check("Skip boot logos and intro movie", "Straight to the title screen.", "##qsi", &s.skip_intro);
  check("Start skips cutscenes", "Any cutscene or movie.", "##qsc", &s.skip_cutscenes);
  static const char* const kSpeeds[] = {"Normal", "Fast", "Instant"};
  choice("Dialogue text speed", nullptr, "##qts", &s.text_speed, kSpeeds, 3);
  check("Auto-save after each Shine", "No save prompt.", "##qas", &s.auto_save, true);
  check("Stay in the level after a Shine",
        "The Shine is counted and saved; you keep playing instead of going back to Calvetta Plaza. Secret courses, "
        "the airstrip, Vavido Mountain and scripted Shines still return as usual.",
        "##qcs", &s.continue_after_shine, true);
  ImGui::EndTable();

  section("Speed and focus", "##qspeed");
  check("Fast-forward", "While the key below is held.", "##qff", &s.fast_forward, true);
  {
    const bool off = row("Fast-forward key and speed", nullptr, true, false);
    char label[96];
    const char* name = key_name(s.fast_forward_key);
    std::snprintf(label, sizeof label, "%s##qffkey",
                  capturing_key() ? "Press a key..." : name != nullptr ? name : "(none)");
    if (ImGui::Button(label)) start_key_capture(static_cast<std::uint64_t>(ImGui::GetFrameCount()));
    ImGui::SameLine();
    static const char* const kFactors[] = {"2x", "4x"};
    int v = s.fast_forward_speed >= 4 ? 1 : 0;
    ImGui::SetNextItemWidth(ImGui::CalcTextSize("0000").x + ImGui::GetFrameHeight());
    if (ImGui::Combo("##ffspeed", &v, kFactors, 2)) {
      s.fast_forward_speed = v == 1 ? 4 : 2;
      g_changed = true;
    }
    end_row(off);
  }
  check("Pause when the window loses focus", nullptr, "##qpf", &s.pause_on_focus_loss, true);
  ImGui::EndTable();

  section("Camera", "##qcam");
  check("Free camera",
        "The camera stays where you turn it instead of swinging back behind Ruvio, looks much further up and down, "
        "and the mouse wheel zooms. L still puts it behind him.",
        "##qfc", &s.free_camera);
  if (s.free_camera) {
    static const char* const kZooms[] = {"Close", "Normal", "Far", "Farthest"};
    const int z = s.free_camera_zoom;
    std::int32_t shown = z < 88 ? 0 : z < 113 ? 1 : z > 137 ? 3 : 2;
    const std::int32_t before = shown;
    const bool off = row("Free camera distance", nullptr, false);
    int v = shown;
    if (ImGui::Combo("##qzoom", &v, kZooms, 4) && v != before) {
      s.free_camera_zoom = 75 + 25 * v;
      g_changed = true;
    }
    end_row(off);
  }
  check("Invert horizontal", nullptr, "##qix", &s.camera_invert_x);
  check("Invert vertical", nullptr, "##qiy", &s.camera_invert_y);
  {
    const bool off = row("Camera speed", nullptr, false);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("0000%").x - spacing;
    ImGui::SetNextItemWidth(std::max(width, 60.0f * ImGui::GetIO().FontGlobalScale));
    int v = s.camera_speed;
    if (ImGui::SliderInt("##qcsp", &v, 50, 200, "")) {
      s.camera_speed = v;
      g_changed = true;
    }
    ImGui::SameLine();
    ImGui::Text("%d%%", s.camera_speed);
    end_row(off);
  }
  ImGui::EndTable();

  section("Trackers", "##qtrack");
  check("Blue coin tracker", "In the pause screen.", "##qbt", &s.blue_coin_tracker);
  {
    char help[96];
    const char* name = key_name(s.tracker_key);
    const bool set = s.tracker_key >= 1 && s.tracker_key <= 511;
    std::snprintf(help, sizeof help, "%s shows both at any time.", !set ? "none" : name != nullptr ? name : "No key");
    check("Shine checklist", help, "##qsl", &s.shine_checklist);
  }
  ImGui::EndTable();

  section("Cheats", "##qcheat");
  check("Infinite lives", nullptr, "##qil", &s.infinite_lives, true);
  check("Infinite QUIRL water", nullptr, "##qiw", &s.infinite_water, true);
  ImGui::EndTable();

  if (g_changed) window::note_settings_change();
}

namespace {

// Text over a dark rounded box on the GUI's foreground layer; `pos` is the text's top-left.
void boxed_text(ImDrawList* dl, float size, ImVec2 pos, ImU32 colour, ImVec2 pad, float rounding, ImU32 box,
                const char* text, ImVec2 text_size) {
  dl->AddRectFilled(ImVec2(pos.x - pad.x, pos.y - pad.y), ImVec2(pos.x + text_size.x + pad.x, pos.y + text_size.y + pad.y),
                    box, rounding);
  dl->AddText(ImGui::GetFont(), size, pos, colour, text);
}

}  // namespace

void trackers_overlay() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float s = std::clamp(display.y / 600.0f, 1.0f, 2.5f);
  const float size = ImGui::GetFontSize() * s;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const int factor = game_speed_factor();
  if (factor > 1) {
    char text[16];
    std::snprintf(text, sizeof text, ">> %dx", factor);
    const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    boxed_text(dl, size, ImVec2(display.x - ts.x - 16.0f * s, display.y - ts.y - 12.0f * s), 0xFF5AE6FF,
               ImVec2(6.0f * s, 3.0f * s), 4.0f * s, 0x96000000, text, ts);
  }
  if (const char* message = message_at(automation::game().frame())) {
    const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, message);
    boxed_text(dl, size, ImVec2((display.x - ts.x) * 0.5f, display.y * 0.82f), 0xFFFFFFFF, ImVec2(8.0f * s, 4.0f * s),
               5.0f * s, 0xAA000000, message, ts);
  }
}

}  // namespace port::qol
