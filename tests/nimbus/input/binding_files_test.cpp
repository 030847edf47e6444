// The three binding files on bytes made by the fixture writers: byte-exact writes, refusals that
// change nothing and name what was wrong, and the corrections applied to readable files.
#include "nimbus/input/binding_files.h"

#include <gtest/gtest.h>

#include "tools/fixtures/input/binding_fixtures.h"

namespace {

namespace files = nimbus::pad::files;
namespace fx = kvr::fixtures::input;

std::array<fx::KeyPort, 4> unbound_ports() {
  return {fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port(), fx::unbound_key_port()};
}

// This is the counterpart of unbound_ports() in the reader's own types. A test makes the same
// edits to both and can then compare file bytes with sets.
PADKeyboardSet unbound_set() {
  PADKeyboardSet set;
  for (auto& p : set) p = nimbus::pad::unbound_keyboard_port();
  return set;
}

// The size must not exceed the input's, because resize() would then append zero bytes instead of
// cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Matching a part of a line lets the tests check the telling words of a message without repeating
// all of it.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(KeyboardBindingsFile, WritesTheDocumentedBytesAndReadsThemBack) {
  // The expected bytes come from the fixture writer and not from the code under test. A round trip
  // alone would miss an error that the writer and the reader share.
  auto fixture = unbound_ports();
  fixture[0].enabled = 1;
  fixture[0].buttons[0].scancode = 4;   // A
  fixture[0].axes[2].scancode = 26;     // left stick up
  fixture[3].enabled = 1;
  fixture[3].buttons[11].scancode = -3; // Right on the middle mouse button
  PADKeyboardSet set = unbound_set();
  set[0].enabled = 1;
  set[0].buttons[0].scancode = 4;
  set[0].axes[2].scancode = 26;
  set[3].enabled = 1;
  set[3].buttons[11].scancode = -3;

  const std::vector<uint8_t> written = files::write_keyboard_bindings(set);
  EXPECT_EQ(written, fx::keyboard_file(fixture));
  ASSERT_EQ(written.size(), files::kKeyboardFileSize);
  // The live set and the defaults are both unbound, so the codes in the result can only have come
  // from the file.
  const files::KeyboardRead read = files::read_keyboard_bindings(written, unbound_set(), unbound_set());
  EXPECT_TRUE(read.ok);
  EXPECT_TRUE(read.warnings.empty());
  EXPECT_EQ(read.set, set);
}

TEST(KeyboardBindingsFile, RefusedFilesChangeNothing) {
  auto ports = unbound_ports();
  for (auto& p : ports) {
    p.enabled = 1;
    p.buttons[0].scancode = 7;
  }
  const auto good = fx::keyboard_file(ports);
  auto badMagic = good;
  badMagic[0] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  };
  // The file is a 32-byte header and four ports of 177 bytes, 740 in all. Six bytes hold the
  // 4-byte magic and half of the version. A cut at 32 + 354 + 100 = 486 leaves ports 0 and 1 whole
  // and stops inside port 2, which the warning must name.
  const Case cases[] = {
      {"empty", {}, "keyboard_bindings.dat: invalid magic"},
      {"magic", badMagic, "keyboard_bindings.dat: invalid magic"},
      {"version 2", fx::keyboard_file(ports, 2), "version mismatch (expected 3, got 2)"},
      {"version 4", fx::keyboard_file(ports, 4), "version mismatch (expected 3, got 4)"},
      {"version cut", cut(good, 6), "version mismatch (expected 3, got only 2 of 4 bytes)"},
      {"header only", cut(good, 32), "truncated bindings for port 0"},
      {"cut in port 2", cut(good, 32 + 177 * 2 + 100), "truncated bindings for port 2"},
      {"last byte missing", cut(good, good.size() - 1), "truncated bindings for port 3"},
  };
  // The live set differs from both the file and the defaults, so returning either of those, or a
  // half-read mixture, would fail the comparison.
  PADKeyboardSet live = unbound_set();
  live[1].enabled = 1;
  live[1].axes[0].scancode = 80;
  for (const Case& c : cases) {
    const files::KeyboardRead read = files::read_keyboard_bindings(c.bytes, live, unbound_set());
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.set, live) << c.what;
    EXPECT_TRUE(contains(read.warnings, c.warning)) << c.what << ": " << (read.warnings.empty() ? "" : read.warnings[0]);
  }
}

TEST(KeyboardBindingsFile, CorruptIdentifiersFallBackPerTableAndEmptyPortsAreDisabled) {
  auto ports = unbound_ports();
  ports[1].enabled = 1;
  ports[1].buttons[0].scancode = 9;
  ports[1].axes[0].scancode = 79;
  // Only the identifiers trade places; the scancodes stay. Both values are still known ones, so
  // the reader has to check their order and not just their range.
  std::swap(ports[1].buttons[0].id, ports[1].buttons[1].id);  // B before A
  ports[2].enabled = 1;
  ports[2].axes[4].id = 5;
  ports[2].buttons[2].scancode = 27;
  ports[3].enabled = 7;  // enabled, every code -1
  PADKeyboardSet defaults = unbound_set();
  // The default code 44 differs from the file's 9, which shows where the button table came from.
  defaults[1].buttons[0].scancode = 44;
  const files::KeyboardRead read = files::read_keyboard_bindings(fx::keyboard_file(ports), unbound_set(), defaults);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.set[1].buttons, defaults[1].buttons);
  // The fallback works per table: bad button identifiers replace all buttons of port 1, but its
  // axes and its enabled flag still come from the file.
  EXPECT_EQ(read.set[1].axes[0].scancode, 79);
  EXPECT_EQ(read.set[1].enabled, 1);
  EXPECT_EQ(read.set[2].axes, defaults[2].axes);
  EXPECT_EQ(read.set[2].buttons[2].scancode, 27);
  // A port with every code at -1 is turned off even though its stored flag was 7. This happens
  // without a warning, which is why just the two identifier warnings are counted below.
  EXPECT_EQ(read.set[3].enabled, 0);
  EXPECT_TRUE(contains(read.warnings, "port=1: corrupt button identifiers"));
  EXPECT_TRUE(contains(read.warnings, "port=2: corrupt axis identifiers"));
  EXPECT_EQ(read.warnings.size(), 2u);
}

// The fixture block has plain number arrays and the reader has named fields, so this copies one
// into the other in the fixture's column order. A new field must be added here too, or comparisons
// of whole blocks will not cover it.
files::ControllerBlock product_block(const fx::ControllerBlock& c) {
  files::ControllerBlock b;
  b.deadZones = {c.emulateTriggers, c.useDeadZones, c.stick, c.substick, c.leftActivation, c.rightActivation};
  for (size_t i = 0; i < 12; ++i) {
    b.buttons[i] = {c.buttons[i][0], static_cast<uint16_t>(c.buttons[i][1]), 0};
  }
  for (size_t i = 0; i < 10; ++i) {
    b.axes[i] = {c.axes[i][0], c.axes[i][1], c.axes[i][2], c.axes[i][3]};
  }
  b.rumbleLow = c.rumbleLow;
  b.rumbleHigh = c.rumbleHigh;
  b.useHostVibration = c.useHostVibration;
  return b;
}

// Defaults and path are fixed here. The tables are what a corrupt file falls back to, and the path
// is quoted in the refusal messages that the tests compare.
files::ControllerRead read_ctrl(const std::vector<uint8_t>& bytes, int port, const files::ControllerBlock& start) {
  return files::read_controller_mapping(bytes, port, start, nimbus::pad::builtin_button_table(1),
                                        nimbus::pad::builtin_axis_table(), "/cfg/pad.controller");
}

TEST(ControllerMappingFile, WritesVersion4AndReadsVersions3And4) {
  fx::ControllerBlock c = fx::default_controller_block();
  c.stick = 1234;
  c.rumbleLow = 0x1111;
  c.useHostVibration = 1;
  const files::ControllerBlock block = product_block(c);

  std::vector<uint8_t> written = files::controller_header(false);
  // The header function may return fewer bytes than the block offset, so the gap up to the header
  // size is filled with zeros before the block is appended.
  written.resize(files::kHeaderSize, 0);
  const auto encoded = files::encode_controller_block(block, false);
  written.insert(written.end(), encoded.begin(), encoded.end());
  EXPECT_EQ(written, fx::controller_file(c, 4));

  files::ControllerBlock start = product_block(fx::default_controller_block());
  const auto v4 = read_ctrl(written, 0, start);
  ASSERT_EQ(v4.outcome, files::ControllerReadOutcome::Applied);
  EXPECT_EQ(v4.block, block);

  // The file's record was made with the flag set to 1. Starting from 0 makes the difference
  // visible: the other values are taken from the file while the flag stays at 0.
  start.useHostVibration = 0;
  const auto v3 = read_ctrl(fx::controller_file(c, 3), 0, start);
  ASSERT_EQ(v3.outcome, files::ControllerReadOutcome::Applied);
  EXPECT_EQ(v3.block.deadZones.stickDeadZone, 1234);
  EXPECT_EQ(v3.block.rumbleLow, 0x1111);
  EXPECT_EQ(v3.block.useHostVibration, 0) << "a version-3 file has no flag: the record keeps its own";
}

TEST(ControllerMappingFile, AdapterPortsUseTheirOwnBlock) {
  std::array<fx::ControllerBlock, 4> ports;
  for (size_t p = 0; p < 4; ++p) {
    ports[p] = fx::default_controller_block();
    // Each port gets its own stick value, 100 to 103, so reading a neighbour's block would show at
    // once.
    ports[p].stick = static_cast<uint16_t>(100 + p);
  }
  const auto bytes = fx::adapter_file(ports);
  const files::ControllerBlock start = product_block(fx::default_controller_block());
  const auto read = read_ctrl(bytes, 2, start);
  ASSERT_EQ(read.outcome, files::ControllerReadOutcome::Applied);
  EXPECT_EQ(read.block.deadZones.stickDeadZone, 102);
  // Adapter blocks follow the 32-byte header at 266 bytes each, so port 2 starts at 32 + 2 * 266 =
  // 564.
  EXPECT_EQ(files::controller_block_offset(true, 2), 564u);
  EXPECT_EQ(files::encode_controller_block(read.block, true),
            std::vector<uint8_t>(bytes.begin() + 564, bytes.begin() + 564 + 266));
  // A port outside 0 to 3 has its own outcome, separate from Refused, because the file itself is
  // readable.
  for (int port : {-1, 4}) {
    EXPECT_EQ(read_ctrl(bytes, port, start).outcome, files::ControllerReadOutcome::NoAdapterPort) << port;
  }
}

TEST(ControllerMappingFile, CorruptTablesFallBackToTheDefaults) {
  fx::ControllerBlock c = fx::default_controller_block();
  c.stick = 4321;
  // A changed first column is an ordinary remapping and must survive as 5. The change in the last
  // axis column is what makes the axis table corrupt.
  c.buttons[0][0] = 5;
  c.axes[5][3] = 6;
  const files::ControllerBlock start = product_block(fx::default_controller_block());
  const auto axes = read_ctrl(fx::controller_file(c), 1, start);
  ASSERT_EQ(axes.outcome, files::ControllerReadOutcome::Applied);
  // One bad row replaces the whole axis table, while the buttons and dead zones of the same block
  // are kept.
  EXPECT_EQ(axes.block.axes, nimbus::pad::builtin_axis_table());
  EXPECT_EQ(axes.block.buttons[0].nativeButton, 5);
  EXPECT_EQ(axes.block.deadZones.stickDeadZone, 4321);
  EXPECT_TRUE(contains(axes.warnings, "__PADLoadMapping port=1: corrupt axis data in file"));

  c = fx::default_controller_block();
  // Here the second button column is damaged, so this time the button table is the one replaced.
  c.buttons[3][1] = 0;
  const auto buttons = read_ctrl(fx::controller_file(c), 0, start);
  EXPECT_EQ(buttons.block.buttons, nimbus::pad::builtin_button_table(1));
  EXPECT_TRUE(contains(buttons.warnings, "corrupt button data in file"));
}

TEST(ControllerMappingFile, RefusedFilesLeaveTheRecord) {
  fx::ControllerBlock c = fx::default_controller_block();
  c.stick = 1;
  const auto good = fx::controller_file(c);
  auto badMagic = good;
  badMagic[3] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  };
  // Eight bytes hold the magic and the version but not the layout byte after them. A single block
  // needs 32 + 271 = 303 bytes, and the cut file has 302. The last adapter block starts at 32 + 3
  // * 266 = 830 and is left with 265 of its 266 bytes.
  const Case cases[] = {
      {"magic", badMagic, "Invalid controller mapping magic!"},
      {"version 2", fx::controller_file(c, 2), "(Expected 3..4, found 2)"},
      {"version 5", fx::controller_file(c, 5), "(Expected 3..4, found 5)"},
      {"no layout byte", cut(good, 8), "Unable to read controller bindings header!"},
      {"block cut", cut(good, good.size() - 1),
       "Unable to read controller bindings! Path: \"/cfg/pad.controller\" (a block of 271 bytes at offset 32; the "
       "file has 302)"},
      {"adapter block past the end", cut(fx::adapter_file({c, c, c, c}), 32 + 266 * 3 + 265),
       "a block of 266 bytes at offset 830"},
  };
  const files::ControllerBlock start = product_block(fx::default_controller_block());
  for (const Case& k : cases) {
    // Port 3 lets the adapter case reach the last block. In the single-block layout the port does
    // not move the offset, which stays at 32 in the expected message.
    const auto read = read_ctrl(k.bytes, 3, start);
    EXPECT_EQ(read.outcome, files::ControllerReadOutcome::Refused) << k.what;
    EXPECT_EQ(read.block, start) << k.what;
    EXPECT_TRUE(contains(read.warnings, k.warning)) << k.what << ": " << (read.warnings.empty() ? "" : read.warnings[0]);
  }
}

TEST(PortPreferencesFile, Version3RoundTripsByteForByte) {
  std::array<fx::PortEntry, 4> entries{};
  // Entry 2 is left at its zero value, so the round trip also covers a port without any
  // preference.
  entries[0] = {2, "0300aaaa5e040000120b000000000000", "aabbcc"};
  entries[1] = {1, "", ""};
  entries[3] = {2, "0300bbbb", ""};
  const auto fixture = fx::ports_file(entries, 3, 0x1234, 0xfedc);
  const files::PortsRead read = files::read_port_preferences(fixture);
  ASSERT_TRUE(read.ok) << read.reason;
  EXPECT_EQ(read.version, 3u);
  EXPECT_EQ(read.prefs[0], (files::PortPreference{2, entries[0].guid, "aabbcc"}));
  EXPECT_EQ(read.prefs[1].kind, 1);
  EXPECT_EQ(read.rumbleLow, 0x1234);
  EXPECT_EQ(read.rumbleHigh, 0xfedc);
  // Writing back what was read must give the same bytes, so no field may be dropped or normalised
  // on the way.
  EXPECT_EQ(files::write_port_preferences(read.prefs, read.rumbleLow, read.rumbleHigh), fixture);

  const files::PortsRead v2 = files::read_port_preferences(fx::ports_file(entries, 2));
  ASSERT_TRUE(v2.ok);
  EXPECT_EQ(v2.prefs, read.prefs);
  // The version 2 read has to end with 0x8000 and not with the 0x1234 of the version 3 file read
  // before it.
  EXPECT_EQ(v2.rumbleLow, 0x8000);
}

TEST(PortPreferencesFile, LongTextsAreCutWhenWritten) {
  files::PortPreferences prefs{};
  // The lengths 300 and 257 lie well above and just above the limit of 256. The reader refuses
  // longer texts, so without the cut the writer could produce a file that cannot be loaded again.
  prefs[0] = {2, std::string(300, 'a'), std::string(257, 'b')};
  const files::PortsRead read = files::read_port_preferences(files::write_port_preferences(prefs, 1, 2));
  ASSERT_TRUE(read.ok) << read.reason;
  EXPECT_EQ(read.prefs[0].guid, std::string(256, 'a'));
  EXPECT_EQ(read.prefs[0].serial, std::string(256, 'b'));
}

TEST(PortPreferencesFile, BadFilesAreRefusedWhole) {
  std::array<fx::PortEntry, 4> entries{};
  entries[0] = {2, "0300aaaa", "x"};
  const auto good = fx::ports_file(entries);
  auto kind3 = entries;
  kind3[2].kind = 3;
  auto long257 = entries;
  long257[1].serial = std::string(257, 's');
  auto badMagic = good;
  badMagic[0] = 'c';
  // A length that claims far more than the file holds.
  auto huge = good;
  // The magic and version take 8 bytes and port 0's kind one more, so its GUID length starts at
  // offset 9. The low byte comes first: F0 FF FF 00 is 0x00FFFFF0, or 16777200.
  huge[9] = 0xF0, huge[10] = 0xFF, huge[11] = 0xFF, huge[12] = 0x00;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // The huge length must fail on the limit of 256, before it is compared with the file size. In
  // the 15-byte file the length 8 is allowed, but the text would run from offset 13 to 21.
  const Case cases[] = {
      {"kind 3", fx::ports_file(kind3), "port 2's kind 3 is above 2"},
      {"length 257", fx::ports_file(long257), "port 1's serial is 257 bytes long, more than 256"},
      {"magic", badMagic, "does not start with \"CPRT\""},
      {"version 4", fx::ports_file(entries, 4), "version 4 is neither 2 nor 3"},
      {"huge length", huge, "port 0's GUID text is 16777200 bytes long, more than 256"},
      {"string past the end", cut(good, 15), "port 0's GUID text of 8 bytes at offset 13 runs past the end of the file (15 bytes)"},
      {"rumble cut", cut(good, good.size() - 1), "default rumble strengths"},
      {"empty", {}, "does not start"},
  };
  for (const Case& c : cases) {
    const files::PortsRead read = files::read_port_preferences(c.bytes);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_NE(read.reason.find(c.reason), std::string::npos) << c.what << ": " << read.reason;
    // Port 0 is valid in several of these files, yet nothing of it may remain in the result when a
    // later part is refused.
    EXPECT_EQ(read.prefs, files::PortPreferences{}) << c.what;
  }
}

}  // namespace
