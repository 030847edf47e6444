// The whole input path on real SDL3 (offscreen video, virtual joysticks): SDL events pushed into
// SDL's queue and virtual controllers attached and moved, pumped by the window layer, read back as
// PADRead's status records; controllers placed on ports as they come and go.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/input/binding_files.h"
#include "nimbus/input/gamepad.h"
#include "nimbus/input/install.h"
#include "nimbus/input/pad.h"
#include "nimbus/input/pad_actions.h"
#include "nimbus/input/router.h"
#include "nimbus/io.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "tools/fixtures/input/binding_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Drives the pad layer through real SDL events and virtual controllers and compares the status
// records and files that come out. Pushed events and changes to a virtual controller wait until
// the window layer is pumped, so the tests pump, or call read(), which pumps first, before they
// look at a result. SDL and the window are set up once per test suite; the settings folder,
// controller records, router and pad layer are emptied before each test. The keyboard file tests
// put off PADInit until their file is in place, because that call loads it.
std::string g_folder;

// A controller without hardware, attached for the life of the object unless unplugged sooner. A
// failed attach gives id 0, so the open fails too and joystick stays null.
struct VirtualPad {
  SDL_JoystickID id = 0;
  SDL_Joystick* joystick = nullptr;

  VirtualPad(uint16_t vendor, uint16_t product, const char* name) {
    SDL_VirtualJoystickDesc desc;
    // This clears the struct and sets its version field, so it must come before the other fields
    // are filled in.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = 6;
    desc.nbuttons = 15;
    // One bit for each of the 15 buttons, and below one for each of the 6 axes. With no gaps in
    // the masks, the raw indices equal SDL's gamepad button and axis numbers, which lets the tests
    // pass SDL_GAMEPAD_ values to button() and axis().
    desc.button_mask = 0x7FFF;
    desc.axis_mask = 0x3F;
    desc.name = name;
    id = SDL_AttachVirtualJoystick(&desc);
    joystick = SDL_OpenJoystick(id);
  }
  ~VirtualPad() { unplug(); }
  // Can be called early to play a hot unplug; the null check then makes the destructor's call do
  // nothing. The handle is closed before its device is detached.
  void unplug() {
    if (joystick != nullptr) {
      SDL_CloseJoystick(joystick);
      SDL_DetachVirtualJoystick(id);
      joystick = nullptr;
    }
  }
  // SDL holds the new value back until the joysticks are next updated, so it shows after a pump
  // and not before.
  void axis(int a, int16_t v) { SDL_SetJoystickVirtualAxis(joystick, a, v); }
  void button(int b, bool down) { SDL_SetJoystickVirtualButton(joystick, b, down); }
};

void pump() { nimbus::window::poll_events(); }

std::array<PADStatusRecord, 4> read() {
  pump();
  std::array<PADStatusRecord, 4> status{};
  PADRead(status.data());
  return status;
}

class PadSdlTest : public ::testing::Test {
 protected:
  // Runs once for this suite and once again for BindingFilesOnDisk, which inherits it, so the
  // teardown must leave the window layer able to start again.
  static void SetUpTestSuite() {
    // KVR_PORT_TEST_TMP must be set: a std::string cannot be made from the null that getenv gives
    // otherwise.
    g_folder = std::string(std::getenv("KVR_PORT_TEST_TMP")) + "/pad_sdl_test";
    nimbus::InitConfig config{};
    config.windowWidth = 640;
    config.windowHeight = 480;
    config.configPath = g_folder.c_str();
    config.allowJoystickBackgroundEvents = true;
    nimbus::set_config(config);
    nimbus::input::install_services();
    ASSERT_TRUE(nimbus::window::initialize()) << SDL_GetError();
    ASSERT_TRUE(nimbus::window::reserve_user_events());
    ASSERT_TRUE(nimbus::window::install_event_watch());
    ASSERT_TRUE(nimbus::window::create_window(nimbus::Backend::Null)) << SDL_GetError();
    nimbus::window::show_window();
    ASSERT_TRUE(nimbus::services().gamepad_initialize()) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    nimbus::gamepad::reset_for_test();
    nimbus::window::shutdown();
  }
  void SetUp() override {
    reset_state();
    PADInit();
  }
  // An empty settings folder and no controllers, bindings or layers left by an earlier test.
  static void reset_state() {
    fs::remove_all(g_folder);
    fs::create_directories(g_folder);
    // Events still waiting are handled before the resets; left in the queue, they would reach the
    // fresh state at the next pump.
    pump();
    nimbus::gamepad::reset_for_test();
    nimbus::input::reset_router();
    nimbus::pad::reset_for_test();
  }
  void TearDown() override {
    // Virtual controllers local to the test are gone by now, so this pump takes in their removal
    // before the records are dropped.
    pump();
    nimbus::gamepad::reset_for_test();
  }
  static SDL_WindowID window_id() { return SDL_GetWindowID(nimbus::window::get_sdl_window()); }
  static void push(SDL_Event event) { ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError(); }
  static void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = window_id();
    e.key.scancode = code;
    e.key.down = down;
    push(e);
  }
  static void mouse_button(uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.windowID = window_id();
    e.button.which = 1;
    e.button.button = button;
    e.button.down = down;
    push(e);
  }
};

TEST_F(PadSdlTest, NothingConnectedReadsNoController) {
  const auto status = read();
  for (const PADStatusRecord& s : status) {
    EXPECT_EQ(s.err, PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(s.button, 0);
  }
}

TEST_F(PadSdlTest, KeyboardAndMouseBindingsReachPort0) {
  PADSetKeyboardEnabled(0, true);
  ASSERT_EQ(PADSetKeyButtonBinding(0, {SDL_SCANCODE_J, PAD_BUTTON_A, 0}), 1);
  ASSERT_EQ(PADSetKeyButtonBinding(0, {-2, PAD_BUTTON_B, 0}), 1);  // left mouse button
  ASSERT_EQ(PADSetKeyAxisBinding(0, {SDL_SCANCODE_W, PAD_AXIS_LEFT_Y_POS, 0}), 1);
  ASSERT_EQ(PADSetKeyAxisBinding(0, {SDL_SCANCODE_D, PAD_AXIS_LEFT_X_POS, 0}), 1);
  ASSERT_EQ(PADSetKeyButtonBinding(0, {SDL_SCANCODE_L, PAD_TRIGGER_L, 0}), 1);

  struct Step {
    const char* what;
    std::function<void()> act;
    uint16_t buttons;
    int8_t stickX, stickY;
    uint8_t triggerL;
  };
  // Each row adds to the ones before, so the keys and the mouse button stay down until the last
  // step. Keys give fixed values: 127 on an axis and 180 on the trigger.
  const Step steps[] = {
      {"idle", [] {}, 0, 0, 0, 0},
      {"J", [] { key(SDL_SCANCODE_J, true); }, PAD_BUTTON_A, 0, 0, 0},
      {"mouse left", [] { mouse_button(SDL_BUTTON_LEFT, true); }, PAD_BUTTON_A | PAD_BUTTON_B, 0, 0, 0},
      {"W and D", [] {
         key(SDL_SCANCODE_W, true);
         key(SDL_SCANCODE_D, true);
       }, PAD_BUTTON_A | PAD_BUTTON_B, 127, 127, 0},
      {"L", [] { key(SDL_SCANCODE_L, true); }, PAD_BUTTON_A | PAD_BUTTON_B | PAD_TRIGGER_L, 127, 127, 180},
      {"all released", [] {
         for (SDL_Scancode k : {SDL_SCANCODE_J, SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_L}) key(k, false);
         mouse_button(SDL_BUTTON_LEFT, false);
       }, 0, 0, 0, 0},
  };
  for (const Step& step : steps) {
    step.act();
    const auto status = read();
    EXPECT_EQ(status[0].err, PAD_ERR_NONE) << step.what;
    EXPECT_EQ(status[0].button, step.buttons) << step.what;
    EXPECT_EQ(status[0].stickX, step.stickX) << step.what;
    EXPECT_EQ(status[0].stickY, step.stickY) << step.what;
    EXPECT_EQ(status[0].triggerL, step.triggerL) << step.what;
    EXPECT_EQ(status[1].err, PAD_ERR_NO_CONTROLLER) << step.what;
  }
}

TEST_F(PadSdlTest, VirtualControllerReachesItsPort) {
  VirtualPad pad(0x1234, 0x0001, "test pad one");
  ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
  pump();
  ASSERT_EQ(PADGetControllerCount(), 1u);
  const int port = nimbus::gamepad::port_of_instance(static_cast<int32_t>(pad.id));
  ASSERT_GE(port, 0);
  ASSERT_LT(port, 4);

  struct Step {
    const char* what;
    std::function<void()> act;
    uint16_t buttons;
    uint32_t ext;
    int8_t stickX, stickY;
    uint8_t triggerL, triggerR;
  };
  // State carries over from row to row here too. The fully pulled left trigger passes its
  // activation point, so it sets PAD_TRIGGER_L and reads 180 as a key does, not 255; the right one
  // at half travel sets no button and reports only the analog 127.
  const Step steps[] = {
      {"centred", [] {}, 0, 0, 0, 0, 0, 0},
      {"south", [&] { pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true); }, PAD_BUTTON_A, 0, 0, 0, 0, 0},
      {"back", [&] { pad.button(SDL_GAMEPAD_BUTTON_BACK, true); }, PAD_BUTTON_A, PAD_EXT_BACK, 0, 0, 0, 0},
      {"stick right and up", [&] {
         pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
         // SDL's Y axis grows downward, so the lowest value is a stick pushed fully up and must
         // come out as +127.
         pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
       }, PAD_BUTTON_A, PAD_EXT_BACK, 127, 127, 0, 0},
      {"inside the dead zone", [&] {
         pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 7000);
         pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
       }, PAD_BUTTON_A, PAD_EXT_BACK, 0, 0, 0, 0},
      {"left trigger pulled through the activation point", [&] { pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767); },
       PAD_BUTTON_A | PAD_TRIGGER_L, PAD_EXT_BACK, 0, 0, 180, 0},
      // The joystick's centre is gamepad trigger 16383 of 32767: 0.49998 x 255 rounds to 127.
      {"right trigger half way", [&] { pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0); }, PAD_BUTTON_A | PAD_TRIGGER_L,
       PAD_EXT_BACK, 0, 0, 180, 127},
      {"released", [&] {
         pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
         pad.button(SDL_GAMEPAD_BUTTON_BACK, false);
         pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
         // A trigger axis rests at -32768; 0 would leave it pulled half way. LEFTY is not in this
         // step because the dead zone step already put it back to 0.
         pad.axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
         pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
       }, 0, 0, 0, 0, 0, 0},
  };
  for (const Step& step : steps) {
    step.act();
    const auto status = read();
    const PADStatusRecord& s = status[port];
    EXPECT_EQ(s.err, PAD_ERR_NONE) << step.what;
    EXPECT_EQ(s.button, step.buttons) << step.what;
    EXPECT_EQ(s.extButtons, step.ext) << step.what;
    EXPECT_EQ(s.stickX, step.stickX) << step.what;
    EXPECT_EQ(s.stickY, step.stickY) << step.what;
    EXPECT_EQ(s.triggerL, step.triggerL) << step.what;
    EXPECT_EQ(s.triggerR, step.triggerR) << step.what;
  }
  // read() drops PADRead's return value, so the call is made directly here. Port 0 owns the
  // highest of the channel bits and each later port the next lower one: for port 2 the mask is
  // PAD_CHAN0_BIT >> 2.
  uint32_t mask = 0;
  {
    pump();
    std::array<PADStatusRecord, 4> status{};
    mask = PADRead(status.data());
  }
  EXPECT_EQ(mask, PAD_CHAN0_BIT >> port) << "a controller that can rumble sets its port's bit";

  pad.unplug();
  const auto status = read();
  EXPECT_EQ(status[port].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(PADGetControllerCount(), 0u);
}

TEST_F(PadSdlTest, PortsFollowThePreferencesAcrossHotPlug) {
  auto first = std::make_unique<VirtualPad>(0x1234, 0x0001, "test pad one");
  auto second = std::make_unique<VirtualPad>(0x1234, 0x0002, "test pad two");
  pump();
  ASSERT_EQ(PADGetControllerCount(), 2u);
  // Turns an instance id into a position in the PAD list, or -1 if it is not there.
  // PADAssignControllerToPort and PADGetControllerIndex work with this position, while
  // port_of_instance takes the id.
  const auto index_of = [](SDL_JoystickID id) {
    for (uint32_t i = 0; i < PADGetControllerCount(); ++i) {
      if (SDL_GetGamepadID(PADGetGamepadByIndex(i)) == id) return static_cast<int32_t>(i);
    }
    return -1;
  };
  // Read before the move, because afterwards the old port can no longer be looked up. It can also
  // be -1, hence the range check further down.
  const int secondPortBefore = nimbus::gamepad::port_of_instance(static_cast<int32_t>(second->id));

  PADAssignControllerToPort(static_cast<uint32_t>(index_of(second->id)), 3);
  EXPECT_EQ(nimbus::gamepad::port_of_instance(static_cast<int32_t>(second->id)), 3);
  EXPECT_EQ(PADGetControllerIndex(3), index_of(second->id));

  // The preference file now names the second controller for port 3 and leaves its old port empty.
  const auto bytes = nimbus::io::read_whole_file(fs::path(g_folder) / "controller_ports.dat", 1 << 20);
  ASSERT_TRUE(bytes.has_value());
  const auto prefs = nimbus::pad::files::read_port_preferences(*bytes);
  ASSERT_TRUE(prefs.ok) << prefs.reason;
  EXPECT_EQ(prefs.version, 3u);
  // Kind 2 is a port that names a controller, kind 1 a port deliberately left empty.
  EXPECT_EQ(prefs.prefs[3].kind, 2);
  EXPECT_FALSE(prefs.prefs[3].guid.empty());
  if (secondPortBefore >= 0 && secondPortBefore < 4) {
    EXPECT_EQ(prefs.prefs[static_cast<size_t>(secondPortBefore)].kind, 1);
  }

  // Unplugged and back as a new instance: the saved preference puts it on port 3 again.
  second->unplug();
  pump();
  EXPECT_EQ(PADGetControllerName(3), nullptr);
  // The new device is attached before the old object is destroyed, which is why unplug() had to be
  // called first: otherwise both would be present at once.
  second = std::make_unique<VirtualPad>(0x1234, 0x0002, "test pad two");
  pump();
  EXPECT_EQ(nimbus::gamepad::port_of_instance(static_cast<int32_t>(second->id)), 3);
  ASSERT_NE(PADGetControllerName(3), nullptr);
  EXPECT_STREQ(PADGetControllerName(3), "test pad two");

  // An explicitly emptied port stays empty even for a controller the library would put there.
  const int firstPort = nimbus::gamepad::port_of_instance(static_cast<int32_t>(first->id));
  ASSERT_GE(firstPort, 0);
  PADClearPort(firstPort);
  EXPECT_EQ(nimbus::gamepad::port_of_instance(static_cast<int32_t>(first->id)), -1);
  first->unplug();
  pump();
  first = std::make_unique<VirtualPad>(0x1234, 0x0001, "test pad one");
  pump();
  EXPECT_NE(nimbus::gamepad::port_of_instance(static_cast<int32_t>(first->id)), firstPort);
  const auto status = read();
  EXPECT_EQ(status[3].err, PAD_ERR_NONE);
}

TEST_F(PadSdlTest, AReplacedRecordReleasesItsHandle) {
  VirtualPad pad(0x1234, 0x0003, "test pad three");
  pump();
  ASSERT_EQ(PADGetControllerCount(), 1u);
  // The same instance reported again replaces the record; removing it must close the device.
  ASSERT_EQ(nimbus::gamepad::on_controller_added(pad.id), static_cast<int32_t>(pad.id));
  EXPECT_EQ(PADGetControllerCount(), 1u);
  // The device itself is still attached, so this closes what the record holds and nothing more.
  // SDL counts how often a gamepad is opened; one handle forgotten when the record was replaced
  // would keep it open, and SDL_GetGamepadFromID would still find it.
  nimbus::gamepad::on_controller_removed(static_cast<int32_t>(pad.id));
  EXPECT_EQ(SDL_GetGamepadFromID(pad.id), nullptr) << "a handle of the replaced record was left open";
}

namespace fx = kvr::fixtures::input;

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(nimbus::io::write_file_atomic(path, bytes)) << SDL_GetError();
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
  auto bytes = nimbus::io::read_whole_file(path, 1 << 20);
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// The log handler captures nothing, so the lines need a place it can reach by itself. SetUp
// empties the list, as do the tests with several cases before each one.
std::vector<std::string>& warnings() {
  static std::vector<std::string> lines;
  return lines;
}

class BindingFilesOnDisk : public PadSdlTest {
 protected:
  // Does not call PADInit, so that a test can put its files in the folder first.
  void SetUp() override {
    reset_state();
    warnings().clear();
    nimbus::config().logHandler = [](uint32_t level, const char*, const char* text, uint32_t length) {
      if (level == static_cast<uint32_t>(nimbus::LogLevel::Warning)) warnings().emplace_back(text, length);
    };
  }
  void TearDown() override {
    // Taken out first, so the pump in the base teardown no longer adds lines.
    nimbus::config().logHandler = nullptr;
    PadSdlTest::TearDown();
  }
  // The one warning logged, or a list of all of them when there is not exactly one.
  static std::string only_warning() {
    if (warnings().size() == 1) return warnings()[0];
    std::string all = std::to_string(warnings().size()) + " warnings:";
    for (const std::string& w : warnings()) all += "\n  " + w;
    return all;
  }
};

std::array<fx::KeyPort, 4> unbound_key_ports() {
  return {fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port()};
}

// The largest file each format can hold is read; one byte more, or a FIFO in its place (which
// would stall the start), is refused before anything is read, with the reason, and left alone.
TEST_F(BindingFilesOnDisk, KeyboardFileLargerThanTheFormatOrNotAFileIsRefused) {
  std::array<fx::KeyPort, 4> ports = unbound_key_ports();
  ports[1].enabled = 1;
  ports[1].buttons[2].scancode = SDL_SCANCODE_X;
  const auto largest = fx::keyboard_file(ports);
  // A 32-byte header and 177 bytes for each of the four ports make 740.
  ASSERT_EQ(largest.size(), 32u + 4 * 177);
  auto longer = largest;
  longer.push_back(0);
  const fs::path path = fs::path(g_folder) / "keyboard_bindings.dat";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;  // empty: read
  };
  // The oversized files start with the same 740 good bytes, so the size alone must cause the
  // refusal. truncate() lengthens the file without writing data, so the 8 GiB case takes little
  // real space where the file system supports holes; 8 x 2^30 is the 8589934592 in the reason.
  const Case cases[] = {
      {"740 bytes", [&] { write_file(path, largest); }, ""},
      {"741 bytes", [&] { write_file(path, longer); }, "holds 741 bytes, more than the 740"},
      {"8 GiB", [&] { write_file(path, largest); ASSERT_EQ(::truncate(path.c_str(), int64_t{8} << 30), 0); },
       "holds 8589934592 bytes, more than the 740"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    // Emptying the folder for each case matters beyond the old bindings: mkfifo fails when the
    // path already exists.
    reset_state();
    warnings().clear();
    c.make();
    // Noted before PADInit, to show afterwards that a refused file or FIFO was not removed or
    // replaced by something else.
    const auto type = fs::status(path).type();
    PADInit();
    const bool read = c.reason[0] == '\0';
    EXPECT_EQ(nimbus::pad::live_keyboard_bindings()[1].enabled, read ? 1 : 0) << c.what;
    if (read) {
      EXPECT_EQ(nimbus::pad::live_keyboard_bindings()[1].buttons[2].scancode, SDL_SCANCODE_X) << c.what;
      EXPECT_TRUE(warnings().empty()) << c.what << ": " << only_warning();
    } else {
      EXPECT_NE(only_warning().find("keyboard_bindings.dat: not read:"), std::string::npos) << only_warning();
      EXPECT_NE(only_warning().find(c.reason), std::string::npos) << c.what << ": " << only_warning();
    }
    EXPECT_EQ(fs::status(path).type(), type) << c.what;
  }
}

TEST_F(BindingFilesOnDisk, PortFileLargerThanTheFormatOrNotAFileIsRefused) {
  std::array<fx::PortEntry, 4> entries;
  // Both strings have the full 256 characters, and each port gets its own letter for the guid, so
  // port 3 must read back 256 times 'd'.
  for (size_t p = 0; p < 4; ++p) entries[p] = {2, std::string(256, static_cast<char>('a' + p)), std::string(256, 's')};
  const auto largest = fx::ports_file(entries, 3, 0x1234, 0x5678);
  // Each port takes 1 + 4 + 256 + 4 + 256 = 521 bytes; with 8 in front and 4 at the end that is
  // 2096.
  ASSERT_EQ(largest.size(), 8u + 4 * (1 + 4 + 256 + 4 + 256) + 4);
  auto longer = largest;
  longer.push_back(0);
  const fs::path path = nimbus::gamepad::preferences_path();
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"2096 bytes", [&] { write_file(path, largest); }, ""},
      {"2097 bytes", [&] { write_file(path, longer); }, "holds 2097 bytes, more than the 2096"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    reset_state();
    warnings().clear();
    c.make();
    nimbus::pad::files::PortPreferences prefs;
    const bool read = c.reason[0] == '\0';
    EXPECT_EQ(nimbus::gamepad::load_port_preferences(prefs), read) << c.what;
    EXPECT_EQ(prefs[3].guid, read ? std::string(256, 'd') : "") << c.what;
    if (!read) {
      EXPECT_NE(only_warning().find("Ignoring invalid controller port preference file"), std::string::npos)
          << only_warning();
      EXPECT_NE(only_warning().find(c.reason), std::string::npos) << c.what << ": " << only_warning();
    }
  }
}

TEST_F(BindingFilesOnDisk, ControllerFileLargerThanTheFormatOrNotAFileIsRefused) {
  PADInit();
  VirtualPad pad(0x1234, 0x0006, "test pad six");
  pump();
  const int port = nimbus::gamepad::port_of_instance(static_cast<int32_t>(pad.id));
  ASSERT_GE(port, 0);
  const fs::path path = fs::path(g_folder) / nimbus::pad::controller_file_name("test pad six", 0x1234, 0x0006);
  // The adapter layout with its four blocks is the largest controller file.
  std::array<fx::ControllerBlock, 4> blocks;
  for (auto& b : blocks) {
    b = fx::default_controller_block();
    b.stick = 1234;
  }
  const auto largest = fx::adapter_file(blocks);
  ASSERT_EQ(largest.size(), 32u + 4 * 266);
  auto longer = largest;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"1096 bytes", [&] { write_file(path, largest); }, ""},
      {"1097 bytes", [&] { write_file(path, longer); }, "holds 1097 bytes, more than the 1096"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
  };
  // Without a file the controller keeps its record's dead zones; a refused file leaves the same.
  ASSERT_NE(PADGetDeadZones(port), nullptr);
  const uint16_t without = PADGetDeadZones(port)->stickDeadZone;
  // If the default were 1234 as well, the cases could not tell a file that was read from one that
  // was refused.
  ASSERT_NE(without, blocks[0].stick);
  for (const Case& c : cases) {
    // Just the file is cleared between cases, since a full reset would drop the connected
    // controller. mkfifo also needs the path free.
    fs::remove(path);
    c.make();
    warnings().clear();
    // A reconnected controller reads its file again.
    nimbus::gamepad::on_controller_added(pad.id);
    // The pointer is fetched again because on_controller_added replaces the record it belonged to.
    ASSERT_NE(PADGetDeadZones(port), nullptr) << c.what;
    const bool read = c.reason[0] == '\0';
    EXPECT_EQ(PADGetDeadZones(port)->stickDeadZone, read ? 1234 : without) << c.what;
    if (read) {
      EXPECT_TRUE(warnings().empty()) << only_warning();
    } else {
      EXPECT_NE(only_warning().find("Unable to read controller bindings!"), std::string::npos) << only_warning();
      EXPECT_NE(only_warning().find(c.reason), std::string::npos) << c.what << ": " << only_warning();
    }
  }
}

TEST_F(BindingFilesOnDisk, KeyboardFileRoundTripsThroughTheAtomicWriter) {
  std::array<fx::KeyPort, 4> ports{fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port(),
                                   fx::unbound_key_port()};
  ports[0].enabled = 1;
  ports[0].buttons[4].scancode = SDL_SCANCODE_RETURN;
  ports[2].enabled = 1;
  ports[2].axes[7].scancode = -5;
  const fs::path path = fs::path(g_folder) / "keyboard_bindings.dat";
  const auto fixture = fx::keyboard_file(ports);
  write_file(path, fixture);
  PADInit();
  EXPECT_EQ(nimbus::pad::live_keyboard_bindings()[0].buttons[4].scancode, SDL_SCANCODE_RETURN);
  // With the file gone, the bytes compared below can only come from the bindings in memory.
  fs::remove(path);
  PADSaveMappings();
  EXPECT_EQ(file_bytes(path), fixture);
  for (const auto& entry : fs::directory_iterator(g_folder)) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(BindingFilesOnDisk, RefusedKeyboardFileIsKeptAndChangesNothing) {
  std::array<fx::KeyPort, 4> ports{fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port(),
                                   fx::unbound_key_port()};
  ports[0].enabled = 1;
  ports[0].buttons[0].scancode = 4;
  const fs::path path = fs::path(g_folder) / "keyboard_bindings.dat";
  auto cutFile = fx::keyboard_file(ports);
  // 391 bytes: the header, ports 0 and 1 whole, and five bytes of port 2. Port 0's data is
  // complete, yet none of it may be applied, as a file counts in full or not at all.
  cutFile.resize(32 + 177 * 2 + 5);
  write_file(path, cutFile);
  PADInit();
  EXPECT_EQ(nimbus::pad::live_keyboard_bindings()[0].enabled, 0);
  EXPECT_EQ(nimbus::pad::live_keyboard_bindings()[0].buttons[0].scancode, -1);
  EXPECT_EQ(file_bytes(path), cutFile);
}

TEST_F(BindingFilesOnDisk, PortPreferencesRoundTripAndVersion2Upgrades) {
  std::array<fx::PortEntry, 4> entries{};
  entries[1] = {2, "0300cafe341200000100000000000000", "aa00"};
  entries[2] = {1, "", ""};
  const fs::path path = nimbus::gamepad::preferences_path();
  ASSERT_EQ(path, fs::path(g_folder) / "controller_ports.dat");
  const auto v3 = fx::ports_file(entries, 3, 0x1111, 0x2222);
  write_file(path, v3);
  nimbus::pad::files::PortPreferences prefs;
  ASSERT_TRUE(nimbus::gamepad::load_port_preferences(prefs));
  fs::remove(path);
  // The file is gone here, so what is saved comes from memory, filled by the load above, and must
  // include the two rumble values.
  nimbus::gamepad::save_port_preferences();
  EXPECT_EQ(file_bytes(path), v3);

  nimbus::gamepad::reset_for_test();
  write_file(path, fx::ports_file(entries, 2));
  uint16_t low = 0, high = 0;
  nimbus::gamepad::default_rumble_intensity(low, high);
  EXPECT_EQ(low, 0x8000);
  // The version 2 file gave 0x8000 for the rumble; setting that same value writes the file at
  // once, in version 3 with the same entries.
  nimbus::gamepad::set_default_rumble_intensity(0x8000, 0x8000);
  EXPECT_EQ(file_bytes(path), fx::ports_file(entries, 3));

  // A bad file is ignored whole and left as it was; the ports keep the library's indices.
  nimbus::gamepad::reset_for_test();
  auto bad = fx::ports_file(entries, 3);
  // The header takes 8 bytes, so this is the first byte after it. 3 is not an accepted kind, and
  // one bad entry rejects the whole file.
  bad[8] = 3;  // port 0's kind
  write_file(path, bad);
  EXPECT_FALSE(nimbus::gamepad::load_port_preferences(prefs));
  // prefs still held the entries of the first load, so the failed load must clear it and not just
  // return false.
  EXPECT_EQ(prefs, nimbus::pad::files::PortPreferences{});
  EXPECT_EQ(file_bytes(path), bad);
}

TEST_F(BindingFilesOnDisk, ControllerFileIsReadOnFirstUseAndRewrittenAsVersion4) {
  PADInit();
  VirtualPad pad(0x1234, 0x0005, "test/pad: five");
  pump();
  const int port = nimbus::gamepad::port_of_instance(static_cast<int32_t>(pad.id));
  ASSERT_GE(port, 0);
  const std::string name = nimbus::pad::controller_file_name(PADGetControllerName(port), 0x1234, 0x0005);
  // The slash and the colon become underscores and the space stays; vendor and product follow as
  // four hex digits each.
  EXPECT_EQ(name, "test_pad_ five_1234_0005.controller");
  const fs::path path = fs::path(g_folder) / name;
  fx::ControllerBlock block = fx::default_controller_block();
  block.stick = 2000;
  block.rumbleHigh = 0x0123;
  // Written after the controller was connected, so its values can only show up if the file is read
  // at first use, here by PADGetButtonMappings, and not at connection.
  write_file(path, fx::controller_file(block, 3));
  uint32_t count = 0;
  ASSERT_NE(PADGetButtonMappings(port, &count), nullptr);
  EXPECT_EQ(PADGetDeadZones(port)->stickDeadZone, 2000);
  PADSaveMappings();
  EXPECT_EQ(file_bytes(path), fx::controller_file(block, 4));
}

TEST_F(BindingFilesOnDisk, AdapterPortRewritesOnlyItsBlock) {
  PADInit();
  VirtualPad pad(nimbus::pad::kAdapterVendorId, nimbus::pad::kAdapterProductId, "test adapter port");
  pump();
  ASSERT_EQ(PADGetControllerCount(), 1u);
  PADAssignControllerToPort(0, 2);
  ASSERT_EQ(PADIsAdapter(2), 1);
  std::array<fx::ControllerBlock, 4> blocks;
  for (size_t p = 0; p < 4; ++p) {
    blocks[p] = fx::default_controller_block();
    // 10, 20, 30 and 40 tell the blocks apart. Port 2's block starts at 32 + 2 x 266 = 564.
    blocks[p].stick = static_cast<uint16_t>(10 * (p + 1));
  }
  const fs::path path = fs::path(g_folder) /
                        nimbus::pad::controller_file_name(PADGetControllerName(2), nimbus::pad::kAdapterVendorId,
                                                          nimbus::pad::kAdapterProductId);
  write_file(path, fx::adapter_file(blocks));
  EXPECT_EQ(PADGetDeadZones(2)->stickDeadZone, 30) << "port 2 reads the block at 564";
  // The pointer leads into the live record, so this changes what is saved next.
  PADGetDeadZones(2)->stickDeadZone = 4444;
  PADSaveMappings();
  // Port 2 alone has a controller, so the other three blocks must be carried over from the file.
  blocks[2].stick = 4444;
  EXPECT_EQ(file_bytes(path), fx::adapter_file(blocks));
}

}  // namespace
