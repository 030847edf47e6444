// The settings menu's "Gameplay" page, built with the menu's layout kit, and the overlay of the fast-forward mark and short messages.
#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "nimbus/window.h"
#include "port/qol.h"
#include "port/replay.h"
#include "port/automation.h"
#include "port/menu_kit.h"
#include "port/settings.h"

namespace port::qol {
namespace {

namespace kit = port::menu;

constexpr const char* kOnlineReason =
    "Off during online play: it would make your game run differently from the others'.";

// Adapter that gives key_capture_step a plain function pointer to the key state. A scancode goes
// in, and the result says whether that key is down now.
bool held_key(int scancode) { return key_down(scancode); }

// A row with an on/off switch; `locked` rows are off during online play, with the reason shown.
void toggle(const char* label, const char* help, const char* id, bool* value, bool locked = false) {
  // A locked row is opened by locked_row, which prints kOnlineReason, and has to be closed by
  // end_locked_row after the switch. Both ends test the same flag, so an unlocked row opens and
  // closes nothing.
  if (locked) {
    kit::locked_row(label, help, kOnlineReason);
  } else {
    kit::label_row(label, help);
  }
  kit::toggle_switch(id, value);
  if (locked) kit::end_locked_row();
}

// A row with a drop-down list whose setting is the index of the chosen item. The setting is
// written, and the change noted, only in the frame in which the user picks an item.
void choice(const char* label, const char* help, const char* id, std::int32_t* value, const char* const* items,
            int count) {
  kit::label_row(label, help);
  // The combo works on a clamped copy, so a stored 7 in a list of three shows the last item
  // without an index past the array. The stored 7 stays until the user picks something. count must
  // be at least 1, or the clamp range would be empty.
  int v = std::clamp<int>(*value, 0, count - 1);
  const bool chosen = ImGui::Combo(id, &v, items, count);
  kit::trace_item(id);
  if (chosen) {
    *value = v;
    kit::note_change();
  }
}

}  // namespace

void gameplay_page(Settings& s) {
  // Keys pressed in another window are not the user's choice here.
  SDL_Window* window = nimbus::window::get_sdl_window();
  // Without a window there is no focus to compare with, so a running capture then goes on.
  if (capturing_key() && window != nullptr && SDL_GetKeyboardFocus() != window) end_key_capture();
  if (capturing_key()) {
    // The capture step writes the new key straight into the settings, so the old value is kept to
    // find out whether this frame changed it. Pressing the key that is already bound therefore
    // notes no change.
    const int before = s.fast_forward_key;
    key_capture_step(held_key, static_cast<std::uint64_t>(ImGui::GetFrameCount()));
    if (s.fast_forward_key != before) kit::note_change();
  }
  kit::trace_capture(key_capture_armed());

  kit::page_header("Gameplay", "Conveniences on top of the original game. Everything here is off by default.");
  if (kit::online()) {
    kit::warning_text(
        "Online play: the settings that would make your game run differently from the other players' are greyed "
        "out (and off) until you leave the session.");
  }
  if (replay::is_playing()) kit::warning_text("A replay plays: the recorded settings apply.");

  kit::begin_section("Skipping", nullptr);
  toggle("Skip boot logos and intro movie", "Straight to the title screen.", "##qsi", &s.skip_intro);
  toggle("Start skips cutscenes", "Any cutscene or movie.", "##qsc", &s.skip_cutscenes);
  static const char* const kSpeeds[] = {"Normal", "Fast", "Instant"};
  choice("Dialogue text speed", nullptr, "##qts", &s.text_speed, kSpeeds, 3);
  toggle("Auto-save after each Shine", "No save prompt.", "##qas", &s.auto_save, true);
  toggle("Stay in the level after a Shine",
         "The Shine is counted and saved; you keep playing instead of going back to Calvetta Plaza. Secret courses, "
         "the airstrip, Vavido Mountain and scripted Shines still return as usual.",
         "##qcs", &s.continue_after_shine, true);
  kit::end_section();

  kit::begin_section("Speed and focus", nullptr);
  toggle("Fast-forward", "While the key below is held.", "##qff", &s.fast_forward, true);
  {
    // The reason is given once, on the row above.
    kit::locked_row("Fast-forward key and speed", nullptr, nullptr);
    char label[96];
    // While a capture runs the button shows the prompt in place of the key's name. snprintf cuts a
    // longer label to the buffer.
    std::snprintf(label, sizeof label, "%s##qffkey",
                  capturing_key() ? "Press a key..." : kit::key_label(s.fast_forward_key));
    if (kit::binding_button(label, capturing_key(), 0.0f)) {
      // The start is stamped with ImGui's frame count, the same clock that key_capture_step gets
      // above. Both calls must keep using one clock.
      start_key_capture(static_cast<std::uint64_t>(ImGui::GetFrameCount()));
    }
    ImGui::SameLine();
    static const char* const kFactors[] = {"2x", "4x"};
    // The list has two entries for a setting that holds a factor: 4 or more shows "4x", anything
    // lower "2x". A pick is turned back into 4 or 2 below, never stored as the index.
    int v = s.fast_forward_speed >= 4 ? 1 : 0;
    // Room for four digits plus a square of the frame's height, which is what ImGui's combo arrow
    // takes.
    ImGui::SetNextItemWidth(ImGui::CalcTextSize("0000").x + ImGui::GetFrameHeight());
    const bool chosen = ImGui::Combo("##ffspeed", &v, kFactors, 2);
    kit::trace_item("##ffspeed");
    if (chosen) {
      s.fast_forward_speed = v == 1 ? 4 : 2;
      kit::note_change();
    }
    kit::end_locked_row();
  }
  toggle("Pause when the window loses focus", nullptr, "##qpf", &s.pause_on_focus_loss, true);
  kit::end_section();

  kit::begin_section("Camera", nullptr);
  toggle("Free camera",
         "The camera stays where you turn it instead of swinging back behind Ruvio, looks much further up and down, "
         "and the mouse wheel zooms. L still puts it behind him.",
         "##qfc", &s.free_camera);
  // The distance row exists only while the free camera is on, so it appears and disappears with
  // the switch above.
  if (s.free_camera) {
    static const char* const kZooms[] = {"Close", "Normal", "Far", "Farthest"};
    const int z = s.free_camera_zoom;
    // Shows the nearest of the four steps 75, 100, 125 and 150 percent, with the borders about
    // halfway. A stored 110 is below 113 and shows "Normal"; 113 to 137 shows "Far".
    const int before = z < 88 ? 0 : z < 113 ? 1 : z > 137 ? 3 : 2;
    kit::label_row("Free camera distance");
    int v = before;
    const bool chosen = ImGui::Combo("##qzoom", &v, kZooms, 4);
    kit::trace_item("##qzoom");
    // Picking the step already shown keeps the exact stored value: at 110 percent, choosing
    // "Normal" again doesn't pull it to 100. Another pick stores a step, such as index 2 giving 75
    // + 50 = 125.
    if (chosen && v != before) {
      s.free_camera_zoom = 75 + 25 * v;
      kit::note_change();
    }
  }
  toggle("Invert horizontal", nullptr, "##qix", &s.camera_invert_x);
  toggle("Invert vertical", nullptr, "##qiy", &s.camera_invert_y);
  kit::label_row("Camera speed");
  // In percent. QolRecord keeps half of this in one byte, and the replay accepts halves from 25 to
  // 100, so a wider range here needs a matching change there.
  kit::slider_row("##qcsp", &s.camera_speed, 50, 200);
  kit::end_section();

  kit::begin_section("Trackers", nullptr);
  toggle("Blue coin tracker", "In the pause screen.", "##qbt", &s.blue_coin_tracker);
  {
    char help[96];
    const bool set = s.tracker_key >= 1 && s.tracker_key <= 511;
    const char* name = kit::key_label(s.tracker_key);
    std::snprintf(help, sizeof help, "%s shows both at any time.",
                  !set ? "none" : std::strcmp(name, "(none)") != 0 ? name : "No key");
    toggle("Shine checklist", help, "##qsl", &s.shine_checklist);
  }
  kit::end_section();

  kit::begin_section("Cheats", nullptr);
  toggle("Infinite lives", nullptr, "##qil", &s.infinite_lives, true);
  toggle("Infinite QUIRL water", nullptr, "##qiw", &s.infinite_water, true);
  kit::end_section();
}

namespace {

// Text over a dark rounded box on the GUI's foreground layer; `pos` is the text's top-left.
void boxed_text(ImDrawList* dl, float size, ImVec2 pos, ImU32 colour, ImVec2 pad, float rounding, ImU32 box,
                const char* text, ImVec2 text_size) {
  // The box goes into the draw list before the text, because later entries are painted on top. The
  // padding grows the box outwards on all sides and leaves the text where pos says.
  dl->AddRectFilled(ImVec2(pos.x - pad.x, pos.y - pad.y), ImVec2(pos.x + text_size.x + pad.x, pos.y + text_size.y + pad.y),
                    box, rounding);
  dl->AddText(ImGui::GetFont(), size, pos, colour, text);
}

}  // namespace

void trackers_overlay() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Sizes are designed for a display 600 units high: 1080 gives a scale of 1.8. The clamp keeps
  // small windows at 1 and stops the growth at 2.5, reached at a height of 1500.
  const float s = std::clamp(display.y / 600.0f, 1.0f, 2.5f);
  const float size = ImGui::GetFontSize() * s;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const int factor = game_speed_factor();
  if (factor > 1) {
    char text[16];
    std::snprintf(text, sizeof text, ">> %dx", factor);
    // Measured with the scaled size and no wrapping, since the text is drawn at that size and not
    // at the current font size.
    const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    // Anchored to the bottom right corner by the measured size, so a wider text grows to the left.
    // The margins of 16 and 12 are to the text; the box reaches 6 and 3 of them further out.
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
