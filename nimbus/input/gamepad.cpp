// Controller registry, port preferences and rumble on SDL3's gamepad API.
#include "nimbus/input/gamepad.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_properties.h>

#include "nimbus/config.h"
#include "nimbus/input/host_sensors.h"
#include "nimbus/io.h"
#include "nimbus/log.h"

namespace nimbus::gamepad {
namespace {

// Keeps one record per open SDL gamepad, keyed by instance id, and steers which port each one
// plays on through SDL's player index. Adding or removing a controller changes the registry and
// then works the saved port preferences out again over what is connected. Registry, preferences,
// default rumble strengths and wheel movement share one State. The preference file is read on
// first use, so the functions that apply or change saved values call ensure_preferences first.
// Assigning a port only records and saves the choice; moving the player index is left to the
// caller.
constexpr Logger kGamepadLog{"nimbus::gamepad"};
// Vendor and product must both match before a device is turned away, so other devices of the same
// vendor are still accepted.
constexpr uint16_t kIgnoredVendor = 0x05AC;
constexpr uint16_t kIgnoredProduct = 0x0003;

struct State {
  Registry registry;
  pad::files::PortPreferences prefs{};
  // Set at the start of a load, before the outcome is known, so a missing or invalid file is not
  // read again on every use.
  bool prefsLoaded = false;
  // This pair stays in force until a version 3 preference file or set_default_rumble_intensity
  // replaces it.
  uint16_t rumbleLow = 0x8000;
  uint16_t rumbleHigh = 0x8000;
  float wheelX = 0.0f;
  float wheelY = 0.0f;
};

// Never destroyed: the registry may be read by exit-time code after statics are gone.
State& state() {
  static State* s = new State();
  return *s;
}

// The local copy is thrown away; load_port_preferences leaves its result in the shared state,
// which is what callers read afterwards.
void ensure_preferences() {
  State& s = state();
  if (!s.prefsLoaded) {
    pad::files::PortPreferences prefs;
    load_port_preferences(prefs);
  }
}

enum class Match { None, Partial, Exact };

// An id the GUID does not carry comes back as 0, which compare refuses to match on.
std::optional<std::pair<uint16_t, uint16_t>> usb_ids(const std::string& guid) {
  const SDL_GUID decoded = SDL_StringToGUID(guid.c_str());
  uint16_t vendor = 0, product = 0;
  SDL_GetJoystickGUIDInfo(decoded, &vendor, &product, nullptr, nullptr);
  return std::make_pair(vendor, product);
}

// Ranks how well a connected controller fits a saved one. Exact needs the same GUID and, if a
// serial was saved, the same serial. Partial accepts a different GUID when serial, vendor and
// product all agree: SDL's GUID also encodes the connection bus, so one controller can show
// different GUIDs by cable and by Bluetooth.
Match compare(const pad::files::PortPreference& pref, const std::string& guid, const std::string& serial) {
  if (pref.guid.empty()) {
    return Match::None;
  }
  // Under an equal GUID a saved serial decides alone: saved ab12 against connected cd34 gives
  // None, so a second unit of the same model does not take the port.
  if (pref.guid == guid) {
    return pref.serial.empty() || (!serial.empty() && pref.serial == serial) ? Match::Exact : Match::None;
  }
  if (pref.serial.empty() || serial.empty() || pref.serial != serial) {
    return Match::None;
  }
  const auto want = usb_ids(pref.guid);
  const auto have = usb_ids(guid);
  // Zero stands for an unknown id, so two devices that both lack ids must not count as equal.
  if (want->first != 0 && want->first == have->first && want->second != 0 && want->second == have->second) {
    return Match::Partial;
  }
  return Match::None;
}

std::string serial_of(const GamepadRecord& record) { return normalized_serial(SDL_GetGamepadSerial(record.gamepad)); }

}  // namespace

Registry& registry() { return state().registry; }

bool init_subsystems() {
  return SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR);
}

// Fills a complete record before it enters the registry, so the early returns leave the registry
// and the ports as they were.
int32_t on_controller_added(uint32_t joystick) {
  SDL_Gamepad* gamepad = SDL_OpenGamepad(joystick);
  if (gamepad == nullptr) {
    return -1;
  }
  GamepadRecord record;
  record.gamepad = gamepad;
  record.vendorId = SDL_GetGamepadVendor(gamepad);
  record.productId = SDL_GetGamepadProduct(gamepad);
  // The ids are read through the opened handle, so a refused device has to be closed again to
  // balance the open.
  if (record.vendorId == kIgnoredVendor && record.productId == kIgnoredProduct) {
    SDL_CloseGamepad(gamepad);
    return -1;
  }
  const int32_t type = SDL_GetGamepadType(gamepad);
  if (record.vendorId == pad::kAdapterVendorId && record.productId == pad::kAdapterProductId) {
    record.adapter = 1;
    record.deadZones.emulateTriggers = 0;
  } else if (type == pad::kConsoleStyleType && record.productId == pad::kConsoleStyleProductId) {
    record.deadZones.emulateTriggers = 0;
  }
  const SDL_PropertiesID props = SDL_GetGamepadProperties(gamepad);
  // A device that does not report the property is taken to rumble, but not to have an RGB light.
  record.canRumble = SDL_GetBooleanProperty(props, SDL_PROP_GAMEPAD_CAP_RUMBLE_BOOLEAN, true) ? 1 : 0;
  record.hasRgbLed = SDL_GetBooleanProperty(props, SDL_PROP_GAMEPAD_CAP_RGB_LED_BOOLEAN, false) ? 1 : 0;
  record.instance = static_cast<int32_t>(SDL_GetJoystickID(SDL_GetGamepadJoystick(gamepad)));
  const char* name = SDL_GetGamepadName(gamepad);
  log(kGamepadLog, LogLevel::Info, "Added controller '{}' (instance {}, vid {:04x}, pid {:04x}, type {})",
      name != nullptr ? name : "unknown", record.instance, record.vendorId, record.productId, type);
  Registry& r = registry();
  if (const auto old = r.find(record.instance); old != r.end() && old->second.gamepad != nullptr) {
    // The replaced record's handle holds a reference of its own; dropping it unclosed would keep
    // the device open after its removal.
    SDL_CloseGamepad(old->second.gamepad);
  }
  const int32_t instance = record.instance;
  r.insert_or_assign(instance, record);
  // The newcomer may fit a port better than the controller now on it, so every port is worked out
  // again, not just a free one.
  apply_port_preferences();
  return instance;
}

void on_controller_removed(int32_t instance) {
  Registry& r = registry();
  const auto it = r.find(instance);
  if (it == r.end()) {
    return;
  }
  // The name belongs to the open gamepad, so it is fetched and logged before the close.
  const char* name = SDL_GetGamepadName(it->second.gamepad);
  log(kGamepadLog, LogLevel::Info, "Removed controller '{}' (instance {})", name != nullptr ? name : "unknown", instance);
  SDL_CloseGamepad(it->second.gamepad);
  r.erase(it);
  // A port this controller held can now go to another one that fits its preference.
  apply_port_preferences();
}

int port_of(const GamepadRecord& record) { return SDL_GetGamepadPlayerIndex(record.gamepad); }
const char* name_of(const GamepadRecord& record) { return SDL_GetGamepadName(record.gamepad); }
int32_t type_of(const GamepadRecord& record) { return SDL_GetGamepadType(record.gamepad); }

// Records do not store their port; SDL is asked for each player index and the first match in
// registry order wins. The pointer leads into a flat hash map, so it must not be kept across an
// insertion or removal.
GamepadRecord* controller_for_port(int port) {
  if (port < 0 || port >= PAD_PORT_COUNT) {
    return nullptr;
  }
  for (auto& [id, record] : registry()) {
    if (port_of(record) == port) {
      return &record;
    }
  }
  return nullptr;
}

// An empty port gives 0, which SDL never uses as an instance id.
int32_t port_controller_instance(int port) {
  const GamepadRecord* record = controller_for_port(port);
  return record != nullptr ? record->instance : 0;
}

int32_t port_of_instance(int32_t instance) {
  const auto it = registry().find(instance);
  return it != registry().end() ? port_of(it->second) : -1;
}

// Moves only SDL's player index. The saved preference stays, so the next apply_port_preferences
// can move the controller back.
void set_instance_port(int32_t instance, int port) {
  const auto it = registry().find(instance);
  if (it != registry().end()) {
    SDL_SetGamepadPlayerIndex(it->second.gamepad, port);
  }
}

std::string instance_name(int32_t instance) {
  const auto it = registry().find(instance);
  if (it == registry().end()) {
    return {};
  }
  const char* name = name_of(it->second);
  return name != nullptr ? name : std::string();
}

uint8_t instance_is_adapter(int32_t instance) {
  const auto it = registry().find(instance);
  return it != registry().end() ? it->second.adapter : 0;
}

uint8_t instance_can_rumble(int32_t instance) {
  const auto it = registry().find(instance);
  return it != registry().end() ? it->second.canRumble : 0;
}

size_t controller_count() { return registry().size(); }

void rumble(int32_t instance, uint16_t low, uint16_t high, uint16_t durationMs) {
  const auto it = registry().find(instance);
  if (it != registry().end()) {
    SDL_RumbleGamepad(it->second.gamepad, low, high, durationMs);
  }
}

void default_rumble_intensity(uint16_t& low, uint16_t& high) {
  ensure_preferences();
  low = state().rumbleLow;
  high = state().rumbleHigh;
}

void set_default_rumble_intensity(uint16_t low, uint16_t high) {
  // Loading first matters: a later first load could overwrite the new pair, and the save below
  // would write out preferences that were never read.
  ensure_preferences();
  state().rumbleLow = low;
  state().rumbleHigh = high;
  save_port_preferences();
}

// Kind 2 ties the port to a controller, kind 1 keeps it empty on purpose, and kind 0 means no
// preference was made.
void assign_port(int port, const GamepadRecord* record) {
  if (port < 0 || port >= PAD_PORT_COUNT) {
    return;
  }
  ensure_preferences();
  pad::files::PortPreference& pref = state().prefs[static_cast<size_t>(port)];
  if (record != nullptr) {
    pref = pad::files::PortPreference{2, guid_text(*record), serial_of(*record)};
  } else {
    pref = pad::files::PortPreference{1, {}, {}};
  }
  save_port_preferences();
}

// Works in two passes: first it takes controllers off the ports that have a preference, then it
// fills the kind 2 ports in ascending order. Controllers on kind 0 ports keep their place unless a
// preference claims them, and kind 1 ports end up empty.
void apply_port_preferences() {
  ensure_preferences();
  const pad::files::PortPreferences& prefs = state().prefs;
  // Without any preference SDL's own player numbering is left alone.
  if (std::all_of(prefs.begin(), prefs.end(), [](const pad::files::PortPreference& p) { return p.kind == 0; })) {
    return;
  }
  Registry& r = registry();
  for (auto& [id, record] : r) {
    const int port = port_of(record);
    // The range test comes before the lookup because a controller without a port reports -1.
    if (port >= 0 && port < PAD_PORT_COUNT && prefs[static_cast<size_t>(port)].kind != 0) {
      SDL_SetGamepadPlayerIndex(record.gamepad, -1);
    }
  }
  // Each controller is placed at most once. With two units sharing a GUID and no serial, saved for
  // ports 0 and 1, port 0 takes the first and port 1 must pass over it to reach the second.
  std::vector<int32_t> placed;
  for (int port = 0; port < PAD_PORT_COUNT; ++port) {
    const pad::files::PortPreference& pref = prefs[static_cast<size_t>(port)];
    if (pref.kind != 2) {
      continue;
    }
    GamepadRecord* partial = nullptr;
    GamepadRecord* chosen = nullptr;
    for (auto& [id, record] : r) {
      if (std::find(placed.begin(), placed.end(), id) != placed.end()) {
        continue;
      }
      const Match match = compare(pref, guid_text(record), serial_of(record));
      if (match == Match::Exact) {
        chosen = &record;
        break;
      }
      // The first partial match is only remembered, because an exact one may still follow in the
      // registry's order.
      if (match == Match::Partial && partial == nullptr) {
        partial = &record;
      }
    }
    if (chosen == nullptr) {
      chosen = partial;
    }
    if (chosen != nullptr) {
      SDL_SetGamepadPlayerIndex(chosen->gamepad, port);
      placed.push_back(chosen->instance);
    }
  }
}

void set_frame_wheel(float x, float y) {
  state().wheelX = x;
  state().wheelY = y;
}

void frame_wheel(float& x, float& y) {
  x = state().wheelX;
  y = state().wheelY;
}

void shutdown() {
  for (auto& [id, record] : registry()) {
    if (record.canRumble != 0) {
      // Zero strength stops a motor that was left running.
      SDL_RumbleGamepad(record.gamepad, 0, 0, 0);
    }
  }
  pad::close_host_sensors();
}

// An empty path means there is nowhere to keep the file; loading then reports success with the
// current values, and saving does nothing.
std::filesystem::path preferences_path() {
  const std::string& folder = config_path();
  if (folder.empty()) {
    return {};
  }
  return io::path_from_utf8(folder) / "controller_ports.dat";
}

// Whatever happens, out receives the preferences now in force. False is kept for a file that
// exists but cannot be read or parsed.
bool load_port_preferences(pad::files::PortPreferences& out) {
  State& s = state();
  s.prefsLoaded = true;
  const std::filesystem::path path = preferences_path();
  if (path.empty()) {
    out = s.prefs;
    return true;
  }
  bool missing = false;
  const auto bytes = io::read_whole_file(path, pad::files::kPortsFileMaxSize, &missing);
  // No file yet is the normal first run, so it is not logged as a failure.
  if (!bytes && missing) {
    out = s.prefs;
    return true;
  }
  const pad::files::PortsRead read =
      bytes ? pad::files::read_port_preferences(*bytes) : pad::files::PortsRead{false, 0, {}, 0x8000, 0x8000, SDL_GetError()};
  if (!read.ok) {
    log(kGamepadLog, LogLevel::Warning, "Ignoring invalid controller port preference file '{}': {}", io::path_to_utf8(path),
        read.reason);
    out = s.prefs;
    return false;
  }
  s.prefs = read.prefs;
  // Other accepted versions leave the rumble pair as it stands.
  if (read.version == 3) {
    s.rumbleLow = read.rumbleLow;
    s.rumbleHigh = read.rumbleHigh;
  }
  out = s.prefs;
  return true;
}

void save_port_preferences() {
  const std::filesystem::path path = preferences_path();
  if (path.empty()) {
    return;
  }
  const State& s = state();
  const std::vector<uint8_t> bytes = pad::files::write_port_preferences(s.prefs, s.rumbleLow, s.rumbleHigh);
  io::AtomicFileWriter writer = io::AtomicFileWriter::open(path, io::InitialContent::Empty);
  if (!writer.is_open()) {
    log(kGamepadLog, LogLevel::Warning, "Failed to open controller port preference file '{}': {}", io::path_to_utf8(path),
        SDL_GetError());
    return;
  }
  // The commit is reached only once every byte has been written.
  if (!io::write_exact(writer.stream, bytes.data(), bytes.size()) || !writer.commit()) {
    log(kGamepadLog, LogLevel::Warning, "Failed to write controller port preference file '{}': {}", io::path_to_utf8(path),
        SDL_GetError());
  }
}

const pad::files::PortPreferences& port_preferences() { return state().prefs; }

std::string guid_text(const GamepadRecord& record) {
  // 32 hex digits and the terminating zero.
  char text[33];
  SDL_GUIDToString(SDL_GetJoystickGUID(SDL_GetGamepadJoystick(record.gamepad)), text, sizeof text);
  return text;
}

// Makes serials comparable however they are punctuated: AB-12:Cd becomes ab12cd. Only ASCII
// letters are lowered, independent of the locale, and null gives an empty string.
std::string normalized_serial(const char* serial) {
  std::string out;
  if (serial == nullptr) {
    return out;
  }
  for (const char* c = serial; *c != '\0'; ++c) {
    if (*c == '-' || *c == ':') {
      continue;
    }
    out.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
  }
  return out;
}

void reset_for_test() {
  State& s = state();
  // The handles must be closed while the registry still holds them; assigning a fresh State only
  // drops the pointers.
  for (auto& [id, record] : s.registry) {
    SDL_CloseGamepad(record.gamepad);
  }
  s = State{};
}

}  // namespace nimbus::gamepad
