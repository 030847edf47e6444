// The quality-of-life options: the per-frame record the replay keeps, the getters game and port
// code ask, the two cheats, volume factors, on-screen messages and the Gameplay settings page.
#pragma once

#include <cstdint>

#include "port/later_subsystems.h"
#include "port/qol_record.h"
#include "port/qol_volumes.h"

namespace port::qol {

// Builds the record from the settings for the coming frame.
void current_options(QolRecord* record);
// The frame's record (built on demand before the first fix).
const QolRecord& options();
bool skip_intro();
bool skip_cutscenes();
int text_speed();
bool auto_save();
bool continue_after_shine();
// The free camera's zoom in percent, 0 while the option is off.
int free_camera_zoom();
// Camera stick in place: inverted and scaled by the camera options.
void apply_camera_options(float* x, float* y);
bool paused_by_focus();

// A short message drawn for 150 game frames.
void show_message(const char* text);
// The message while it is shown at `frame`, else null.
const char* message_at(std::uint32_t frame);

// Fast-forward key capture of the Gameplay page, stepped in each GUI frame `gui_frame` in which
// the page is drawn. `held(scancode)` answers for 1..511.
void start_key_capture(std::uint64_t gui_frame);
bool capturing_key();
// Ends a capture without a change (the window lost the keyboard focus).
void end_key_capture();
void key_capture_step(bool (*held)(int scancode), std::uint64_t gui_frame);
// Whether the capture has seen every key up, so that the next key down is taken.
bool key_capture_armed();

// The milliseconds since start-up of the focus-pause script (SDL's clock; null restores it).
using MillisecondClock = std::uint64_t (*)();
void set_millisecond_clock(MillisecondClock clock);

// Once per GUI frame: the fast-forward mark and the message on the GUI's foreground layer. (The
// blue-coin and Shine trackers are not drawn yet: they wait for the flag store's queries and the
// game's message files.)
void trackers_overlay();
// The content of the settings menu's Gameplay page (inside a GUI window): edits `settings`.
void gameplay_page(Settings& settings);

// Forgets the frame's record, message, capture and the KVR_PORT_FF value.
void reset();

}  // namespace port::qol
