// The controller effects through SDL3's virtual joysticks: a virtual DualSense gets the light bar
// and the trigger effect bytes, a DualShock 4 only the light bar, an Xbox controller the motor
// and right-trigger rumble of the haptics engine.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/input/gamepad.h"
#include "nimbus/input/install.h"
#include "nimbus/input/pad.h"
#include "nimbus/input/router.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "tests/port/fx/fx_test_env.h"

namespace {

namespace fs = std::filesystem;
using port::padfx::TriggerBlock;

// What SDL handed to the virtual controller.
struct Outputs {
  int leds = 0;
  std::uint8_t led[3] = {};
  int effects = 0;
  std::vector<std::uint8_t> effect;
  // While set, on_effect fails before it counts, so effects holds accepted sends only.
  bool refuseEffects = false;
  std::uint16_t rumble[2] = {};
  std::uint16_t triggers[2] = {};
};
// The callbacks below ignore their user pointer and write here, which works because a test has one
// virtual controller at a time. SetUp clears it between tests.
Outputs g_out;

bool on_led(void*, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ++g_out.leds;
  g_out.led[0] = r;
  g_out.led[1] = g;
  g_out.led[2] = b;
  return true;
}
bool on_effect(void*, const void* data, int size) {
  // SDL_SetError returns false, so this one line both sets the error text and reports the failure
  // to SDL.
  if (g_out.refuseEffects) return SDL_SetError("refused by the test");
  ++g_out.effects;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The bytes are copied because the tests look at them after the callback has returned.
  g_out.effect.assign(bytes, bytes + size);
  return true;
}
bool on_rumble(void*, std::uint16_t low, std::uint16_t high) {
  g_out.rumble[0] = low;
  g_out.rumble[1] = high;
  return true;
}
bool on_rumble_triggers(void*, std::uint16_t left, std::uint16_t right) {
  g_out.triggers[0] = left;
  g_out.triggers[1] = right;
  return true;
}

// A controller that exists for one scope. The vendor and product ids decide what SDL takes it for;
// the callbacks decide which outputs it has. Call pump() after creating one, since its arrival
// reaches the program as an event.
struct VirtualPad {
  SDL_JoystickID id = 0;
  SDL_Joystick* joystick = nullptr;
  VirtualPad(std::uint16_t vendor, std::uint16_t product, const char* name, bool xbox) {
    SDL_VirtualJoystickDesc desc;
    // Clears the whole description and sets its version, so the callbacks not assigned below stay
    // null.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = 6;
    desc.nbuttons = 15;
    // One bit for each control declared above: 15 buttons give 0x7FFF, 6 axes give 0x3F.
    desc.button_mask = 0x7FFF;
    desc.axis_mask = 0x3F;
    desc.name = name;
    desc.Rumble = &on_rumble;
    if (xbox) {
      desc.RumbleTriggers = &on_rumble_triggers;
    } else {
      desc.SetLED = &on_led;
      desc.SendEffect = &on_effect;
    }
    id = SDL_AttachVirtualJoystick(&desc);
    joystick = SDL_OpenJoystick(id);
  }
  ~VirtualPad() {
    // The handle is closed while its device still exists, then the device is taken away.
    SDL_CloseJoystick(joystick);
    SDL_DetachVirtualJoystick(id);
  }
};

void pump() { nimbus::window::poll_events(); }
// A frame: the effects decide, PADRead sends a changed light-bar colour.
void frame() {
  pump();
  port::padfx::update();
  port::haptics::update();
  PADStatusRecord status[4]{};
  PADRead(status);
}

// Kept at file scope because configPath points into its characters, which have to outlive
// SetUpTestSuite.
std::string g_folder;

class FxSdlTest : public fxtest::FxTest {
 protected:
  // Window and gamepad support are brought up once for the suite; SetUp then only resets state.
  // KVR_PORT_TEST_TMP has to be set, as a std::string cannot be built from a null pointer.
  static void SetUpTestSuite() {
    g_folder = std::string(std::getenv("KVR_PORT_TEST_TMP")) + "/fx_sdl_test";
    nimbus::InitConfig config{};
    config.windowWidth = 320;
    config.windowHeight = 240;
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
    FxTest::SetUp();
    fs::remove_all(g_folder);
    fs::create_directories(g_folder);
    // Events still waiting from an earlier test are handled first, so that the resets below have
    // the last word.
    pump();
    nimbus::gamepad::reset_for_test();
    nimbus::input::reset_router();
    nimbus::pad::reset_for_test();
    PADInit();
    // Cleared last, so that nothing sent during the resets above counts as output of the test.
    g_out = Outputs{};
  }
  void TearDown() override {
    // The base TearDown does not reset padfx, so it is done here.
    port::padfx::init_with(0);
    FxTest::TearDown();
    // The test's VirtualPad is already gone by now; this pump delivers its removal before the
    // gamepad state is reset.
    pump();
    nimbus::gamepad::reset_for_test();
  }
  // The report has 47 bytes, with the right trigger's 11 at 10 to 20 and the left's at 21 to 31.
  // With any other size the block stays all zero, which equals none of the expected blocks, so a
  // missing report fails the comparison.
  static TriggerBlock right_block() {
    TriggerBlock b{};
    if (g_out.effect.size() == 47) std::memcpy(b.data(), g_out.effect.data() + 10, 11);
    return b;
  }
  static TriggerBlock left_block() {
    TriggerBlock b{};
    if (g_out.effect.size() == 47) std::memcpy(b.data(), g_out.effect.data() + 21, 11);
    return b;
  }
};

constexpr TriggerBlock kClick60{0x21, 0xFF, 0x03, 0x49, 0x92, 0x24, 0x21, 0, 0, 0, 0};
constexpr TriggerBlock kHover60{0x26, 0xFF, 0x03, 0x49, 0x92, 0x24, 0x09, 0, 0, 15, 0};
// The ten bytes not listed are zero, and the comparison covers them too.
constexpr TriggerBlock kOff{0x05};

TEST_F(FxSdlTest, DualSenseLightBarAndTriggerBytes) {
  VirtualPad pad(0x054C, 0x0CE6, "KVR test DualSense", false);
  pump();
  ASSERT_EQ(PADGetControllerType(0), SDL_GAMEPAD_TYPE_PS5);
  ASSERT_EQ(PADHasLightBar(0), 1);

  // Defaults: korvabox triggers at 60 %, fluid light bar at full brightness; a full tank.
  fixtures::fx::install(fixtures::fx::with_plain_nozzle(0, 100, 100, 0.0f));
  frame();
  EXPECT_EQ((std::vector<int>{g_out.led[0], g_out.led[1], g_out.led[2]}), (std::vector<int>{0, 201, 255}));
  ASSERT_EQ(g_out.effect.size(), 47u);
  EXPECT_EQ(g_out.effect[0], 0x0C);
  EXPECT_EQ(right_block(), kClick60);
  EXPECT_EQ(left_block(), kClick60);
  // Samples from the stretches on either side of the trigger blocks, 1 to 9 and 32 to 46,
  // including the bytes that touch the blocks.
  for (int i : {1, 9, 32, 46}) EXPECT_EQ(g_out.effect[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(port::padfx::status_text(), "Controller 1: DualSense, adaptive triggers click, lightbar on.");

  // An empty tank: (0, 201, 255) x 0.012.
  fixtures::fx::install(fixtures::fx::with_plain_nozzle(0, 0, 100, 0.0f));
  const int effects = g_out.effects;
  frame();
  // 201 x 0.012 = 2.4 and 255 x 0.012 = 3.06. The colour changes while the trigger blocks do not,
  // so only the light bar may be sent.
  EXPECT_EQ((std::vector<int>{g_out.led[0], g_out.led[1], g_out.led[2]}), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(g_out.effects, effects) << "unchanged blocks are not sent again";

  // Half a tank: 0.5^2.2 x 0.97 + 0.03 = 0.24111 of (0, 201, 255).
  fixtures::fx::install(fixtures::fx::with_plain_nozzle(0, 50, 100, 0.0f));
  frame();
  // 201 x 0.24111 = 48.5 and 255 x 0.24111 = 61.5, both just under the half, give 48 and 61.
  EXPECT_EQ((std::vector<int>{g_out.led[0], g_out.led[1], g_out.led[2]}), (std::vector<int>{0, 48, 61}));

  // The nozzle's feel on R: hovering.
  port::settings_record.adaptive_triggers = 2;
  fixtures::fx::install(fixtures::fx::with_trigger_nozzle(4, 1, 10, 10));
  frame();
  EXPECT_EQ(right_block(), kHover60);
  // Only the right trigger takes on the nozzle's feel; the left keeps its click.
  EXPECT_EQ(left_block(), kClick60);
  EXPECT_EQ(port::padfx::status_text(), "Controller 1: DualSense, adaptive triggers hover thrum, lightbar on.");

  // What report 0x36 would carry now.
  std::uint8_t left[11], right[11];
  std::int32_t colour[3];
  bool valid = false;
  port::padfx::current_state(left, right, colour, valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ((std::vector<int>{colour[0], colour[1], colour[2]}), (std::vector<int>{0, 201, 255}));
  EXPECT_EQ(std::memcmp(right, kHover60.data(), 11), 0);

  // At exit the triggers are released and the light bar goes back to (0, 0, 64).
  port::padfx::shutdown();
  EXPECT_EQ(right_block(), kOff);
  EXPECT_EQ(left_block(), kOff);
  EXPECT_EQ((std::vector<int>{g_out.led[0], g_out.led[1], g_out.led[2]}), (std::vector<int>{0, 0, 64}));
}

// A block counts as delivered only once the controller has accepted it. Two refused frames must
// leave it pending, the first accepted frame sends it once, and the frame after that sends
// nothing.
TEST_F(FxSdlTest, RefusedTriggerEffectIsSentAgainNextFrame) {
  VirtualPad pad(0x054C, 0x0CE6, "KVR test DualSense", false);
  pump();
  g_out.refuseEffects = true;
  frame();
  frame();
  EXPECT_EQ(g_out.effects, 0);
  std::uint8_t left[11], right[11];
  std::int32_t colour[3];
  bool valid = false;
  port::padfx::current_state(left, right, colour, valid);
  EXPECT_EQ(right[0], 0x05) << "a refused effect is not what the controller has";
  g_out.refuseEffects = false;
  frame();
  EXPECT_EQ(g_out.effects, 1);
  EXPECT_EQ(right_block(), kClick60);
  frame();
  EXPECT_EQ(g_out.effects, 1);
}

// This pad has the same callbacks as the DualSense one, SendEffect included, so the count of 0
// shows that the port held the trigger effects back and not that SDL had nowhere to deliver them.
TEST_F(FxSdlTest, DualShock4GetsTheLightBarOnly) {
  VirtualPad pad(0x054C, 0x09CC, "KVR test DualShock 4", false);
  pump();
  fixtures::fx::install(fixtures::fx::riding(100, 100, 3));
  frame();
  EXPECT_EQ((std::vector<int>{g_out.led[0], g_out.led[1], g_out.led[2]}), (std::vector<int>{255, 51, 142}));
  EXPECT_EQ(g_out.effects, 0);
  EXPECT_EQ(port::padfx::status_text(), "Controller 1: lightbar, lightbar on.");
}

TEST_F(FxSdlTest, XboxMotorsFollowTheEffectsInHdMode) {
  VirtualPad pad(0x045E, 0x0B12, "KVR test Xbox controller", true);
  pump();
  port::settings_record.rumble_mode = 2;
  port::settings_record.rumble = 100;
  // Hip drop at 1 and type 3 at 0.5: low 1.4 limited to 1, high 0.35 + 0.4.
  fixtures::fx::install(
      fixtures::fx::with_rumble(fixtures::fx::with_rumble(fixtures::fx::playing(), 0, 0, 1.0f), 1, 3, 0.5f));
  frame();
  EXPECT_EQ(port::haptics::transport(), port::haptics::kTwoMotors);
  EXPECT_EQ(g_out.rumble[0], 65535);
  // 0.75 x 65535 = 49151.25, while the low motor is already at its limit of 65535.
  EXPECT_EQ(g_out.rumble[1], 49151);
  EXPECT_EQ(port::haptics::status_text(), "Rumble: HD, two motors.");
  // The backpack's effects rumble the right trigger: hover 0.45.
  fixtures::fx::install(fixtures::fx::with_trigger_nozzle(4, 1, 10, 10));
  frame();
  EXPECT_EQ(g_out.triggers[0], 0);
  // 0.45 x 65535 = 29490.75, rounded to the nearest.
  EXPECT_EQ(g_out.triggers[1], 29491);
  // g_out keeps the last values it was given, so the zeros below prove that a stop was really sent
  // and not merely that rumble was no longer refreshed.
  port::settings_record.rumble = 0;
  frame();
  EXPECT_EQ(g_out.rumble[0], 0);
  EXPECT_EQ(g_out.rumble[1], 0);
  EXPECT_EQ(g_out.triggers[1], 0);
}

}  // namespace
