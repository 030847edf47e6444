// The settings menu's layout kit: the theme, the scaled fonts, section cards with a two-column
// table, label rows, help and note texts, the toggle switch, slider rows, the key-binding button
// and rows locked during online play. Every page of the menu uses it; call it only inside the
// menu's page area (game thread, inside the GUI frame).
#pragma once

#include <cstdint>

#include "imgui.h"

namespace port {

struct Settings;

namespace menu {

// The theme's colours by name.
namespace colour {
inline constexpr ImVec4 kText{0.933f, 0.953f, 0.980f, 1.0f};
inline constexpr ImVec4 kMuted{0.647f, 0.725f, 0.827f, 1.0f};
inline constexpr ImVec4 kWindow{0.055f, 0.106f, 0.180f, 0.97f};
inline constexpr ImVec4 kPopup{0.071f, 0.129f, 0.216f, 0.99f};
inline constexpr ImVec4 kBorder{0.204f, 0.329f, 0.494f, 0.7f};
inline constexpr ImVec4 kFrame{0.122f, 0.212f, 0.337f, 1.0f};
inline constexpr ImVec4 kFrameHovered{0.157f, 0.271f, 0.424f, 1.0f};
inline constexpr ImVec4 kFrameActive{0.188f, 0.322f, 0.502f, 1.0f};
inline constexpr ImVec4 kGold{1.0f, 0.788f, 0.235f, 1.0f};
inline constexpr ImVec4 kGoldLight{1.0f, 0.855f, 0.431f, 1.0f};
inline constexpr ImVec4 kDarkText{0.078f, 0.110f, 0.188f, 1.0f};
inline constexpr ImVec4 kCard{0.086f, 0.153f, 0.251f, 1.0f};
inline constexpr ImVec4 kPanel{0.039f, 0.082f, 0.141f, 1.0f};
inline constexpr ImVec4 kFocus{0.247f, 0.816f, 0.878f, 1.0f};
inline constexpr ImVec4 kWarning{1.0f, 0.667f, 0.314f, 1.0f};
inline constexpr ImVec4 kSubtitle{0.745f, 0.839f, 0.933f, 1.0f};
}  // namespace colour

// s of the frame being drawn (1.0 before the first).
float ui_scale();

enum class Font { kBase, kSmall, kBold, kTitle };
// Pushes the menu font at its scaled size (the GUI's default font, scaled, when the menu's fonts
// are missing); every push has its pop.
void push_font(Font font);
void pop_font();

// A page's name in the title font and its muted help line, then a 6 s spacer.
void page_header(const char* title, const char* help);
// A card titled `title` (bold, gold) with its help (or none) and the rows table; returns whether
// the table opened. Always closed with end_section.
bool begin_section(const char* title, const char* help);
void end_section();
// A table row: the label (and its help under it) in the first column; the next widget fills the
// second.
void label_row(const char* label, const char* help = nullptr);
// A row whose control is disabled while a multiplayer session is active; `online_help` replaces
// the help then. Returns true; end_locked_row follows the row's widget.
bool locked_row(const char* label, const char* help, const char* online_help);
void end_locked_row();
// Help text: small font, muted colour, wrapped. Warning text: the same in the warning colour.
void help_text(const char* format, ...) IM_FMTARGS(1);
void warning_text(const char* format, ...) IM_FMTARGS(1);
// A note in the control column of a new row (when a table is open), as help text (512 bytes).
void note_row(const char* format, ...) IM_FMTARGS(1);

// An on/off switch; a click flips `flag` and returns true.
bool toggle_switch(const char* id, bool* flag);
// A slider without inner text, the value after it in `format` ("%d%%" or "%d"); true when changed.
bool slider_row(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, const char* format = "%d%%");
// A button of `width` (0: fit the label); gold with dark text while `capturing`.
bool binding_button(const char* label, bool capturing, float width);
// A gold button with gold light hover and press and dark text (the footer's close, "Restart now").
bool gold_button(const char* label, float width = 0.0f);
// The label of a key-binding button for `scancode`: its name, "(none)" for 0 or a code without one.
const char* key_label(std::int32_t scancode);

// KVR_PORT_TRACE containing "menu": `trace_page` names the page shown; `trace_item` gives the
// place of the last item (or `place`) when it moves and notes when the focus comes to it; each
// change of a setting has a line. The kit's switches, sliders and buttons trace themselves.
void trace_page(const char* name);
void trace_change();
// Whether a key capture now takes the next key down, called in each frame of a page with one: a
// test presses its key after the trace says so, not before (a key already down when the capture
// starts is never taken).
void trace_capture(bool armed);
void trace_item(const char* id);
void trace_item(const char* id, ImVec4 place);

// Marks the settings changed: saved about a second after the first unsaved change.
void note_change();
// A multiplayer session is active (locked rows are disabled).
bool online();

// The seven pages of the menu's page table other than Gameplay (port::qol::gameplay_page).
void display_page(Settings& settings);
void graphics_page(Settings& settings);
void controller_page(Settings& settings);
void keyboard_mouse_page(Settings& settings);
void audio_page(Settings& settings);
void game_page(Settings& settings);
void debug_page(Settings& settings);

}  // namespace menu
}  // namespace port
