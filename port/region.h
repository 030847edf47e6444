// Regional behaviour of the game code, the European build's PAL video and language, and restarts.
#pragma once

#include <cstdint>
#include <string>

#include "port/build_info.h"

namespace port {

inline constexpr std::int32_t kBehaviourJapan = 0;
inline constexpr std::int32_t kBehaviourEurope = 1;
inline constexpr std::int32_t kBehaviourUS = 2;

// The release whose game-code behaviour the game follows: 0 Japan, 1 Europe, 2 US. Fixed at the
// first call (which logs where it came from).
std::int32_t game_behaviour();
// "us" 1; "jp", "japan" 2; "eu", "europe", "pal" 3; anything else 0; without regard to case.
std::int32_t parse_behaviour_name(const char* text);
// The behaviour a setting value (0 disc, 1 us, 2 japan, 3 europe) gives in a build.
std::int32_t behaviour_for(Region build, std::int32_t setting);
// The same for this build, with KVR_PORT_BEHAVIOUR overriding the setting when set; no caching.
std::int32_t behaviour_for_setting(std::int32_t setting);

// 0 (50 Hz), 1 (60 Hz) or 2 (ask); fixed at the first call.
std::int32_t pal60_mode();
// 0..4; fixed at the first call.
std::int32_t pal_language();
// The TV format: European build 1 (PAL) or 5 (EURGB60); 0 in the other builds.
std::int32_t video_mode();
// The digital-TV cable the US and Japanese builds offer progressive scan over: 1 when
// KVR_PORT_PROGRESSIVE is set (to 0 or 1, the progressive flag the console kept), else 0 (the
// boot never asks); always 0 in the European build.
std::int32_t digital_cable_status();
// The game's video configuration; the European build takes the PAL and EURGB60 modes.
void set_video_mode(std::int32_t tv_mode);
// Whether the saved PAL settings differ from those in effect (a restart would change them).
bool pal60_setting_pending();

// Restart from the settings menu, or scheduled by KVR_PORT_RESTART_AT.
void restart_needed();
bool restart_scheduled();
// Saves, shuts the graphics layer down and starts the program again; does not return. Defined
// with port::main, which owns the graphics layer.
[[noreturn]] void restart_game();

// The command line the program was started with, for the restart.
void remember_command_line(int argc, char** argv);
// Removes nothing and saves nothing: sets KVR_PORT_RESTARTED=1 and either ends with the restart
// code for a waiting parent (KVR_PORT_HANDOFF) or executes the program again with the same
// arguments. Ends the process when the new start fails.
[[noreturn]] void restart_process();

// For tests: forget what was fixed at the first call.
void reset_region_for_test();

}  // namespace port
