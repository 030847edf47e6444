// Controller port glue: the game's per-frame pad read through PADRead with the input settings,
// linear triggers, the keyboard on port 0, the Back button's menu toggle, blanking while a menu
// holds the input and the pad log; the automation key script; the default button layout.
#pragma once

#include <array>
#include <cstdint>

struct PADStatusRecord;

namespace port::input {

// Once per game frame with the game's four records; returns PADRead's port mask.
std::uint32_t map_controllers(PADStatusRecord* status);
// Reading the settings, before PADInit: the positional layout unless the layout is "nimbus".
void apply_button_layout();
// Brings the key script to the current game frame; true when it holds any key now. `read`: at a
// controller read, which the caller has counted.
bool update_key_script(bool read);
// Whether the script holds the scancode in the current game frame (false outside 1..511).
bool scripted_key_down(int scancode);

// A raw analog trigger (0..255) made linear up to the activation point (0..32767): 0 below the
// first raw step, otherwise 30..180 for PADClamp to turn into 0..150.
std::uint8_t linear_trigger(std::uint8_t raw, std::uint16_t activation);

// The keyboard's contribution to port 0 before it is laid over the record.
struct KeyboardPad {
  std::uint16_t buttons = 0;
  std::int8_t stickX = 0, stickY = 0, substickX = 0, substickY = 0;
  std::uint8_t triggerL = 0, triggerR = 0, analogA = 0, analogB = 0;
  bool input = false;
};
// `held(binding index)` answers for the [keyboard] bindings in their order (stick_up .. soft);
// altHeld: either Alt key is down.
KeyboardPad keyboard_pad(bool (*held)(int index, void* user), void* user, bool altHeld, std::int32_t softTilt);
// Items 8 to 10 of the keyboard overlay: how the keyboard's values join port 0's record.
void lay_keyboard_over(PADStatusRecord& port0, const KeyboardPad& keys);

// The game frame at which the game first entered each application state, for script entries
// counted from a state.
inline constexpr std::uint32_t kNoStateFrame = 0xFFFFFFFFu;
using StateFrames = std::array<std::uint32_t, 16>;
StateFrames no_state_frames();
// The game's application state has become `state` (game main thread); the first frame of each
// state is kept.
void note_app_state(std::int32_t state);

// The key script's controller reads: an entry holds its keys for 10 frames and at most
// kKeyHoldReads reads (the reads of 10 frames on a quiet machine), so a press is one menu step
// however many frames each read takes. `since`: the read of each entry's first hold.
inline constexpr std::uint32_t kKeyHoldReads = 5;
struct KeyScriptReads {
  std::uint32_t reads = 0;
  std::array<std::uint32_t, 256> since = [] {
    std::array<std::uint32_t, 256> none;
    none.fill(kNoStateFrame);
    return none;
  }();
};

// Whether the script text holds the scancode at the frame; names through SDL's key names. With
// `reads`, at its controller read `reads->reads`.
bool script_holds(const char* script, std::uint32_t frame, int scancode,
                  const StateFrames& stateFrames = no_state_frames(), KeyScriptReads* reads = nullptr);

}  // namespace port::input
