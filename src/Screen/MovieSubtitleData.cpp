/*
 * Turns movie side files into what the subtitle and rumble objects use: bounded paths, bounded
 * text and plain row values. A region's form decides whether a line goes through the recolouring
 * conversion or the plain copy, and subtitleLineText is where that choice and the check against
 * the file's text data are made. Nothing is kept between calls, and results go into buffers the
 * caller provides.
 */
#include "Screen/MovieSubtitleData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Screen/BmgTable.h"
#include "Strategic/FieldTable.h"
#include "Strategic/Rumble.h"

namespace {

constexpr char kControlCode = 0x1A;

struct SubtitleColour {
  std::uint8_t r, g, b;
};

// The colour a character is drawn in, or null for the plain ones.
const SubtitleColour* colourOf(std::uint8_t c) {
  static constexpr SubtitleColour kOrange{255, 160, 100}, kBlue{110, 230, 255}, kYellow{255, 255, 0},
      kGrey{220, 220, 220}, kGreen{100, 255, 100};
  switch (c) {
    case '#': return &kOrange;
    case '$': return &kBlue;
    case '%': return &kYellow;
    case '*': case '+': case '<': case '>': case 0xA5: return &kGrey;
    case '@': return &kGreen;
    default: return nullptr;
  }
}

}  // namespace

bool movieDataPath(char (&out)[kSubtitlePathBytes], const char* format, const char* movieFile, const char* extension) {
  const int formed = std::snprintf(out, sizeof out, format, movieFile != nullptr ? movieFile : "");
  // snprintf returns the length the full text would have had, so 256 or more means the path was
  // cut; exactly 255 still fits with its terminator.
  if (formed < 0 || static_cast<std::uint32_t>(formed) >= sizeof out) {
    out[0] = '\0';
    return false;
  }
  // The last dot of the whole path is used, so "/subtitle/a.b.thp" becomes "/subtitle/a.b.bmg". A
  // path without a dot gets the extension appended.
  char* dot = std::strrchr(out, '.');
  const std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - out) : std::strlen(out);
  const std::size_t more = std::strlen(extension);
  if (stem + more >= sizeof out) {
    out[0] = '\0';
    return false;
  }
  // One byte more than the extension's length copies its terminator too; the check above left room
  // for it.
  std::memcpy(out + stem, extension, more + 1);
  return true;
}

std::uint32_t convertSubtitleText(const char* text, std::uint32_t available, char* out) {
  // Room for the text and its end code.
  constexpr std::uint32_t kRoom = kSubtitleTextBytes - 1;
  std::uint32_t length = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  if (text == nullptr) available = 0;
  if (available > kSubtitleTextBytes) available = kSubtitleTextBytes;
  for (std::uint32_t i = 0; i < available && bytes[i] != 0;) {
    const std::uint8_t c = bytes[i];
    if (c == kControlCode) {
      // The length byte counts the code and itself; anything shorter would not move on.
      if (i + 1 >= available || bytes[i + 1] < 2) break;
      // A length byte of 6 skips six bytes, the control code included. A length reaching past the
      // readable bytes simply ends the loop.
      i += bytes[i + 1];
      continue;
    }
    if (const SubtitleColour* colour = colourOf(c)) {
      char wrapped[64];
      // The wrapped form of one character is 60 bytes, which fits the 64-byte buffer with its
      // terminator.
      const int n = std::snprintf(wrapped, sizeof wrapped, "\33GM[0]\33CC[%02x%02x%02x]\33SH[3]\33CD[4]%c\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]\33GM[1]",
                                  colour->r, colour->g, colour->b, static_cast<char>(c));
      // A wrapped character goes in whole or the line ends here, so no escape is cut in half. With
      // 1023 usable bytes, 17 coloured characters take 1020 and an 18th ends the text.
      if (n < 0 || length + static_cast<std::uint32_t>(n) > kRoom) break;
      std::memcpy(out + length, wrapped, static_cast<std::size_t>(n));
      length += static_cast<std::uint32_t>(n);
    } else {
      if (length + 1 > kRoom) break;
      out[length++] = static_cast<char>(c);
    }
    ++i;
  }
  out[length] = '\0';
  return length;
}

std::uint32_t convertSubtitleLine(const TBmgTable& lines, const TBmgEntry& entry, char* out) {
  return subtitleLineText(subtitleForm(port::Region::Europe), lines, entry, out);
}

const TSubtitleForm& subtitleForm(port::Region region) {
  static constexpr TSubtitleForm kEurope = {kSubtitleTextBytes, true, true};
  static constexpr TSubtitleForm kUS = {256, false, true};
  static constexpr TSubtitleForm kJapan = {256, false, false};
  switch (region) {
    case port::Region::Europe: return kEurope;
    case port::Region::Japan: return kJapan;
    case port::Region::US: break;
  }
  // US and any value outside the enumeration share this form.
  return kUS;
}

std::uint32_t copySubtitleText(const char* text, std::uint32_t available, char* out, std::uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  // One byte is held back for the terminator: a capacity of 256 copies at most 255 bytes. Null
  // text gives a length of 0 and an empty string.
  const std::uint32_t room = text != nullptr ? std::min(available, capacity - 1) : 0;
  const auto length = static_cast<std::uint32_t>(strnlen(text != nullptr ? text : "", room));
  if (length != 0) std::memcpy(out, text, length);
  out[length] = '\0';
  return length;
}

std::uint32_t subtitleLineText(const TSubtitleForm& form, const TBmgTable& lines, const TBmgEntry& entry, char* out) {
  // The offset is checked before the subtraction below, which would otherwise wrap around to a
  // huge unsigned length.
  if (lines.mTextBase == nullptr || entry.mTextOffset >= lines.mTextSize) {
    out[0] = '\0';
    return 0;
  }
  const char* text = lines.mTextBase + entry.mTextOffset;
  const std::uint32_t available = lines.mTextSize - entry.mTextOffset;
  if (form.recoloured) return convertSubtitleText(text, available, out);
  return copySubtitleText(text, available, out, std::min(form.textBytes, kSubtitleTextBytes));
}

void readMovieRumbleRow(const TFieldTable& table, std::int32_t row, std::int32_t* start, std::int32_t* end,
                        std::int32_t* type) {
  table.getValue(row, "start_frame", start);
  table.getValue(row, "end_frame", end);
  const char* name = nullptr;
  std::uint32_t room = 0;
  if (!table.getString(row, "type", &name, &room)) return;
  // The longest type name is far shorter; a longer one is no name.
  char copy[64];
  const std::size_t length = strnlen(name, room);
  // A length below room proves that a terminator lies inside the row, so copying length + 1 bytes
  // stays within it.
  if (length < room && length < sizeof copy) {
    std::memcpy(copy, name, length + 1);
    *type = getRumbleTypeFromName(copy);
  } else {
    *type = -1;
  }
}
