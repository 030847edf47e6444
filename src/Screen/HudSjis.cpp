/*
 * Supplies the HUD values that differ between regional builds and cuts Shift-JIS balloon text into
 * typewriter steps. A step takes one character or control sequence, looks a two-byte code up in
 * the symbol table, and wraps a coloured symbol in the escape head and the reset tail. The caller
 * keeps the read pointer between steps and stops at the step that reports the end. The one piece
 * of state here is the trace switch.
 */
#include "Screen/HudSjis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr THudRegionNumbers kEurope{"/cmn2d/balloon.bmg", "/cmn2d/infomess.bmg", 44, false, 51, 16476, false, false};
constexpr THudRegionNumbers kUS{"/cmn2d/balloon.bmg", "/cmn2d/infomess.bmg", 44, false, 51, 16476, false, false};
constexpr THudRegionNumbers kJapan{"/common/2d/balloon.bmg", "/common/2d/infomess.bmg", 0xE002F, true, 0xE0030, 18512, true, true};

struct SjisSymbol {
  std::uint16_t code;
  std::uint8_t rgb[3];
};
constexpr SjisSymbol kSymbols[] = {
    {0x817B, {220, 220, 220}},  // ＋
    {0x8184, {255, 255, 0}},    // ＞
    {0x8185, {255, 255, 0}},    // ≦
    {0x8191, {110, 230, 255}},  // ￠
    {0x8194, {255, 160, 100}},  // ＃
    {0x8196, {100, 255, 100}},  // ＊
    {0x8197, {100, 255, 100}},  // ＠
};

}  // namespace

// Europe breaks out to the last return, so a value outside the three regions also gets the
// European numbers.
const THudRegionNumbers& hudRegionNumbers(port::Region region) {
  switch (region) {
    case port::Region::Japan: return kJapan;
    case port::Region::US: return kUS;
    case port::Region::Europe: break;
  }
  return kEurope;
}

// In the US build 0x0005002C matches, since its low half is 0x2C = 44; the Japanese build needs
// exactly 0xE002F.
bool hudFixedBalloonTime(port::Region region, std::int32_t id) {
  const THudRegionNumbers& n = hudRegionNumbers(region);
  const std::uint32_t value = static_cast<std::uint32_t>(id);
  return n.fixedTimeWholeId ? value == n.fixedTimeId : (value & 0xFFFF) == n.fixedTimeId;
}

std::uint32_t hudBalloonHead(char (&out)[kHudBalloonHeadMax], std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::int32_t sizeX, std::int32_t sizeY) {
  const int n = std::snprintf(out, sizeof out, "\33GM[0]\33CC[%02x%02x%02x]\33FX[%d]\33FY[%d]\33SH[3]\33CD[4]", r, g, b,
                              sizeX, sizeY);
  // What was written: a cut head is shorter than snprintf's count, which callers copy.
  if (n <= 0) return 0;
  return std::min(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(sizeof out - 1));
}

bool sjisSymbolColour(std::uint16_t code, std::uint8_t (&rgb)[3]) {
  for (const SjisSymbol& s : kSymbols) {
    if (s.code != code) continue;
    std::memcpy(rgb, s.rgb, sizeof rgb);
    return true;
  }
  return false;
}

TSjisTyped sjisTypeStep(const char*& read, const char* end) {
  TSjisTyped out;
  if (read == nullptr || read >= end || *read == '\0') {
    out.ended = true;
    return out;
  }
  const std::uint8_t c = static_cast<std::uint8_t>(*read++);
  if (c == 0x1A) {
    // A length byte of 0 is the text's terminator.
    if (read >= end || *read == '\0') {
      out.ended = true;
      return out;
    }
    const std::uint8_t length = static_cast<std::uint8_t>(*read++);
    // The length counts the 0x1A and itself: below 2 there is nothing more to skip.
    std::uint32_t skip = length < 2 ? 0u : length - 2u;
    while (skip > 0 && read < end && *read != '\0') ++read, --skip;
    return out;
  }
  if (c < 0x80) {
    out.bytes[0] = static_cast<char>(c);
    out.size = 1;
    return out;
  }
  if (read >= end || *read == '\0') {
    // A first byte without its second: the text ends with it, untyped.
    out.ended = true;
    return out;
  }
  const std::uint8_t second = static_cast<std::uint8_t>(*read++);
  std::uint8_t rgb[3];
  if (sjisSymbolColour(static_cast<std::uint16_t>(c << 8 | second), rgb)) {
    char head[kHudBalloonHeadMax];
    const std::uint32_t n = hudBalloonHead(head, rgb[0], rgb[1], rgb[2], 28, 28);
    std::memcpy(out.bytes, head, n);
    out.size = n;
  }
  // The size is 0 for a plain pair and the head's length for a coloured one, so these two lines
  // place the character in both cases.
  out.bytes[out.size++] = static_cast<char>(c);
  out.bytes[out.size++] = static_cast<char>(second);
  // More than two bytes means a head was written. The longest result is 47 + 2 + 24 = 73 bytes,
  // within the 75 of the array.
  if (out.size > 2) {
    std::memcpy(out.bytes + out.size, kHudBalloonTail, sizeof kHudBalloonTail - 1);
    out.size += sizeof kHudBalloonTail - 1;
  }
  return out;
}

bool hudTraceOn() {
  // The environment is read on the first call; a later change to it has no effect.
  static const bool on = [] {
    const char* t = std::getenv("KVR_PORT_TRACE");
    return t != nullptr && std::strstr(t, "hud") != nullptr;
  }();
  return on;
}
