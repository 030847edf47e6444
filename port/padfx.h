// Light bar and adaptive triggers of controller 1: the light bar follows the water in the
// backpack's tank or the ride creature's juice (or a fixed colour), and a DualSense's triggers get
// a resistance with a click where the console controller's analog trigger clicked, and on R the
// feel of the current nozzle. Game thread; the padfx mutex guards the two caches that the
// haptics report thread reads through current_state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port/fx_game.h"

namespace port::padfx {

// One trigger's 11-byte effect block as the controller's output report carries it.
using TriggerBlock = std::array<std::uint8_t, 11>;
// Strengths of the ten zones along the trigger's travel, zone 0 at rest; 0 or less: none.
using TriggerZones = std::array<int, 10>;

// Start-up: the log level from KVR_PORT_PADFX_LOG, caches cleared, status text.
void init();
void init_with(int logLevel);
// Once per game frame, before the speaker tagging and the haptics update.
void update();
// Exit and restart: the haptics stream is reset, the triggers released and the light bar returned
// to (0, 0, 64).
void shutdown();
std::string status_text();

// The trigger blocks last sent (off blocks when none were) and the light-bar colour, valid when
// this module set one.
void current_state(std::uint8_t left[11], std::uint8_t right[11], std::int32_t colour[3], bool& colourValid);

// The click block for a strength (trigger_strength / 100): "click", or "off" at 0 or less.
const char* click_effect(TriggerBlock& block, float strength);
// Mode 0x21 (resistance) and 0x26 (vibration); a block with no zone is the off block (0x05).
void encode_feedback(TriggerBlock& block, const TriggerZones& zones);
void encode_vibration(TriggerBlock& block, std::uint8_t frequency, const TriggerZones& zones);

// The nozzle spends water now: a trigger nozzle while firing, any other while it sprays.
bool quirl_emitting(const fx::GameView& view);

}  // namespace port::padfx
