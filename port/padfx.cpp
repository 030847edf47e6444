// Light bar and adaptive triggers.
#include "port/padfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <SDL3/SDL_gamepad.h>

#include "nimbus/input/pad.h"
#include "port/haptics.h"
#include "port/retrace.h"
#include "port/settings.h"
#include "platform/malloc_scope.h"

namespace port::padfx {
namespace {

// Each frame update() looks up the gamepad of controller 1, reduces the game view to a Frame and
// turns that into a light-bar colour and two trigger blocks. They are sent only when they differ
// from the cached values, and a change of gamepad empties the caches so that both go out again.
// init or init_with sets the starting state, and shutdown releases what was set. The game thread
// takes the mutex for each cache write because current_state copies the caches for another thread.
constexpr const char* kNoController = "No DualSense or DualShock 4 on controller 1.";
// The remaining ten bytes are zero. encode_vibration recognises an off block by the first byte
// alone.
constexpr TriggerBlock kOffBlock{0x05};

// Never destroyed: the report thread reads the caches during exit.
struct Padfx {
  // 0 is quiet, any other value logs each change sent, and above 1 adds a line per frame while the
  // view has a player and a controller.
  int logLevel = 0;
  SDL_Gamepad* gamepad = nullptr;  // game thread
  std::string status = kNoController;

  std::mutex mutex;  // guards the two caches
  // -1 lies outside 0 to 255, so no computed colour matches it and the next one is sent.
  std::array<std::int32_t, 3> colour{-1, -1, -1};
  bool colourSet = false;
  TriggerBlock left{}, right{};
  // Stays true after the triggers are switched off, since left and right then hold the off blocks
  // that were sent.
  bool blocksCached = false;
  // True while the last accepted send was made with the setting on. It tells update_triggers and
  // shutdown that there is something to release.
  bool triggersSent = false;
};

Padfx& state() {
  static Padfx* p = platform::host_new<Padfx>();
  return *p;
}

// The game's state as the light bar names it.
enum GameState { kNeutral, kMenu, kNoQuirl, kQuirlWater, kTarboJuice };
// Indexed by GameState, so both lists must keep the same order and length.
constexpr const char* kStateNames[] = {"neutral", "neutral (menu)", "neutral (no QUIRL)", "quirl water", "tarbo juice"};

// fill and charge are fractions, normally 0 to 1. nozzleKind stays -1 without a water gun, and
// triggerState and charge stay 0 unless the nozzle is of the trigger class.
struct Frame {
  GameState state = kNeutral;
  float fill = 0.0f;
  int colourIndex = 0;
  int nozzleKind = -1;
  bool emitting = false;
  int triggerState = 0;
  float charge = 0.0f;
};

// The first matching test wins, so a ride in state 8 shows juice even when the player also carries
// the QUIRL.
Frame read_frame(const fx::GameView& v) {
  Frame f;
  if (!fx::stage_running(v)) {
    f.state = kNeutral;
  } else if (fx::menu_state(v)) {
    f.state = kMenu;
  } else if (v.ride && v.rideState == 8) {
    f.state = kTarboJuice;
  } else if (!v.carriesQuirl || !v.waterGun) {
    f.state = kNoQuirl;
  } else {
    f.state = kQuirlWater;
  }
  if (f.state == kQuirlWater) {
    // A capacity below 1 counts as empty, which also avoids dividing by zero. 3000 in a tank of
    // 10000 gives 0.3.
    f.fill = v.nozzle.tankCapacity < 1 ? 0.0f : static_cast<float>(v.water) / static_cast<float>(v.nozzle.tankCapacity);
  } else if (f.state == kTarboJuice) {
    f.fill = v.juiceCapacity <= 0 ? 0.0f : static_cast<float>(v.juiceAmount) / static_cast<float>(v.juiceCapacity);
  }
  // An index of 4 or more, or a missing water manager, falls back to 0, because juice_base uses
  // the result to pick a row of dropColours.
  f.colourIndex = v.waterManager && v.colourIndex < 4 ? v.colourIndex : 0;
  if (v.waterGun) {
    f.nozzleKind = v.nozzleKind;
    f.emitting = quirl_emitting(v);
    if (v.nozzle.triggerClass) {
      f.triggerState = v.nozzle.triggerState;
      f.charge = v.nozzle.maxCharge > 0.0f ? v.nozzle.charge / v.nozzle.maxCharge : 0.0f;
    }
  }
  return f;
}

int round_half_away(float v) { return static_cast<int>(std::round(v)); }
// An active zone must not round down to 0, which would switch it off: 0.3 becomes 1, 4.5 becomes 5
// and 9 becomes 8.
int zone_strength(float v) { return std::clamp(round_half_away(v), 1, 8); }

std::string hex_block(const TriggerBlock& b) {
  std::string out;
  // Two digits, a space and the terminating null fill it exactly.
  char hex[4];
  for (const std::uint8_t byte : b) {
    std::snprintf(hex, sizeof hex, "%02x ", byte);
    out += hex;
  }
  return out;
}

// The juice's water-drop colour, normalised to a full channel and lifted when it is pale.
std::array<float, 3> juice_base(const fx::GameView& v, int index) {
  std::array<float, 3> c{0, 0, 0};
  if (v.waterManager) {
    for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = v.dropColours[static_cast<std::size_t>(index)][static_cast<std::size_t>(i)];
  }
  const float largest = std::max({c[0], c[1], c[2]});
  // Black cannot be scaled up and becomes plain blue. A missing water manager ends here too, as it
  // leaves all channels at 0.
  if (largest <= 0.0f) return {0, 0, 255};
  // (100, 50, 0) becomes (255, 127.5, 0): the hue is kept, and the fill level decides the
  // brightness later.
  for (float& x : c) x = x * 255.0f / largest;
  const float m = std::min({c[0], c[1], c[2]});
  if (m > 51.0f) {
    for (float& x : c) x = 255.0f - (255.0f - x) * 204.0f / (255.0f - m);
  }
  for (float& x : c) x = std::round(x);
  return c;
}

// Works out the colour for this frame and sends it only on a change. p.colour may be compared
// without the lock because its writes happen on this same thread.
void update_light_bar(Padfx& p, const fx::GameView& v, const Frame& f) {
  const Settings& s = settings_record;
  if (s.lightbar == 0) {
    // The pad is set back once; with colourSet false, later frames leave the light bar alone. The
    // -1 values make the first colour go out when the setting is switched on again.
    if (p.colourSet) {
      PADSetLightBarColor(0, 0, 0, 64);
      std::lock_guard lock(p.mutex);
      p.colourSet = false;
      p.colour = {-1, -1, -1};
      if (p.logLevel != 0) std::fprintf(stderr, "[padfx] frame %u: lightbar off (player colour 0,0,64)\n", frame_count());
    }
    return;
  }
  const float b = static_cast<float>(s.lightbar_brightness) / 100.0f;
  std::array<float, 3> c{};
  const char* name = "static";
  if (s.lightbar == 2) {
    for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = static_cast<float>(s.lightbar_color[i]) * b;
  } else {
    name = kStateNames[f.state];
    if (f.state == kQuirlWater || f.state == kTarboJuice) {
      // The curve runs from 0.03 just above empty to 1.0 when full, and an empty tank drops to
      // 0.012. Half full gives about 0.241, so water at full brightness shows as (0, 48, 61).
      const float level = f.fill <= 0.0f ? 0.012f : std::pow(f.fill, 2.2f) * 0.97f + 0.03f;
      const std::array<float, 3> base = f.state == kQuirlWater ? std::array<float, 3>{0, 201, 255} : juice_base(v, f.colourIndex);
      for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = base[static_cast<std::size_t>(i)] * level * b;
    } else {
      // With no tank to show, the bar is a dim warm white: (15, 14, 13) at full brightness.
      c = {255.0f * 0.06f * b, 240.0f * 0.06f * b, 220.0f * 0.06f * b};
    }
  }
  std::array<std::int32_t, 3> rgb{};
  for (int i = 0; i < 3; ++i) rgb[static_cast<std::size_t>(i)] = std::clamp(round_half_away(c[static_cast<std::size_t>(i)]), 0, 255);
  if (rgb == p.colour) return;
  // Sent before the lock is taken, so the report thread does not wait on this call.
  PADSetLightBarColor(0, static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[2]));
  {
    std::lock_guard lock(p.mutex);
    p.colour = rgb;
    p.colourSet = true;
  }
  if (p.logLevel != 0) {
    std::fprintf(stderr, "[padfx] frame %u: lightbar %3d,%3d,%3d  %s fill %.3f colour %d\n", frame_count(), rgb[0], rgb[1],
                 rgb[2], name, static_cast<double>(f.fill), f.colourIndex);
  }
}

// Picks the effect for R and returns its name for the log and the status text. s is above 0 here,
// because update_triggers handles zero strength itself. The order matters: an empty tank goes
// slack before the nozzle is looked at.
const char* right_trigger(TriggerBlock& block, const Frame& f, float s) {
  if (f.state == kNeutral || f.state == kMenu || f.state == kNoQuirl) return click_effect(block, s);
  if (f.fill <= 0.0f) {
    block = kOffBlock;
    return "slack (empty)";
  }
  TriggerZones zones{};
  const int kind = f.nozzleKind;
  // These kinds follow the trigger state: 1 vibrates, 2 goes slack, and otherwise the resistance
  // grows with the charge or falls back to the click. Other kinds depend only on whether they
  // emit.
  if (kind == 1 || kind == 4 || kind == 5) {
    if (f.triggerState == 1) {
      const int v = kind == 4 ? zone_strength(4 * s) : kind == 5 ? zone_strength(7 * s) : zone_strength(8 * s);
      zones.fill(v);
      encode_vibration(block, kind == 4 ? 15 : kind == 5 ? 45 : 30, zones);
      return kind == 4 ? "hover thrum" : kind == 5 ? "turbo buzz" : "rocket kick";
    }
    if (f.triggerState == 2) {
      block = kOffBlock;
      return "slack (release)";
    }
    if (f.charge > 0.02f && kind != 4) {
      // Resistance climbs from about 1 to 8 with the charge: half charge at full strength gives
      // 4.5, which rounds to 5. A charge above 1 is held at 8.
      const float x = f.charge > 1.0f ? 8.0f : 7.0f * f.charge + 1.0f;
      zones.fill(zone_strength(s * x));
      encode_feedback(block, zones);
      return "charging";
    }
    return click_effect(block, s);
  }
  if (f.emitting) {
    // Zones 0 and 1 stay still, so a light touch does not pulse. At full strength zones 2 to 9 get
    // 1, 1, 2, 2, 3, 3, 4, 4.
    for (int n = 2; n < 10; ++n) zones[static_cast<std::size_t>(n)] = zone_strength(s * (1.0f + 3.0f * static_cast<float>(n - 2) / 7.0f));
    encode_vibration(block, 10, zones);
    return "spray pulse";
  }
  return click_effect(block, s);
}

// Both triggers travel in one effect, the right block in bytes 10 to 20 and the left in 21 to 31,
// so a change to one sends the other again as well.
void send_triggers_effect(SDL_Gamepad* gamepad, const TriggerBlock& left, const TriggerBlock& right, bool& ok) {
  std::uint8_t effect[47] = {};
  effect[0] = 0x0C;
  std::copy(right.begin(), right.end(), effect + 10);
  std::copy(left.begin(), left.end(), effect + 21);
  ok = SDL_SendGamepadEffect(gamepad, effect, sizeof effect);
}

// Setting 0 or zero strength gives off blocks, setting 1 the click on both triggers, and other
// settings the click on L and the nozzle's feel on R.
const char* update_triggers(Padfx& p, const Frame& f) {
  const Settings& s = settings_record;
  const float strength = static_cast<float>(s.trigger_strength) / 100.0f;
  TriggerBlock left{}, right{};
  const char* leftName = "off";
  const char* rightName = "off";
  if (s.adaptive_triggers == 0 || strength <= 0.0f) {
    left = right = kOffBlock;
  } else {
    leftName = click_effect(left, strength);
    rightName = s.adaptive_triggers == 1 ? click_effect(right, strength) : right_trigger(right, f, strength);
  }
  bool same = false;
  {
    std::lock_guard lock(p.mutex);
    // The cached pair counts only while triggersSent is set, so switching the triggers on always
    // sends a first pair.
    same = p.triggersSent && p.blocksCached && p.left == left && p.right == right;
  }
  // When the setting goes to 0, one pair of off blocks still goes out. Its acceptance clears
  // triggersSent, and later frames then send nothing.
  if ((s.adaptive_triggers != 0 || p.triggersSent) && !same) {
    bool ok = false;
    send_triggers_effect(p.gamepad, left, right, ok);
    // A refused effect is not cached as sent, so the next frame tries again.
    if (ok) {
      std::lock_guard lock(p.mutex);
      p.left = left;
      p.right = right;
      p.blocksCached = true;
      p.triggersSent = s.adaptive_triggers != 0;
    }
    if (p.logLevel != 0) {
      std::fprintf(stderr, "[padfx] frame %u: triggers L %-6s [%s] R %-16s [%s]%s\n", frame_count(), leftName,
                   hex_block(left).c_str(), rightName, hex_block(right).c_str(), ok ? "" : "  (SDL refused)");
    }
  }
  return rightName;
}

// Only forgets what was sent; the pad itself keeps its colour and effects until the next send.
void clear_caches(Padfx& p) {
  std::lock_guard lock(p.mutex);
  p.colour = {-1, -1, -1};
  p.colourSet = false;
  p.left = p.right = TriggerBlock{};
  p.blocksCached = false;
  p.triggersSent = false;
}

}  // namespace

void init() {
  const char* level = std::getenv("KVR_PORT_PADFX_LOG");
  // Text that does not start with a number reads as 0, so it leaves the log quiet.
  init_with(level != nullptr ? std::atoi(level) : 0);
}

void init_with(int logLevel) {
  Padfx& p = state();
  p.logLevel = logLevel;
  p.gamepad = nullptr;
  p.status = kNoController;
  clear_caches(p);
}

// An empty tank never emits, whatever the trigger does. A trigger nozzle in state 2 does not count
// as emitting either.
bool quirl_emitting(const fx::GameView& v) {
  if (!v.waterGun || v.water == 0) return false;
  return v.nozzle.triggerClass ? v.nozzle.triggerState == 1 : v.nozzle.sprayAmount > 0.0f;
}

// Bytes 1 and 2 hold one bit per active zone; bytes 3 to 6 hold three bits per zone with strength
// minus 1, so 1 to 8 fit as 0 to 7. Both are stored low byte first. Nine zones of 3 and a last one
// of 8 give 21 ff 03 92 24 49 3a, then zeros.
void encode_feedback(TriggerBlock& block, const TriggerZones& zones) {
  std::uint32_t mask = 0, packed = 0;
  for (int n = 0; n < 10; ++n) {
    const int v = zones[static_cast<std::size_t>(n)];
    if (v <= 0) continue;
    mask |= 1u << n;
    packed |= static_cast<std::uint32_t>(std::min(v, 8) - 1) << (3 * n);
  }
  if (mask == 0) {
    block = kOffBlock;
    return;
  }
  block = TriggerBlock{0x21, static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8),
                       static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                       static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
}

void encode_vibration(TriggerBlock& block, std::uint8_t frequency, const TriggerZones& zones) {
  // Vibration shares the zone layout. Mode and frequency must be written afterwards, because this
  // call replaces the whole block.
  encode_feedback(block, zones);
  if (block[0] == kOffBlock[0]) return;
  block[0] = 0x26;
  block[9] = frequency;
}

const char* click_effect(TriggerBlock& block, float strength) {
  if (strength <= 0.0f) {
    block = kOffBlock;
    return "off";
  }
  const int a = std::max(1, round_half_away(3.0f * strength));
  const int w = std::clamp(round_half_away(8.0f * strength), 2, 8);
  TriggerZones zones{};
  for (int n = 0; n < 9; ++n) zones[static_cast<std::size_t>(n)] = std::min(a, 8);
  // The step up in the last zone is the click. Full strength gives 3 along the travel and 8 at the
  // end; 0.5 gives 2 and 4.
  zones[9] = a < w ? w : std::min(a, 8) + 1;
  encode_feedback(block, zones);
  return "click";
}

void update() {
  Padfx& p = state();
  const std::int32_t index = PADGetControllerIndex(0);
  SDL_Gamepad* gamepad = index >= 0 ? PADGetGamepadByIndex(static_cast<std::uint32_t>(index)) : nullptr;
  // A different pad has received nothing yet, so the caches must be forgotten before anything is
  // compared with them. This also runs when the pad is unplugged and restores the status text.
  if (gamepad != p.gamepad) {
    p.status = kNoController;
    clear_caches(p);
    p.gamepad = gamepad;
    if (gamepad == nullptr) return;
    const char* name = SDL_GetGamepadName(gamepad);
    std::fprintf(stderr, "[padfx] controller 1: %s, type %d, lightbar %s, adaptive triggers %s\n",
                 name != nullptr ? name : "?", PADGetControllerType(0), PADHasLightBar(0) != 0 ? "yes" : "no",
                 PADGetControllerType(0) == SDL_GAMEPAD_TYPE_PS5 ? "yes" : "no");
  }
  if (gamepad == nullptr) return;
  const bool dualSense = PADGetControllerType(0) == SDL_GAMEPAD_TYPE_PS5;
  const bool lightBar = PADHasLightBar(0) != 0;
  if (!lightBar && !dualSense) {
    p.status = "Controller 1 has no lightbar or adaptive triggers.";
    return;
  }
  // Read once, so the light bar and the triggers show the same moment of the game.
  const fx::GameView view = fx::game_view();
  const Frame f = read_frame(view);
  if (p.logLevel > 1 && view.player && view.controller) {
    std::fprintf(stderr,
                 "[padfx] frame %u: analogR u8 %u level %.3f R-button %d | fwd vel %.2f upper %u emitting %d water %.3f "
                 "nozzle %d trig-state %d charge %.2f\n",
                 frame_count(), view.analogR, static_cast<double>(view.analogRLevel), view.buttonR ? 1 : 0,
                 static_cast<double>(view.forwardSpeed), view.upper, f.emitting ? 1 : 0, static_cast<double>(f.fill),
                 f.nozzleKind, f.triggerState, static_cast<double>(f.charge));
  }
  if (lightBar) update_light_bar(p, view, f);
  const char* rightName = dualSense ? update_triggers(p, f) : "";
  const Settings& s = settings_record;
  char status[160];
  std::snprintf(status, sizeof status, "Controller 1: %s%s%s.", dualSense ? "DualSense, adaptive triggers " : "lightbar",
                dualSense ? (s.adaptive_triggers == 0 ? "off" : rightName) : "",
                lightBar ? (s.lightbar != 0 ? ", lightbar on" : ", lightbar off") : "");
  p.status = status;
}

void shutdown() {
  // Comes before the gamepad check, so the haptics are reset even when no pad is connected.
  haptics::reset();
  Padfx& p = state();
  if (p.gamepad == nullptr) return;
  bool triggers = false, colour = false;
  {
    // The flags are copied and cleared under the lock and the sends follow outside it. A second
    // call then finds no trigger effect or colour to undo.
    std::lock_guard lock(p.mutex);
    triggers = p.triggersSent;
    colour = p.colourSet;
    p.triggersSent = false;
    p.colourSet = false;
  }
  if (triggers) {
    bool ok = false;
    send_triggers_effect(p.gamepad, kOffBlock, kOffBlock, ok);
  }
  if (colour) SDL_SetGamepadLED(p.gamepad, 0, 0, 64);
}

std::string status_text() { return state().status; }

void current_state(std::uint8_t left[11], std::uint8_t right[11], std::int32_t colour[3], bool& colourValid) {
  Padfx& p = state();
  // Held for the whole copy, so the caller gets blocks and colour that belong together, not half
  // of an update.
  std::lock_guard lock(p.mutex);
  const TriggerBlock& l = p.blocksCached ? p.left : kOffBlock;
  const TriggerBlock& r = p.blocksCached ? p.right : kOffBlock;
  std::copy(l.begin(), l.end(), left);
  std::copy(r.begin(), r.end(), right);
  // Copied even when colourValid comes out false, and the values can then be -1, so callers must
  // look at the flag first.
  for (int i = 0; i < 3; ++i) colour[i] = p.colour[static_cast<std::size_t>(i)];
  colourValid = p.colourSet && p.colour[0] != -1;
}

}  // namespace port::padfx
