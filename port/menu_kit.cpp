// The settings menu's layout kit (menu_kit.h): the rows every page is built from.
#include "port/menu_kit.h"

#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>

#include "port/automation.h"
#include "port/menu_local.h"
#include "port/window_options.h"

namespace port::menu {
namespace {

// Game thread only, like the GUI frame.
float g_scale = 1.0f;
// True only between a begin_section whose table opened and its end_section. label_row and note_row
// test it because the GUI's table calls need an open table, and EndTable may follow only a
// BeginTable that returned true.
bool g_table_open = false;
// What locked_row found, kept for end_locked_row: asking online() again there could give another
// answer and unbalance BeginDisabled and EndDisabled. One flag, so locked rows do not nest.
bool g_locked = false;

// Linear blend of all four channels: t = 0 gives a, t = 1 gives b. t is not clamped.
ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

// Uses up `args`; the caller owns va_start and va_end.
void wrapped(const ImVec4& colour, const char* format, va_list args) {
  push_font(Font::kSmall);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrappedV(format, args);
  ImGui::PopStyleColor();
  pop_font();
}

// Pushes four colours: each caller pops exactly four after its button.
void push_gold() {
  ImGui::PushStyleColor(ImGuiCol_Button, colour::kGold);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour::kGoldLight);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour::kGoldLight);
  ImGui::PushStyleColor(ImGuiCol_Text, colour::kDarkText);
}

}  // namespace

namespace detail {

// The one record, built empty on first use: load_fonts fills it through this reference and
// push_font reads it.
Fonts& fonts() {
  static Fonts loaded;
  return loaded;
}

// draw_window calls this before it draws, so every size below follows the current display height.
void set_scale(float s) { g_scale = s; }

}  // namespace detail

float ui_scale() { return g_scale; }

void push_font(Font font) {
  const detail::Fonts& f = detail::fonts();
  // Text of the base font is 22 s pixels tall; the others keep their proportion to it.
  const float k = g_scale * 22.0f / 34.0f;
  // At scale 1, k is 22/34, so small text is 29.92 * 22/34 = 19.36 pixels tall and a title 31.9.
  ImFont* face = nullptr;
  float size = 0.0f;
  switch (font) {
    case Font::kBase: face = f.base, size = 34.0f * k; break;
    case Font::kSmall: face = f.small, size = 29.92f * k; break;
    case Font::kBold: face = f.bold, size = 34.0f * k; break;
    case Font::kTitle: face = f.title, size = 49.3f * k; break;
  }
  // Without the menu's fonts the window's scaled default font stays.
  if (face == nullptr) size = 0.0f;
  // A null face with size 0 keeps the current font and size but still pushes an entry, so pop_font
  // is due in either case.
  ImGui::PushFont(face, size);
}

void pop_font() { ImGui::PopFont(); }

void page_header(const char* title, const char* help) {
  push_font(Font::kTitle);
  ImGui::TextUnformatted(title);
  pop_font();
  if (help != nullptr) help_text("%s", help);
  ImGui::Dummy(ImVec2(0.0f, 6.0f * g_scale));
}

// Opens a card whose height follows its content. The child, one colour and three style variables
// stay open until end_section, which is therefore due even when this returns false. The title is
// also the child's ID, so sections of one page need different titles.
bool begin_section(const char* title, const char* help) {
  const float s = g_scale;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, colour::kCard);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 12.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f * s, 16.0f * s));
  ImGui::BeginChild(title, ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  push_font(Font::kBold);
  ImGui::PushStyleColor(ImGuiCol_Text, colour::kGold);
  ImGui::TextUnformatted(title);
  ImGui::PopStyleColor();
  pop_font();
  if (help != nullptr) help_text("%s", help);
  ImGui::Dummy(ImVec2(0.0f, 2.0f * s));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f * s, 9.0f * s));
  g_table_open = ImGui::BeginTable("rows", 2, ImGuiTableFlags_SizingStretchProp);
  if (g_table_open) {
    // The weights share the width 1.25 to 1: the label column gets about 56 percent.
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 1.25f);
    ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  }
  return g_table_open;
}

void end_section() {
  if (g_table_open) ImGui::EndTable();
  g_table_open = false;
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  ImGui::EndChild();
  // After EndChild, so this gap lies between the cards and not inside one.
  ImGui::Dummy(ImVec2(0.0f, 10.0f * g_scale));
}

void label_row(const char* label, const char* help) {
  if (!g_table_open) return;
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  if (help != nullptr) help_text("%s", help);
  ImGui::TableSetColumnIndex(1);
  // A tiny negative width stretches the next control to the cell's right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
}

// While online the control is still drawn, but greyed out and without input, and the help gives
// way to `online_help`. The result is true in both cases; end_locked_row must follow the control.
bool locked_row(const char* label, const char* help, const char* online_help) {
  const bool locked = online();
  label_row(label, locked ? online_help : help);
  if (locked) ImGui::BeginDisabled();
  g_locked = locked;
  return true;
}

void end_locked_row() {
  if (g_locked) ImGui::EndDisabled();
  g_locked = false;
}

void help_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  wrapped(colour::kMuted, format, args);
  va_end(args);
}

void warning_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  wrapped(colour::kWarning, format, args);
  va_end(args);
}

// Text beyond 511 bytes is cut. It is formatted here and passed on through "%s", so a percent sign
// in the result is not read as a format again.
void note_row(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_table_open) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
  }
  help_text("%s", text);
}

bool toggle_switch(const char* id, bool* flag) {
  const float s = g_scale;
  const float h = ImGui::GetFrameHeight();
  const float w = 1.85f * h;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // An invisible button takes no keyboard or pad focus unless asked to.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, h), ImGuiButtonFlags_EnableNav);
  trace_item(id);
  if (clicked) {
    *flag = !*flag;
    note_change();
  }
  // These queries and GetItemID concern the last item submitted, so they come before the On/Off
  // text.
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused() && ImGui::GetIO().NavVisible;
  // The knob's position, 0 (off) to 1 (on), lives in the window's storage under the item's ID. It
  // starts at the flag's value, so a switch first shown on does not slide there.
  float& t = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetItemID(), *flag ? 1.0f : 0.0f);
  const float target = *flag ? 1.0f : 0.0f;
  // Covers a share of the remaining way each frame: at 60 frames per second 14/60, so 0, 0.23,
  // 0.41 and on. The limit of 1 stops a frame longer than 1/14 s from overshooting.
  t += (target - t) * std::min(1.0f, 14.0f * ImGui::GetIO().DeltaTime);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 track = hovered ? mix(colour::kFrameHovered, colour::kGoldLight, t) : mix(colour::kFrame, colour::kGold, t);
  if (focused) {
    const float out = 3.0f * s;
    dl->AddRect(ImVec2(p.x - out, p.y - out), ImVec2(p.x + w + out, p.y + h + out), ImGui::GetColorU32(colour::kFocus),
                h * 0.5f + out, 0, 2.0f * s);
  }
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ImGui::GetColorU32(track), h * 0.5f);
  const float radius = h * 0.5f - 3.0f * s;
  // The centre travels from h/2 to w - h/2: with h = 40 and w = 74, from 20 to 54.
  const ImVec2 knob(p.x + h * 0.5f + t * (w - h), p.y + h * 0.5f);
  dl->AddCircleFilled(ImVec2(knob.x, knob.y + 1.0f * s), radius, IM_COL32(0, 0, 0, 60));
  dl->AddCircleFilled(knob, radius, *flag ? IM_COL32(255, 255, 255, 255) : ImGui::GetColorU32(colour::kMuted));

  ImGui::SameLine(0.0f, 12.0f * s);
  ImGui::AlignTextToFramePadding();
  if (*flag) {
    ImGui::TextColored(colour::kText, "On");
  } else {
    ImGui::TextColored(colour::kMuted, "Off");
  }
  return clicked;
}

bool slider_row(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, const char* format) {
  // Keeps room beside the slider for the value, which is drawn there since the slider's own text
  // is empty.
  const float room = ImGui::CalcTextSize("0000%").x + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - room, 60.0f * g_scale));
  int v = *value;
  const bool changed = ImGui::SliderInt(id, &v, min, max, "");
  trace_item(id);
  if (changed) {
    *value = v;
    note_change();
  }
  ImGui::SameLine();
  // `format` must take exactly one int.
  ImGui::Text(format, *value);
  return changed;
}

bool binding_button(const char* label, bool capturing, float width) {
  if (capturing) push_gold();
  const bool clicked = ImGui::Button(label, ImVec2(width, 0.0f));
  trace_item(label);
  if (capturing) ImGui::PopStyleColor(4);
  return clicked;
}

bool gold_button(const char* label, float width) {
  push_gold();
  const bool clicked = ImGui::Button(label, ImVec2(width, 0.0f));
  trace_item(label);
  ImGui::PopStyleColor(4);
  return clicked;
}

const char* key_label(std::int32_t scancode) {
  // Scancode 0 is SDL's unknown key; the range is checked before the cast.
  if (scancode < 1 || scancode >= SDL_SCANCODE_COUNT) return "(none)";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  return name != nullptr && name[0] != '\0' ? name : "(none)";
}

// Called after a control has written its new value.
void note_change() {
  trace_change();
  window::note_settings_change();
}

bool online() { return automation::game().online(); }

}  // namespace port::menu
