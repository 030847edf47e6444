// Calls of the start-up and frame loop into subsystems that come later: bug reports, profiler,
// quality of life, menus, multiplayer, Discord, screenshots. Their bodies (later_subsystems.cpp) do nothing yet; each subsystem replaces its own.
#pragma once

#include <cstdint>
#include <string>

#include "port/console/thp/thp_host.h"
#include "port/interp.h"

struct SDL_Window;
struct PADStatusRecord;

namespace port {

struct Settings;

namespace audio {
// The audio system's external mix callback (null removes it); mode 3 adds interleaved pairs.
void set_external_mix_callback(thp::MixCallback callback, std::int32_t mode);
}  // namespace audio

namespace bugreport {
// The bug-report recorder (port/bugreport.cpp): started by the settings' load when enabled.
void start();
bool enabled();
// Once per frame from the window hook: the present-time ring, the test switches, capture requests.
void frame_tick();
// The graphics layer's present capture, the message line and the graphics status, given by the
// window hook.
using CaptureCallback = void (*)(void* user, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t bytes_per_row, std::uint32_t format);
// `gpu_name` gives the graphics adapter's name, empty until the graphics layer has one; called on
// the window's thread. `exit_program` ends the process when a test switch asks for it.
void set_program_hooks(bool (*request_capture)(CaptureCallback, void*, std::uint32_t width, std::uint32_t height),
                       void (*show_message)(const char*),
                       const char* (*backend_status)(), std::string (*gpu_name)(),
                       void (*exit_program)(int code));
// A presented frame (32-bit RGBA or BGRA), from the thread that delivers captures.
void capture_frame(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t row_bytes,
                   bool bgra);
// Every mixed buffer of the audio output: interleaved stereo.
void capture_audio(const std::int16_t* samples, std::uint32_t frames, std::uint32_t rate);
// Saves a report; false when recording is off, another save runs or no folder can be made.
bool save(const char* name, const char* crash_text, std::uint32_t wait_ms);
// Saves a report under the given name and shows a toast.
bool toast_saved(const char* name);
// Saves the crash report, once per process, waiting up to 8 s for the video. Async-signal-safe:
// the save runs on a thread started with the recorder while the caller waits.
void save_on_crash(const char* crash_text);
// Gives standard output and error back to their own targets and lets the readers copy what waits
// in the pipes (up to half a second). Before an exec or an _exit: a new image would inherit pipes
// nobody reads, and _exit would drop what is still in them. Also run at exit; harmless when off.
void release_streams();
}  // namespace bugreport

namespace padfx {
// The virtual test controller's per-frame update, before the pads are read (port/vpad.cpp).
void update_virtual_pad();
// The virtual test controller asked for: its USB vendor and product id and name; false for none
// (port/vpad.cpp).
bool virtual_pad_kind(std::uint16_t& vendor, std::uint16_t& product, const char*& name);
}  // namespace padfx

namespace input {
void virtual_pad_setup();
}  // namespace input

namespace move_test {
// One step of the movement test tool with the four pad records (port/move_test.cpp).
void step(PADStatusRecord* status);
}  // namespace move_test


namespace qol {
// Takes the quality-of-life options for the coming game frame (port/qol.cpp).
void freeze_options();
bool focus_pause_wanted();
void set_focus_paused(bool paused);
// 1, 2 or 4: the speed fixed by the last freeze_options (port/qol.cpp).
int game_speed_factor();
// 1 unless fast forward is on, the settings menu is closed and its key is held: then 2, or 4 when
// the setting's speed is 4 (port/qol.cpp).
int fast_forward_factor(const Settings& settings, bool menu_open, bool key_held);
// Scancodes 1..511: held on the keyboard while the game window has the focus, or by the keyboard
// script (port/qol.cpp).
bool key_down(int scancode);
}  // namespace qol

namespace gx {
// The current projection as 7 floats (kind 1 orthographic or 0 perspective, then six parameters);
// false while the GX command path cannot report one.
bool query_projection(float* record);
void load_projection(const float* record);
// Appends a display list to the GX command FIFO.
void run_display_list(const void* data, std::uint32_t length);
// Applies pending GX state and waits until the command path has executed everything queued.
void flush_and_wait();
// Frame-buffer copies skip the game's vertical copy filter when false.
void set_copy_filter(bool enabled);
// Maximum anisotropy (0 = as each texture asks) and trilinear filtering of mipmapped textures.
void set_texture_filtering(std::uint16_t max_anisotropy, bool trilinear);
// 1: the picture fills the window; 0: it keeps the content aspect.
void set_fill(int fill);
}  // namespace gx


namespace mp {
bool ui_is_open();
namespace markers {
void draw();
}
namespace menu {
void draw();
}
}  // namespace mp

namespace discord {
void start();
}

// A screenshot asked for by test code: its number, 0 for none (port/move_test.cpp).
std::uint32_t take_test_screenshot_request();

}  // namespace port
