// The rules behind the rows of the settings menu's pages (port/menu_pages.cpp; the pages themselves
// are declared with the layout kit, port/menu_kit.h), kept apart from the GUI.
#pragma once

#include <cstdint>
#include <string>

namespace port {

struct Settings;

namespace menu {

// The position of `value` in a combo's value list; the first entry (0) for a value not in it.
int entry_of(const std::int32_t* values, int count, std::int32_t value);

// Display: the HUD position only matters with a widescreen aspect (3 and above).
bool hud_row_enabled(std::int32_t aspect);
// The internal-resolution entry: 0..6 for the scales 0, 1, 2, 3, 4, 6, 8; 7 (the custom entry)
// for any other value.
inline constexpr int kScaleEntries = 7;
int scale_entry(float internal_scale);
float scale_value(int entry);
// The custom entry's text, "Custom (%gx)" with the value held to at least 1.
std::string custom_scale_label(float internal_scale);
// Frame-rate entries "30 (original)", "60", "120", "144", "Match display", "Unlimited".
int frame_rate_entry(std::int32_t frame_rate);
std::int32_t frame_rate_value(int entry);
// Whether VSync holds the rate in force (a KVR_PORT_FPS code or the setting) below what was asked:
// not at 30, VSync on, and unlimited or more than half a hertz above the monitor.
bool vsync_caps_rate(std::int32_t rate_in_force, bool vsync, double monitor_hz);

// Graphics: anisotropy entries for 0, 1, 2, 4, 8, 16; MSAA "Off" (1) and "4x" (any value above 1).
int anisotropy_entry(std::int32_t anisotropy);
std::int32_t anisotropy_value(int entry);
int msaa_entry(std::int32_t msaa);
// The two preset buttons.
void reset_graphics(Settings& s);
void performance_preset(Settings& s);
// The renderer note: the graphics layer's status, and a word on the next start when the chosen
// API (as this build would run it) is not the running one.
std::string api_note(const char* status, std::int32_t chosen_runs, std::int32_t running);

// Controller: a colour editor's component (0..1) as the stored byte.
std::uint8_t colour_byte(float component);

// Game: the behaviour named in the "Now:" note ("Japan", "Europe", "US").
const char* behaviour_name(std::int32_t behaviour);
// A restart would change the game: the behaviour a start would choose differs from the one in
// force, or, in the European build, the PAL video mode or language would change.
bool restart_would_change(std::int32_t behaviour_next, std::int32_t behaviour_now, bool european_build,
                          bool pal_pending);

}  // namespace menu
}  // namespace port
