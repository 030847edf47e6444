// The program's own main, shared by the three regional programs, and the pieces beside it: the
// event pump that begins each graphics frame and the game's display-list calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbus {
struct InitConfig;
}

struct GDListObject;

namespace port {

// The game's main, which the program hands in: port/ knows nothing of the game.
using GameMain = int (*)();
// Start-up, then the game's main (the stand-in when KVR_PORT_STANDIN_MAIN is set or there is no
// game, or a self-test); returns the exit code.
int main(int argc, char** argv, GameMain game_main);
// The memory-card self-test that KVR_PORT_CARDTEST=1 runs in place of the game's main (it uses
// the game's code, so the program hands it in before main); its result is the exit code.
void set_card_self_test(GameMain card_test);
// The graphics self-test that KVR_PORT_GXTEST runs in place of the game's main (it draws with the
// engine's 3D library, so the program hands it in too); its result is the exit code.
void set_graphics_self_test(GameMain gx_test);
// The exit code of a window closed before the chosen program ended: 0 for the game; 1 while a
// self-test is chosen, whose 0 would claim a pass it never made.
int window_closed_exit_code();
// Ends the process in order, for every way a running program ends: the output threads (graphics,
// audio, rumble) stop before the exit handlers destroy what they use.
[[noreturn]] void exit_in_order(int code);

// Exit codes of start-up's own (docs/exit-codes.md): no display to open the window on, an unknown
// option.
inline constexpr int kExitNoDisplay = 5;
inline constexpr int kExitUsage = 64;

// --help and --version print and give 0; any other option is refused with a hint and gives
// kExitUsage; -1 when the program goes on. Arguments after "--" are no options.
int handle_options(int argc, char** argv);
// Whether SDL can open its video subsystem; says why not (and how to run anyway) when it cannot.
// Under KVR_PORT_NULLGFX without a display it chooses SDL's off-screen video. Start-up asks first,
// before it writes anything.
bool check_display();

// Window position of off-screen runs.
inline constexpr std::int32_t kOffscreenPosition = 30000;

// Cache and user folders, the automation defaults (audio off, window off-screen) and the null or
// off-screen window placement; returns whether KVR_PORT_NULLGFX is set.
bool apply_environment_to_config(nimbus::InitConfig& config);
// Under KVR_PORT_NULLGFX: ends the process with exit code 4 unless the layer runs the Null back end.
void check_null_backend_selected(std::uint32_t backend);
// Address space the graphics layer's start needs beyond what the process holds before it.
inline constexpr std::size_t kNullStartHeadroomMiB = 192;
inline constexpr std::size_t kGpuStartHeadroomMiB = 1024;
// Ends the process with the out-of-memory line and code when the address space left cannot hold
// the graphics layer's start (on the Null back end, or on a GPU driver).
void check_start_headroom(bool null_gfx);

// Pumps the graphics layer's events until a frame could be begun. Ends the process when the
// window is closed and restarts it when a restart is due.
void pump_and_begin_frame();
// Whether a graphics frame has been begun and not yet ended.
bool frame_begun();
// Ends the begun frame (the retrace wait, at its present).
void end_begun_frame();

// The game's call of a prepared display list.
void call_display_list(const void* data, std::uint32_t length);

// Sets a display-list object up over a buffer and reports the buffer to the crash handler's write
// watch, which may be waiting for the buffer it watches to be handed out.
void gd_init_list_watched(GDListObject* list, void* buffer, std::uint32_t size);

// The stand-in of the game's main for tests of start-up: builds the disc's file table as the game
// does first (the full disc search, asking for the disc when none is found), then waits
// KVR_PORT_STANDIN_MAIN's retraces and returns its result ("<retraces>[:<result>]", default 300
// retraces and 0).
int stand_in_game_main();

}  // namespace port

