// Controller port glue: linear triggers, the keyboard laid over port 0, the key script and the
// positional button layout.
#include "port/input.h"

#include <set>

#include <gtest/gtest.h>

#include "nimbus/input/pad.h"
#include "port/settings.h"

namespace {

using port::input::KeyboardPad;

// Raw 0 stays 0; any other value gives 30 + 150 × r, rounded, with r = (raw / 255) / a capped at
// 1. Raw 128 at 31150: 0.50196 / 0.95068 = 0.528, so 30 + 79.2 gives 109. Activation 0 makes a so
// small that raw 1 is already full.
TEST(LinearTriggers, RiseFromTheFirstStepToFullAtTheActivationPoint) {
  struct Case {
    uint8_t raw;
    uint16_t activation;
    uint8_t expected;
  };
  // 31150 (the default): a = 31151 / 32767 = 0.95068, so raw 242 (r = 0.9982) gives 179.74, which
  // rounds to 180 one step before the activation point itself (raw 243, r = 1.0024).
  const Case cases[] = {
      {0, 31150, 0},   {1, 31150, 31},  {128, 31150, 109}, {241, 31150, 179}, {242, 31150, 180},
      {243, 31150, 180}, {255, 31150, 180}, {1, 0, 180},     {255, 32767, 180}, {128, 32767, 105},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::input::linear_trigger(c.raw, c.activation), c.expected)
        << "raw " << int(c.raw) << " activation " << c.activation;
  }
  // After PADClamp, 30..180 becomes 0..150.
  PADStatusRecord status[4]{};
  // PADClamp takes 30 off, so the rounded 180 must come out as a full 150, and raw 1, which gives
  // 31, still registers as 1.
  status[0].triggerL = port::input::linear_trigger(242, 31150);
  status[0].triggerR = port::input::linear_trigger(1, 31150);
  PADClamp(status);
  EXPECT_EQ(status[0].triggerL, 150);
  EXPECT_EQ(status[0].triggerR, 1);
}

// Binding indexes of the [keyboard] section that a case holds.
bool held(int index, void* user) { return static_cast<std::set<int>*>(user)->count(index) != 0; }

// These are the index values keyboard_pad passes to its callback, so they must follow the order of
// the bindings; only the ones the cases use are named.
enum { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kCUp = 4, kCRight = 7, kA = 8, kL = 13, kStart = 15, kSoft = 20 };

TEST(KeyboardPort0, KeysGiveButtonsSticksAndTriggers) {
  struct Case {
    const char* what;
    std::set<int> keys;
    bool alt;
    KeyboardPad expected;
  };
  // Full deflection is 90 on each axis, diagonals included. The soft key shortens the stick to a
  // length of 57, shared on a diagonal: 57 / √2 = 40.3, so 40 each. A soft L gives 105 without the
  // PAD_TRIGGER_L bit. The last field, input, stays false when nothing results: cancelled
  // directions, Start under Alt, or the soft key alone.
  const Case cases[] = {
      {"W and D", {kUp, kRight}, false, {0, 90, 90, 0, 0, 0, 0, 0, 0, true}},
      {"W and D soft", {kUp, kRight, kSoft}, false, {0, 40, 40, 0, 0, 0, 0, 0, 0, true}},
      {"W soft", {kUp, kSoft}, false, {0, 0, 57, 0, 0, 0, 0, 0, 0, true}},
      {"opposite keys cancel", {kLeft, kRight}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, false}},
      {"cstick diagonal", {kCUp, kCRight}, false, {0, 0, 0, 90, 90, 0, 0, 0, 0, true}},
      {"l", {kL}, false, {PAD_TRIGGER_L, 0, 0, 0, 0, 180, 0, 0, 0, true}},
      {"l soft", {kL, kSoft}, false, {0, 0, 0, 0, 0, 105, 0, 0, 0, true}},
      {"a", {kA}, false, {PAD_BUTTON_A, 0, 0, 0, 0, 0, 0, 255, 0, true}},
      {"start", {kStart}, false, {PAD_BUTTON_START, 0, 0, 0, 0, 0, 0, 0, 0, true}},
      {"start with alt", {kStart}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, false}},
      {"soft alone", {kSoft}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, false}},
  };
  for (const Case& c : cases) {
    // The callback takes its user pointer as a plain void*, so it needs a set that is not const.
    std::set<int> keys = c.keys;
    const KeyboardPad k = port::input::keyboard_pad(&held, &keys, c.alt, 45);
    const KeyboardPad& e = c.expected;
    EXPECT_EQ(k.buttons, e.buttons) << c.what;
    EXPECT_EQ(k.stickX, e.stickX) << c.what;
    EXPECT_EQ(k.stickY, e.stickY) << c.what;
    EXPECT_EQ(k.substickX, e.substickX) << c.what;
    EXPECT_EQ(k.substickY, e.substickY) << c.what;
    EXPECT_EQ(k.triggerL, e.triggerL) << c.what;
    EXPECT_EQ(k.analogA, e.analogA) << c.what;
    EXPECT_EQ(k.input, e.input) << c.what;
  }
}

TEST(KeyboardPort0, JoinsTheRecordByItsState) {
  // An idle keyboard still takes over a port without a controller: the error is cleared and the
  // stale button bits go with it.
  KeyboardPad none;
  PADStatusRecord empty{};
  empty.err = PAD_ERR_NO_CONTROLLER;
  empty.button = 0x10;
  port::input::lay_keyboard_over(empty, none);
  EXPECT_EQ(empty.err, PAD_ERR_NONE);
  EXPECT_EQ(empty.button, 0) << "the keyboard port counts as connected and reads zero";

  KeyboardPad keys;
  keys.buttons = PAD_BUTTON_A;
  keys.stickX = 90;
  keys.triggerR = 180;
  keys.input = true;
  PADStatusRecord pad{};
  pad.button = PAD_BUTTON_B;
  pad.stickX = -20;
  pad.stickY = 30;
  pad.substickX = 5;
  pad.triggerR = 200;
  pad.triggerL = 40;
  pad.extButtons = PAD_EXT_BACK;
  // On a connected pad the buttons are joined, the deflected key stick replaces both axes, the
  // idle C-stick leaves the pad's 5 alone, and each trigger keeps the larger value: 200 over 180,
  // 40 over 0.
  port::input::lay_keyboard_over(pad, keys);
  EXPECT_EQ(pad.button, PAD_BUTTON_A | PAD_BUTTON_B);
  EXPECT_EQ(pad.stickX, 90);
  EXPECT_EQ(pad.stickY, 0) << "the keyboard's stick replaces the controller's whole";
  EXPECT_EQ(pad.substickX, 5);
  EXPECT_EQ(pad.triggerR, 200);
  EXPECT_EQ(pad.triggerL, 40);
  EXPECT_EQ(pad.extButtons, PAD_EXT_BACK);

  // With no controller the record's own content counts for nothing, so the extended button left in
  // it must be cleared while the keys come through.
  PADStatusRecord noPad{};
  noPad.err = PAD_ERR_NO_CONTROLLER;
  noPad.extButtons = PAD_EXT_BACK;
  port::input::lay_keyboard_over(noPad, keys);
  EXPECT_EQ(noPad.err, PAD_ERR_NONE);
  EXPECT_EQ(noPad.button, PAD_BUTTON_A);
  EXPECT_EQ(noPad.extButtons, 0u);
}

TEST(KeyScript, EntriesHoldTheirKeysForTenFrames) {
  const char* script = "100:Return+Z,200:Space";
  struct Case {
    uint32_t frame;
    int scancode;
    bool held;
  };
  // The range is half open: 100 to 109 holds, 110 does not. Scancode 40 is Return, 29 is Z and 44
  // is Space; Return at 205 shows that an entry holds only its own keys.
  const Case cases[] = {
      {99, 40, false}, {100, 40, true}, {109, 29, true}, {110, 40, false},
      {150, 44, false}, {200, 44, true}, {209, 44, true}, {210, 44, false}, {205, 40, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::input::script_holds(script, c.frame, c.scancode), c.held) << c.frame << " " << c.scancode;
  }
  // An entry whose frame cannot be read holds nothing, while entries ahead of a bad one keep
  // working.
  EXPECT_FALSE(port::input::script_holds("x100:Return", 100, 40));
  EXPECT_TRUE(port::input::script_holds("100:Return,bad,200:Space", 100, 40));
  EXPECT_FALSE(port::input::script_holds("100:Return,bad,200:Space", 200, 44)) << "parsing stops at a bad entry";
  EXPECT_TRUE(port::input::script_holds("100:NoSuchKey+Z", 101, 29)) << "unknown names are skipped";
}

TEST(KeyScript, EntriesCountedFromAStateWaitForIt) {
  port::input::StateFrames entered = port::input::no_state_frames();
  // State 3 was entered at frame 500; the others keep the "not entered" mark from no_state_frames.
  entered[3] = 500;
  struct Case {
    const char* script;
    uint32_t frame;
    bool held;  // Return (40)
  };
  // s3+10 covers frames 510 to 519, not frame 10. A state not entered, or a number such as 99,
  // never holds, even with +0, and s3 without an offset is no valid entry. Entries of both kinds
  // can share a script, and one that is over does not block the next.
  const Case cases[] = {
      {"s3+10:Return", 509, false}, {"s3+10:Return", 510, true},  {"s3+10:Return", 519, true},
      {"s3+10:Return", 520, false}, {"s3+10:Return", 10, false},  {"s4+0:Return", 0, false},
      {"s4+0:Return", 600, false},  {"s99+0:Return", 600, false}, {"s3:Return", 500, false},
      {"s3+0:Space,s3+20:Return", 521, true},                     {"5:Space,s3+0:Return", 500, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::input::script_holds(c.script, c.frame, 40, entered), c.held) << c.script << " at " << c.frame;
  }
}

// A press is five controller reads however many frames a read takes: one frame a read (a loaded
// machine) ends it after five reads, halfway through its frames; two a read ends it with them.
// Ten reads of a held direction would reach the menus' repeat at 50 Hz (8 reads) and step twice.
TEST(KeyScript, AnEntryHoldsForFiveControllerReadsAtMost) {
  struct Case {
    std::uint32_t framesPerRead;
    int readsHeld;
  };
  for (const Case c : {Case{1, 5}, Case{2, 5}, Case{3, 3}}) {
    // The counts live in this object between calls, so each case needs a fresh one that lasts its
    // whole loop.
    port::input::KeyScriptReads reads;
    int held = 0;
    // Starting at 95, one frame a read holds at 100 to 104. Two a read lands on 101, 103, 105, 107
    // and 109. Three a read lands only on 101, 104 and 107 before the ten frames run out, hence 3.
    for (std::uint32_t read = 1, frame = 95; frame < 130; ++read, frame += c.framesPerRead) {
      reads.reads = read;
      held += port::input::script_holds("100:K,120:Space", frame, 14, port::input::no_state_frames(), &reads) ? 1 : 0;
    }
    EXPECT_EQ(held, c.readsHeld) << c.framesPerRead << " frames a read";
  }
  // Each entry counts its own reads, each key asked for at every read.
  port::input::KeyScriptReads reads;
  int k = 0, space = 0;
  for (std::uint32_t read = 1; read <= 40; ++read) {
    // Both calls below carry the same read number, so asking for two keys must use up one read,
    // not two. K then holds at frames 100 to 104 and Space at 105 to 109.
    reads.reads = read;
    k += port::input::script_holds("100:K,105:Space", 99 + read, 14, port::input::no_state_frames(), &reads) ? 1 : 0;
    space += port::input::script_holds("100:K,105:Space", 99 + read, 44, port::input::no_state_frames(), &reads) ? 1 : 0;
  }
  EXPECT_EQ(k, 5);
  EXPECT_EQ(space, 5);
  // Entries that follow on one another are one long hold (a reset's buttons), all their frames.
  port::input::KeyScriptReads chain;
  int held = 0;
  // Forty reads run to frame 139, past the chain's last frame 129, so the count also shows that
  // the hold ends. Five reads an entry would give 15 instead of 30.
  for (std::uint32_t read = 1; read <= 40; ++read) {
    chain.reads = read;
    held += port::input::script_holds("100:K,110:K,120:K", 99 + read, 14, port::input::no_state_frames(), &chain) ? 1 : 0;
  }
  EXPECT_EQ(held, 30);
}

TEST(ButtonLayout, PositionalLayoutReplacesTables1To6) {
  // The tables are global state, so the test starts from the built-in ones and sets the option
  // before applying it.
  nimbus::pad::reset_for_test();
  port::settings_record = port::settings::defaults();
  port::settings_record.layout = true;
  port::input::apply_button_layout();
  for (int table : {1, 2, 3, 4, 5, 6}) {
    const PADButtonTable& t = nimbus::pad::default_button_table(table);
    // find_button wants a table that is not const; the cast serves a look-up only and nothing is
    // written.
    EXPECT_EQ(nimbus::pad::find_button(const_cast<PADButtonTable&>(t), PAD_BUTTON_B)->nativeButton, 2) << table;
    EXPECT_EQ(nimbus::pad::find_button(const_cast<PADButtonTable&>(t), PAD_BUTTON_X)->nativeButton, 1) << table;
  }
  // Table 7 lies just past the replaced range and must still equal its built-in form.
  EXPECT_EQ(nimbus::pad::default_button_table(7), nimbus::pad::builtin_button_table(7));
  // With the tables reset, applying the layout while the option is off must leave the built-in
  // ones in place.
  nimbus::pad::reset_for_test();
  port::settings_record.layout = false;
  port::input::apply_button_layout();
  EXPECT_EQ(nimbus::pad::default_button_table(1), nimbus::pad::builtin_button_table(1));
}

}  // namespace
