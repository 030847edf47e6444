// The three binding files as bytes. No I/O and no SDL, so the fuzz tree builds this unit alone.
#include "nimbus/input/binding_files.h"

#include <cstdio>
#include <cstring>

namespace nimbus::pad::files {
namespace {

// Bounded little-endian reads from a span; a failed read leaves the cursor where it was.
class Reader {
 public:
  // Holds a view, not a copy, so the caller's bytes must outlive the reader.
  explicit Reader(std::span<const uint8_t> bytes) : mBytes(bytes) {}

  size_t offset() const { return mOffset; }
  size_t size() const { return mBytes.size(); }
  size_t left() const { return mBytes.size() - mOffset; }
  // Clamps to the end instead of failing. Seeking to 32 in a 20-byte file leaves the cursor at 20,
  // so the next non-empty read fails. A caller that needs the exact position compares offset()
  // afterwards.
  void seek(size_t offset) { mOffset = offset < mBytes.size() ? offset : mBytes.size(); }

  bool bytes(void* dst, size_t length) {
    // Comparing with what is left, rather than adding length to the offset, cannot overflow
    // however large length is.
    if (length > left()) {
      return false;
    }
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) {
      std::memcpy(dst, mBytes.data() + mOffset, length);
    }
    mOffset += length;
    return true;
  }
  template <typename T>
  bool value(T& out) {
    uint8_t raw[sizeof(T)];
    if (!bytes(raw, sizeof(T))) {
      return false;
    }
    // Assembles the value byte by byte, lowest first, so the result does not depend on the host's
    // byte order. The bytes 00 80 give 0x8000 as a uint16_t, and FF FF FF FF gives -1 as an
    // int32_t.
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      v |= static_cast<uint64_t>(raw[i]) << (8 * i);
    }
    out = static_cast<T>(v);
    return true;
  }

 private:
  std::span<const uint8_t> mBytes;
  // Stays at or below mBytes.size(), because bytes() and seek() both check it; left() relies on
  // this so that its subtraction does not wrap.
  size_t mOffset = 0;
};

class Writer {
 public:
  template <typename T>
  void value(T v) {
    // Widening a negative value extends its sign, and the loop emits just the low sizeof(T) bytes,
    // so an int32_t of -1 becomes four FF bytes, which Reader::value turns back into -1.
    const auto u = static_cast<uint64_t>(v);
    for (size_t i = 0; i < sizeof(T); ++i) {
      mBytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
  }
  void bytes(const void* src, size_t length) {
    const auto* p = static_cast<const uint8_t*>(src);
    mBytes.insert(mBytes.end(), p, p + length);
  }
  void pad_to(size_t size) { mBytes.resize(size, 0); }
  // Moves the buffer out, so this is the last call to make on a writer.
  std::vector<uint8_t> take() { return std::move(mBytes); }

 private:
  std::vector<uint8_t> mBytes;
};

// Messages are cut at 511 characters, which a long path can reach. The arguments go through C
// varargs, so strings must be passed as char pointers and each argument must match its conversion.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// Entries are stored field by field without struct padding. A failure part way leaves the earlier
// entries already overwritten, so callers read into a copy.
bool read_key_bindings(Reader& r, PADKeyBinding* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!r.value(out[i].scancode) || !r.value(out[i].padId) || !r.value(out[i].reserved)) {
      return false;
    }
  }
  return true;
}

void write_key_bindings(Writer& w, const PADKeyBinding* in, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    w.value(in[i].scancode);
    w.value(in[i].padId);
    w.value(in[i].reserved);
  }
}

// Fills b in file order and may stop half way, so callers pass a scratch block. Fields that the
// layout lacks keep the value b came in with: the rumble strengths and the vibration flag for an
// adapter block, the flag alone for a single version 3 block.
bool read_block(Reader& r, ControllerBlock& b, bool single, bool version4) {
  PADDeadZones& d = b.deadZones;
  if (!r.value(d.emulateTriggers) || !r.value(d.useDeadzones) || !r.value(d.stickDeadZone) ||
      !r.value(d.substickDeadZone) || !r.value(d.leftTriggerActivationZone) || !r.value(d.rightTriggerActivationZone)) {
    return false;
  }
  for (PADButtonMapping& m : b.buttons) {
    if (!r.value(m.nativeButton) || !r.value(m.padButton) || !r.value(m.reserved)) {
      return false;
    }
  }
  for (PADAxisMapping& m : b.axes) {
    if (!r.value(m.nativeAxis) || !r.value(m.sign) || !r.value(m.nativeButton) || !r.value(m.padAxis)) {
      return false;
    }
  }
  // These trailing fields account for the size differences: 266 bytes shared by both layouts, plus
  // 4 for two strengths gives 270, plus 1 for the flag gives 271.
  if (single) {
    if (!r.value(b.rumbleLow) || !r.value(b.rumbleHigh)) {
      return false;
    }
    if (version4) {
      uint8_t flag = 0;
      if (!r.value(flag)) {
        return false;
      }
      // Any non-zero byte becomes 1, so equality of blocks does not depend on which non-zero value
      // the file held.
      b.useHostVibration = flag != 0 ? 1 : 0;
    }
  }
  return true;
}

// Reads a 32-bit length and then that many bytes, with no terminator. On failure it fills reason
// and leaves out unchanged.
bool read_string(Reader& r, std::string& out, const char* what, int port, std::string& reason) {
  uint32_t length = 0;
  if (!r.value(length)) {
    reason = format("the length of port %d's %s at offset %zu runs past the end of the file (%zu bytes)", port, what,
                    r.offset(), r.size());
    return false;
  }
  // Both limits are checked before the resize, so a corrupt length cannot cause a large
  // allocation. A length of exactly 256 is accepted.
  if (length > kMaxPortString) {
    reason = format("port %d's %s is %u bytes long, more than %u", port, what, length, kMaxPortString);
    return false;
  }
  if (length > r.left()) {
    reason = format("port %d's %s of %u bytes at offset %zu runs past the end of the file (%zu bytes)", port, what,
                    length, r.offset(), r.size());
    return false;
  }
  out.resize(length);
  // The result can be ignored because the length was compared with left() just above.
  r.bytes(out.data(), length);
  return true;
}

}  // namespace

KeyboardRead read_keyboard_bindings(std::span<const uint8_t> bytes, const PADKeyboardSet& current,
                                    const PADKeyboardSet& defaults) {
  KeyboardRead result;
  result.set = current;
  Reader r(bytes);
  char magic[4];
  // The short-circuit matters: when fewer than four bytes exist, magic is uninitialised and must
  // not be compared.
  if (!r.bytes(magic, 4) || std::memcmp(magic, "KBND", 4) != 0) {
    result.warnings.push_back("keyboard_bindings.dat: invalid magic");
    return result;
  }
  int32_t version = 0;
  if (!r.value(version)) {
    // The subtraction cannot wrap, since the magic was already read. A 6-byte file reports 2 of 4
    // bytes.
    result.warnings.push_back(format("keyboard_bindings.dat: version mismatch (expected %u, got only %zu of 4 bytes)",
                                     kKeyboardVersion, bytes.size() - 4));
    return result;
  }
  if (version != static_cast<int32_t>(kKeyboardVersion)) {
    result.warnings.push_back(
        format("keyboard_bindings.dat: version mismatch (expected %u, got %d)", kKeyboardVersion, version));
    return result;
  }
  // All ports are parsed into a copy, so a file cut off in the last port does not leave the first
  // ones applied.
  PADKeyboardSet copy = current;
  r.seek(kHeaderSize);
  for (int p = 0; p < PAD_PORT_COUNT; ++p) {
    PADKeyboardPort& port = copy[static_cast<size_t>(p)];
    const size_t start = kHeaderSize + kKeyboardPortSize * static_cast<size_t>(p);
    if (!r.value(port.enabled) || !read_key_bindings(r, port.buttons.data(), port.buttons.size()) ||
        !read_key_bindings(r, port.axes.data(), port.axes.size())) {
      result.warnings.push_back(format(
          "keyboard_bindings.dat: truncated bindings for port %d (its %zu bytes at offset %zu end past the file's %zu)",
          p, kKeyboardPortSize, start, bytes.size()));
      return result;
    }
  }
  // Validation waits until every port has been read, so a truncated file yields the truncation
  // warning alone and none about corrupt identifiers.
  for (int p = 0; p < PAD_PORT_COUNT; ++p) {
    PADKeyboardPort& port = copy[static_cast<size_t>(p)];
    port.enabled = port.enabled != 0 ? 1 : 0;
    bool buttonsOk = true;
    for (size_t i = 0; i < port.buttons.size(); ++i) {
      // Identifiers are positional: entry i must carry the i-th id of the fixed order. One
      // mismatch replaces the port's whole button table, while its axes are judged separately.
      buttonsOk = buttonsOk && port.buttons[i].padId == kKeyboardButtonOrder[i];
    }
    if (!buttonsOk) {
      result.warnings.push_back(
          format("keyboard_bindings.dat port=%d: corrupt button identifiers, resetting to defaults", p));
      port.buttons = defaults[static_cast<size_t>(p)].buttons;
    }
    bool axesOk = true;
    for (size_t i = 0; i < port.axes.size(); ++i) {
      axesOk = axesOk && port.axes[i].padId == i;
    }
    if (!axesOk) {
      result.warnings.push_back(
          format("keyboard_bindings.dat port=%d: corrupt axis identifiers, resetting to defaults", p));
      port.axes = defaults[static_cast<size_t>(p)].axes;
    }
    // Runs after the fallback to defaults, so the tables tested are the ones that will be used. An
    // enabled port whose scancodes are all -1 is switched off; a single bound key or axis keeps it
    // on.
    if (port.enabled != 0) {
      bool allUnbound = true;
      for (const PADKeyBinding& k : port.buttons) {
        allUnbound = allUnbound && k.scancode == -1;
      }
      for (const PADKeyBinding& k : port.axes) {
        allUnbound = allUnbound && k.scancode == -1;
      }
      if (allUnbound) {
        port.enabled = 0;
      }
    }
  }
  result.set = copy;
  result.ok = true;
  return result;
}

std::vector<uint8_t> write_keyboard_bindings(const PADKeyboardSet& set) {
  Writer w;
  w.bytes("KBND", 4);
  w.value(static_cast<int32_t>(kKeyboardVersion));
  // Magic and version take 8 bytes; the other 24 are zero, which puts port 0 at the offset where
  // the reader seeks.
  w.pad_to(kHeaderSize);
  for (const PADKeyboardPort& port : set) {
    w.value(port.enabled);
    write_key_bindings(w, port.buttons.data(), port.buttons.size());
    write_key_bindings(w, port.axes.data(), port.axes.size());
  }
  return w.take();
}

ControllerRead read_controller_mapping(std::span<const uint8_t> bytes, int port, const ControllerBlock& block,
                                       const PADButtonTable& buttonDefaults, const PADAxisTable& axisDefaults,
                                       const std::string& path) {
  ControllerRead result;
  result.block = block;
  Reader r(bytes);
  char magic[4];
  if (!r.bytes(magic, 4) || std::memcmp(magic, "CTRL", 4) != 0) {
    result.warnings.push_back("Invalid controller mapping magic!");
    return result;
  }
  uint32_t version = 0;
  // The version stays 0 when it cannot be read, so the message then reports 0 as found.
  if (!r.value(version) || version < 3 || version > kControllerVersion) {
    result.warnings.push_back(format("Invalid controller mapping version! (Expected %u..%u, found %u)", 3u,
                                     kControllerVersion, version));
    return result;
  }
  uint8_t adapter = 0;
  if (!r.value(adapter)) {
    result.warnings.push_back(format("Unable to read controller bindings header! Path: \"%s\"", path.c_str()));
    return result;
  }
  const bool single = adapter == 0;
  // The port selects the block only in the adapter layout, so a single-layout file is read even
  // for a controller without a port.
  if (!single && (port < 0 || port >= PAD_PORT_COUNT)) {
    result.outcome = ControllerReadOutcome::NoAdapterPort;
    return result;
  }
  // Adapter blocks lie back to back after the header: port 2 starts at 32 + 2 * 266 = 564. The
  // length below serves the warning text; read_block finds its own end.
  const size_t offset = controller_block_offset(!single, port);
  const size_t length = single ? (version >= 4 ? kSingleBlockSizeV4 : kSingleBlockSizeV3) : kAdapterBlockSize;
  r.seek(offset);
  ControllerBlock scratch = block;
  // The offset comparison catches a clamped seek, where the file ends before the block begins.
  if (r.offset() != offset || !read_block(r, scratch, single, version >= 4)) {
    result.warnings.push_back(format(
        "Unable to read controller bindings! Path: \"%s\" (a block of %zu bytes at offset %zu; the file has %zu)",
        path.c_str(), length, offset, bytes.size()));
    return result;
  }
  for (int i = 0; i < PAD_AXIS_COUNT; ++i) {
    // The table is indexed by pad axis, so each entry must name its own index. One wrong entry
    // resets all axes, with one warning, and leaves the buttons alone.
    if (scratch.axes[static_cast<size_t>(i)].padAxis != i) {
      result.warnings.push_back(
          format("__PADLoadMapping port=%d: corrupt axis data in file, resetting axes to defaults", port));
      scratch.axes = axisDefaults;
      break;
    }
  }
  for (const PADButtonMapping& m : scratch.buttons) {
    // Zero is not accepted as a pad button; one such entry resets the whole table. Order is not
    // checked here, unlike for the axes.
    if (m.padButton == 0) {
      result.warnings.push_back(
          format("__PADLoadMapping port=%d: corrupt button data in file, resetting buttons to defaults", port));
      scratch.buttons = buttonDefaults;
      break;
    }
  }
  result.block = scratch;
  result.outcome = ControllerReadOutcome::Applied;
  return result;
}

std::vector<uint8_t> controller_header(bool adapter) {
  Writer w;
  w.bytes("CTRL", 4);
  w.value(kControllerVersion);
  w.value(static_cast<uint8_t>(adapter ? 1 : 0));
  return w.take();
}

// Must mirror read_block field for field. The single layout is written with the vibration flag, as
// version 4 requires, so it has to go with the header from controller_header.
std::vector<uint8_t> encode_controller_block(const ControllerBlock& b, bool adapter) {
  Writer w;
  const PADDeadZones& d = b.deadZones;
  w.value(d.emulateTriggers);
  w.value(d.useDeadzones);
  w.value(d.stickDeadZone);
  w.value(d.substickDeadZone);
  w.value(d.leftTriggerActivationZone);
  w.value(d.rightTriggerActivationZone);
  for (const PADButtonMapping& m : b.buttons) {
    w.value(m.nativeButton);
    w.value(m.padButton);
    w.value(m.reserved);
  }
  for (const PADAxisMapping& m : b.axes) {
    w.value(m.nativeAxis);
    w.value(m.sign);
    w.value(m.nativeButton);
    w.value(m.padAxis);
  }
  if (!adapter) {
    w.value(b.rumbleLow);
    w.value(b.rumbleHigh);
    w.value(b.useHostVibration);
  }
  return w.take();
}

PortsRead read_port_preferences(std::span<const uint8_t> bytes) {
  PortsRead result;
  Reader r(bytes);
  char magic[4];
  if (!r.bytes(magic, 4) || std::memcmp(magic, "CPRT", 4) != 0) {
    result.reason = "the file does not start with \"CPRT\"";
    return result;
  }
  uint32_t version = 0;
  if (!r.value(version)) {
    result.reason = format("the version runs past the end of the file (%zu bytes)", bytes.size());
    return result;
  }
  if (version != 2 && version != 3) {
    result.reason = format("version %u is neither 2 nor 3", version);
    return result;
  }
  PortPreferences prefs;
  // Entries vary in length, so each one's position follows from those before it and no entry can
  // be skipped after an error. Parsing into a local keeps result.prefs at its defaults on refusal.
  for (int p = 0; p < 4; ++p) {
    PortPreference& pref = prefs[static_cast<size_t>(p)];
    if (!r.value(pref.kind)) {
      result.reason = format("port %d's entry at offset %zu runs past the end of the file (%zu bytes)", p, r.offset(),
                             bytes.size());
      return result;
    }
    if (pref.kind > 2) {
      result.reason = format("port %d's kind %u is above 2", p, static_cast<unsigned>(pref.kind));
      return result;
    }
    if (!read_string(r, pref.guid, "GUID text", p, result.reason) ||
        !read_string(r, pref.serial, "serial", p, result.reason)) {
      return result;
    }
  }
  if (version == 3 && (!r.value(result.rumbleLow) || !r.value(result.rumbleHigh))) {
    // The first strength may have been read before the second failed, so both return to their
    // initial value. A version 2 file has no strengths and keeps 0x8000 as well.
    result.rumbleLow = result.rumbleHigh = 0x8000;
    result.reason = format("the default rumble strengths at offset %zu run past the end of the file (%zu bytes)",
                           r.offset(), bytes.size());
    return result;
  }
  result.prefs = std::move(prefs);
  result.version = version;
  result.ok = true;
  return result;
}

// Kinds are written as given, so they must be within 0..2 for read_port_preferences to take the
// file back.
std::vector<uint8_t> write_port_preferences(const PortPreferences& prefs, uint16_t rumbleLow, uint16_t rumbleHigh) {
  Writer w;
  w.bytes("CPRT", 4);
  w.value(kPortsVersion);
  for (const PortPreference& pref : prefs) {
    w.value(pref.kind);
    for (const std::string* text : {&pref.guid, &pref.serial}) {
      // The reader refuses the whole file over one text above the limit, so a 300-byte text is
      // stored as length 256 with its first 256 bytes.
      const size_t length = text->size() < kMaxPortString ? text->size() : kMaxPortString;
      w.value(static_cast<uint32_t>(length));
      w.bytes(text->data(), length);
    }
  }
  w.value(rumbleLow);
  w.value(rumbleHigh);
  return w.take();
}

}  // namespace nimbus::pad::files
