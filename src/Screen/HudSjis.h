// The HUD's regional numbers (message files, the balloon id with a fixed time, the help actors'
// first entry, the blue-coin step's sound) and the balloon typewriter's escapes: coloured
// single-byte symbols in the European and US builds, coloured two-byte Shift-JIS symbols in the
// Japanese build.
#pragma once

#include <cstdint>

#include "port/build_info.h"

struct THudRegionNumbers {
  const char* balloonFile;
  const char* infoFile;
  // The balloon shown for exactly 150 frames: its whole id in the Japanese build, its entry (the
  // low 16 bits) in the others.
  std::uint32_t fixedTimeId;
  bool fixedTimeWholeId;
  // A balloon-help actor's message id is this plus the second value of its data.
  std::int32_t helpMessageBase;
  std::uint32_t blueCountDownSound;
  // Bytes of 0x80 or more start two-byte characters, and two-byte symbols are coloured.
  bool twoByteText;
  // The ticker's text panes keep the layout's size, their characters as wide as the font is high
  // and as high as the pane, and the line starts at the place of "tet2" inside the ticker area
  // rather than at the area's edge.
  bool tickerAtPane;
};

const THudRegionNumbers& hudRegionNumbers(port::Region region);
// KVR_PORT_TRACE containing "hud": the HUD prints its trace lines.
bool hudTraceOn();
// Whether the balloon of that id gets the fixed 150 frames in the region's build.
bool hudFixedBalloonTime(port::Region region, std::int32_t id);

// The colour escape before a coloured symbol (43 bytes with both sizes two digits) and the reset
// after it (24 bytes).
inline constexpr std::uint32_t kHudBalloonHeadMax = 48;
inline constexpr char kHudBalloonTail[] = "\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";
std::uint32_t hudBalloonHead(char (&out)[kHudBalloonHeadMax], std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::int32_t sizeX, std::int32_t sizeY);

// What one step of the Shift-JIS typewriter reads of [read, end) and types into both panes.
struct TSjisTyped {
  static constexpr std::uint32_t kMax = kHudBalloonHeadMax + 2 + sizeof kHudBalloonTail;
  char bytes[kMax];
  std::uint32_t size = 0;
  bool ended = false;  // the text ends here: nothing is typed
};
// One character (or one control sequence, which types nothing) of a Shift-JIS balloon text; `read`
// moves past what was taken and never past `end`. The text ends at a 0, at `end`, and at a first
// byte followed by 0 or by nothing. A control sequence (0x1A, its length L) skips L - 2 bytes, a
// length of 1 skipping none (a length of 0 is the terminator); a skip stops at the text's terminator or end.
TSjisTyped sjisTypeStep(const char*& read, const char* end);
// The colour of a two-byte code the Japanese balloon colours; false for any other code.
bool sjisSymbolColour(std::uint16_t code, std::uint8_t (&rgb)[3]);
