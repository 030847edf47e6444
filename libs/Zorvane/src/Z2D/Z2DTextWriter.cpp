// The text writer: formatting into the shared buffer, glyph placement, control characters and
// escapes, wrapping and box alignment.
#include "Z2D/Z2DTextWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLFontBase.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os_sync.h"

namespace {

// The buffer every writer formats into, and its lock. Made on the first construction of any
// writer (the flag guards the mutex set-up) and kept for the rest of the program; the buffer
// fields are used only with sMutex held.
std::uint8_t* sBuffer = nullptr;
// Bytes at sBuffer, 0 while there is none.
std::uint32_t sBufferSize = 0;
bool sBufferOwned = false;
std::atomic<bool> sShared{false};
OSMutexRecord sMutex;

constexpr std::uint32_t kDefaultBufferSize = 1024;
// As a limit it lies far above any reach a glyph can have, so text printed with it breaks only at
// control codes and escapes.
constexpr std::int32_t kNoWrap = 0x7FFFFFFF;
constexpr std::uint32_t kMaxLine = 255;

// Packs two letters as parseEscape does, so 'C', 'U' is 0x4355. Accepted letters start at 0x20,
// which leaves 0 free to mean no escape.
constexpr std::uint32_t escapeCode(char a, char b) { return std::uint32_t(a) << 8 | std::uint32_t(b); }

std::uint8_t* newBuffer(std::uint32_t size) {
  return new (ZCOHeap::systemHeap(), 0) std::uint8_t[size];
}

// Holds the mutex for a scope, so each early return of a print releases it. Not copyable, because
// a copy would release it twice.
class SharedLock {
public:
  SharedLock() { OSLockMutex(&sMutex); }
  ~SharedLock() { OSReleaseMutex(&sMutex); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
};

// Not under the mutex: writers are also made on threads that run no emulated thread, which
// cannot own one. A writer that finds no buffer yet prints nothing.
void makeShared() {
  // Every writer comes here; after the first only this load runs, not a locked exchange.
  if (sShared.load(std::memory_order_acquire)) return;
  if (sShared.exchange(true, std::memory_order_acq_rel)) return;
  OSSetupMutex(&sMutex);
  sBuffer = newBuffer(kDefaultBufferSize);
  // A failed allocation leaves size 0 and a null buffer, which `format` answers with -1.
  sBufferSize = sBuffer != nullptr ? kDefaultBufferSize : 0;
  sBufferOwned = sBuffer != nullptr;
}

// A measured line width for the line table: 0xFFFF ends the table, so widths stop below it.
std::uint16_t lineEntry(float width) {
  // Rounds to the nearest whole number: 120.4 gives 120 and 120.6 gives 121. Negative widths
  // become 0.
  const std::int32_t w = Z2DTruncToInt(width + 0.5f);
  return static_cast<std::uint16_t>(std::clamp(w, 0, 0xFFFE));
}

// The largest float q for which q / 10000 (rounded as a float) <= limit. Rounded division is
// monotonic, so the wrap test "q / 10000 <= limit" of a glyph is "q <= fitLimit(limit)": the
// division is done once a text, not once a glyph.
float fitLimit(float limit) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // A limit of 200 starts at 2000000 and stays there: the next float, 2000000.125, divided by
  // 10000 already rounds to a value above 200.
  float q = limit * 10000.0f;  // within an ulp or two of the answer
  while (!(q / 10000.0f <= limit)) q = std::nextafter(q, -kInf);
  while (std::nextafter(q, kInf) / 10000.0f <= limit) q = std::nextafter(q, kInf);
  return q;
}

// A line's offset, stored in the table as a signed 16-bit value.
std::uint16_t offsetEntry(std::int64_t offset) {
  // A negative offset keeps its bits, -10 becoming 0xFFF6, and `render` casts the entry back to
  // signed.
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int64_t>(offset, -32768, 32767)));
}

}  // namespace

// An escape's bracketed argument: absent, "[]", a number closed by "]", or a "[" that does not
// start one (the "[" is then printed as text).
struct Z2DTextWriter::Escape {
  // In most escapes kNone and kEmpty both ask for the default action. kBad changes no setting, and
  // the text goes on at the bracket.
  enum Kind { kNone, kEmpty, kValue, kBad };
  Kind kind = kNone;
  // 64 bits wide, since a colour can be as large as 0xFFFFFFFF.
  std::int64_t value = 0;
  // Characters the number took, which is how a six-digit colour is told from an eight-digit one.
  std::uint32_t digits = 0;
  std::uint32_t next = 0;  // where the text continues
};

Z2DTextWriter::Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing) {
  init(font, charSpacing, kUnset, kZ2DWhite, kZ2DWhite, true);
}

Z2DTextWriter::Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing,
                             GXColor charColor, GXColor gradColor) {
  init(font, charSpacing, lineSpacing, charColor, gradColor, true);
}

// Leaves the font's colours alone until applyFontSize, so the caller can set black and white
// first.
Z2DTextWriter::Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing,
                             GXColor charColor, GXColor gradColor, BindOnApply) {
  init(font, charSpacing, lineSpacing, charColor, gradColor, false);
}

void Z2DTextWriter::init(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing, GXColor charColor,
                         GXColor gradColor, bool bind) {
  makeShared();
  mFont = font;
  mDefaultCharSpacing = charSpacing;
  // The given spacing, else the font's leading, else 32 when there is no font either.
  mDefaultLineSpacing = lineSpacing != kUnset ? lineSpacing : font != nullptr ? font->getLeading() : 32;
  mDefaultGradientEnabled = 1;
  mOriginX = mOriginY = 0;
  mCursorX = mCursorY = mCharAdvance = 0.0f;
  mDefaultCharColor = charColor;
  mDefaultGradColor = gradColor;
  // Set before the binding below, which hands both colours to the font.
  mBlackColor = kZ2DClear;
  mWhiteColor = kZ2DWhite;
  if (font != nullptr) {
    // Four character widths: a font 20 wide has tabs of 80, the same as a writer without a font.
    mDefaultTabWidth = static_cast<std::int16_t>(4 * font->getWidth());
    mDefaultFontSizeX = font->getWidth();
    mDefaultFontSizeY = font->getHeight();
    if (bind) font->setGXColors(mBlackColor, mWhiteColor);
  } else {
    mDefaultTabWidth = 80;
    mDefaultFontSizeX = mDefaultFontSizeY = kUnset;
  }
  // Last, because it copies the defaults set above into the working values.
  reset();
}

// `render` divides by the font's width and height, so a font with a zero in either prints nothing.
bool Z2DTextWriter::usable() const { return mFont != nullptr && mFont->getWidth() > 0 && mFont->getHeight() > 0; }

void Z2DTextWriter::applyFontSize() {
  if (mFont == nullptr) return;
  if (mDefaultFontSizeX == kUnset && mDefaultFontSizeY == kUnset) resetFontSize();
  mFont->setGXColors(mBlackColor, mWhiteColor);
}

void Z2DTextWriter::resetFontSize() {
  if (mFont == nullptr) return;
  mDefaultFontSizeX = mFont->getWidth();
  mDefaultFontSizeY = mFont->getHeight();
}

// Undoes what escapes in an earlier text changed. Cursor, origin and mCharAdvance are not part of
// it and carry on.
void Z2DTextWriter::reset() {
  mCharColor = mDefaultCharColor;
  mGradColor = mDefaultGradColor;
  mCharSpacing = mDefaultCharSpacing;
  mLineSpacing = mDefaultLineSpacing;
  mGradientEnabled = mDefaultGradientEnabled;
  mTabWidth = mDefaultTabWidth;
  mFontSizeX = mDefaultFontSizeX;
  mFontSizeY = mDefaultFontSizeY;
}

// The origin is where line ends take the cursor back to. Clearing the last advance keeps a leading
// backspace from moving the new position.
void Z2DTextWriter::locate(std::int32_t x, std::int32_t y) {
  mOriginX = x;
  mOriginY = y;
  mCursorX = static_cast<float>(x);
  mCursorY = static_cast<float>(y);
  mCharAdvance = 0.0f;
}

std::int32_t Z2DTextWriter::printAt(std::int32_t x, std::int32_t y, const char* format, ...) {
  locate(x, y);
  va_list args;
  va_start(args, format);
  const std::int32_t width = vprint(255, format, args);
  va_end(args);
  return width;
}

std::int32_t Z2DTextWriter::printAtAlpha(std::int32_t x, std::int32_t y, std::uint8_t alpha, const char* format, ...) {
  locate(x, y);
  va_list args;
  va_start(args, format);
  const std::int32_t width = vprint(alpha, format, args);
  va_end(args);
  return width;
}

std::int32_t Z2DTextWriter::format(const char* format, va_list args) {
  // The caller has to hold the lock, and keep it for as long as it reads the buffer.
  if (sBuffer == nullptr || format == nullptr) return -1;
  const int length = std::vsnprintf(reinterpret_cast<char*>(sBuffer), sBufferSize, format, args);
  if (length < 0) return -1;
  // vsnprintf returns the length the whole text would have had: 3000 characters into 1024 bytes
  // return 3000 while 1023 are stored, so the smaller number is the usable one.
  return std::min<std::int32_t>(length, static_cast<std::int32_t>(sBufferSize) - 1);
}

std::int32_t Z2DTextWriter::vprint(std::uint8_t alpha, const char* format, va_list args) {
  reset();
  if (mFont == nullptr) return 0;
  // Held until `render` is through, since the text it walks lies in the shared buffer.
  SharedLock lock;
  const std::int32_t length = Z2DTextWriter::format(format, args);
  if (length < 0) return 0;
  float size[2];
  render(reinterpret_cast<const char*>(sBuffer), static_cast<std::uint32_t>(length), kNoWrap, nullptr, size, alpha,
         true);
  return Z2DTruncToInt(size[0]);
}

void Z2DTextWriter::measure(float size[2], const char* format, ...) {
  size[0] = size[1] = 0.0f;
  if (mFont == nullptr) return;
  SharedLock lock;
  va_list args;
  va_start(args, format);
  const std::int32_t length = Z2DTextWriter::format(format, args);
  va_end(args);
  // A text that could not be formatted measures as nothing.
  if (length < 0) return;
  // There is no reset before or after: the text is measured with the writer's current spacing and
  // sizes, and changes made by its escapes stay. Only the cursor is put back.
  render(reinterpret_cast<const char*>(sBuffer), static_cast<std::uint32_t>(length), kNoWrap, nullptr, size, 255,
         false);
}

float Z2DTextWriter::measureWidth(const char* format, ...) {
  if (mFont == nullptr) return 0.0f;
  SharedLock lock;
  va_list args;
  va_start(args, format);
  const std::int32_t length = Z2DTextWriter::format(format, args);
  va_end(args);
  if (length < 0) return 0.0f;
  float size[2];
  render(reinterpret_cast<const char*>(sBuffer), static_cast<std::uint32_t>(length), kNoWrap, nullptr, size, 255,
         false);
  return size[0];
}

void Z2DTextWriter::setBufferSize(std::uint32_t n) {
  // Comes before the lock, because the mutex is set up there.
  makeShared();
  SharedLock lock;
  if (sBufferOwned) delete[] sBuffer;
  // At least one byte, so the terminator fits and `format` does not compute a length below 0.
  const std::uint32_t size = std::max<std::uint32_t>(n, 1);
  sBuffer = newBuffer(size);
  sBufferSize = sBuffer != nullptr ? size : 0;
  sBufferOwned = sBuffer != nullptr;
}

void Z2DTextWriter::setFontColors(std::uint8_t alpha) {
  const GXColor top = Z2DScaleAlpha(mCharColor, alpha);
  // With the gradient off both ends get the same colour, which gives an even fill.
  const GXColor bottom = mGradientEnabled != 0 ? Z2DScaleAlpha(mGradColor, alpha) : top;
  mFont->setGradientColours(top, bottom);
}

void Z2DTextWriter::doCtrlCode(std::int32_t code) {
  switch (code) {
    case 8:
      // Goes back by the last advance and clears it, so a second backspace in a row moves nothing.
      mCursorX -= mCharAdvance;
      mCharAdvance = 0.0f;
      break;
    case 9:
      // Also keeps the remainder below from dividing by 0.
      if (mTabWidth >= 1) {
        const std::int64_t x = Z2DTruncToInt(mCursorX);
        const float before = mCursorX;
        // The next multiple of the tab width, counted from x = 0 and not from the origin: with
        // width 80, x = 100 gives 100 + 80 - 20 = 160, and x = 160 gives 240.
        mCursorX = static_cast<float>(x + mTabWidth - x % mTabWidth);
        mCharAdvance = mCursorX - before;
      }
      break;
    case 10:
      mCharAdvance = 0.0f;
      mCursorX = static_cast<float>(mOriginX);
      mCursorY += static_cast<float>(mLineSpacing);
      break;
    case 13:
      mCharAdvance = 0.0f;
      mCursorX = static_cast<float>(mOriginX);
      break;
    // Codes 28 to 31 nudge the cursor by one unit: right, left, up, down.
    case 28: mCursorX += 1.0f; break;
    case 29: mCursorX -= 1.0f; break;
    case 30: mCursorY -= 1.0f; break;
    case 31: mCursorY += 1.0f; break;
    default: break;
  }
}

// Called with *at just behind the escape character. Returns the two-letter code with *at moved
// past what was used, or 0 with *at untouched, so that the letters are then printed as text.
std::uint32_t Z2DTextWriter::parseEscape(const char* text, std::uint32_t length, std::uint32_t* at,
                                         std::uint8_t alpha) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  std::uint32_t pos = *at;
  // One character of the code: one byte, or two after a lead byte; 0 past the text.
  const auto character = [&]() -> std::uint32_t {
    if (pos >= length) return 0;
    std::uint32_t ch = bytes[pos++];
    if (ch != 0 && mFont->isLeadByte(static_cast<int>(ch))) {
      if (pos >= length) return 0;
      ch = ch << 8 | bytes[pos++];
    }
    return ch;
  };
  // Two statements, because each call advances pos and the first letter has to be taken first.
  const std::uint32_t first = character();
  const std::uint32_t second = character();
  const auto letter = [](std::uint32_t ch) { return ch >= 0x20 && ch <= 0x7F; };
  if (!letter(first) || !letter(second)) return 0;
  const std::uint32_t code = first << 8 | second;

  // The bracketed argument at pos, parsed like strtol (base 10) or strtoul (base 16) over a
  // bounded copy of the text.
  const auto argument = [&](int base) {
    Escape e;
    e.next = pos;
    if (pos >= length || bytes[pos] != '[') return e;
    e.kind = Escape::kBad;
    if (pos + 1 < length && bytes[pos + 1] == ']') {
      e.kind = Escape::kEmpty;
      e.next = pos + 2;
      return e;
    }
    char number[64];
    // At most 63 characters are copied, which leaves room for the terminator strtoll needs. pos is
    // below length here, so the subtraction cannot wrap.
    const std::uint32_t available = std::min<std::uint32_t>(length - (pos + 1), sizeof number - 1);
    std::memcpy(number, bytes + pos + 1, available);
    number[available] = 0;
    char* end = nullptr;
    std::int64_t value;
    if (base == 10) {
      value = std::clamp<long long>(std::strtoll(number, &end, 10), INT32_MIN, INT32_MAX);
    } else {
      const long long parsed = std::strtoll(number, &end, 16);
      value = std::clamp<long long>(parsed, -0xFFFFFFFFLL, 0xFFFFFFFFLL);
    }
    const auto used = static_cast<std::uint32_t>(end - number);
    // The closing bracket has to lie inside the copied part. For "[12]" the number takes 2
    // characters and number[2] is the bracket, so the text continues at pos + 4; a text that ends
    // after "[12" is kBad.
    if (used == 0 || used >= available || number[used] != ']') return e;
    e.kind = Escape::kValue;
    e.value = value;
    e.digits = used;
    e.next = pos + 1 + used + 1;
    return e;
  };

  switch (code) {
    case escapeCode('C', 'C'):
    case escapeCode('G', 'C'): {
      Escape e = argument(16);
      if (e.kind == Escape::kEmpty) e = {Escape::kBad, 0, 0, pos};  // no digits: not a colour
      GXColor& colour = code == escapeCode('C', 'C') ? mCharColor : mGradColor;
      if (e.kind == Escape::kNone) {
        colour = code == escapeCode('C', 'C') ? mDefaultCharColor : mDefaultGradColor;
      } else if (e.kind == Escape::kValue) {
        const auto word = static_cast<std::uint32_t>(e.value);
        // Six digits lack the last byte, so 0xFF is added: FF8000 becomes 0xFF8000FF. Any other
        // count is taken as the complete word.
        colour = Z2DColorOf(e.digits == 6 ? word << 8 | 0xFF : word);
      }
      *at = e.kind == Escape::kBad ? pos : e.next;
      // Passed to the font at once, so the glyphs after the escape get the new colour while those
      // already drawn keep theirs.
      setFontColors(alpha);
      return code;
    }
    case escapeCode('G', 'M'): {
      const Escape e = argument(10);
      // A number switches the gradient on or, when 0, off; without a number the escape toggles it.
      if (e.kind == Escape::kValue) mGradientEnabled = e.value != 0 ? 1 : 0;
      else if (e.kind != Escape::kBad) mGradientEnabled = mGradientEnabled != 0 ? 0 : 1;
      *at = e.kind == Escape::kBad ? pos : e.next;
      setFontColors(alpha);
      return code;
    }
    case escapeCode('C', 'U'):
    case escapeCode('C', 'D'):
    case escapeCode('C', 'L'):
    case escapeCode('C', 'R'): {
      const Escape e = argument(10);
      // Without a number the move is 1, with an unreadable one 0. A negative number moves the
      // opposite way.
      const std::int64_t n = e.kind == Escape::kValue ? e.value : e.kind == Escape::kBad ? 0 : 1;
      const float d = static_cast<float>(n);
      if (code == escapeCode('C', 'U')) mCursorY -= d;
      else if (code == escapeCode('C', 'D')) mCursorY += d;
      else if (code == escapeCode('C', 'L')) mCursorX -= d;
      else mCursorX += d;
      *at = e.kind == Escape::kBad ? pos : e.next;
      return code;
    }
    case escapeCode('L', 'U'):
      // Moves by the current line spacing without touching x. The escape takes no argument, so a
      // bracket after it is printed.
      mCursorY -= static_cast<float>(mLineSpacing);
      *at = pos;
      return code;
    case escapeCode('L', 'D'):
      mCursorY += static_cast<float>(mLineSpacing);
      *at = pos;
      return code;
    case escapeCode('S', 'H'):
    case escapeCode('S', 'V'):
    case escapeCode('F', 'X'):
    case escapeCode('F', 'Y'): {
      const Escape e = argument(10);
      const bool size = code == escapeCode('F', 'X') || code == escapeCode('F', 'Y');
      std::int32_t& field = code == escapeCode('S', 'H')   ? mCharSpacing
                            : code == escapeCode('S', 'V') ? mLineSpacing
                            : code == escapeCode('F', 'X') ? mFontSizeX
                                                           : mFontSizeY;
      const std::int32_t fallback = code == escapeCode('S', 'H')   ? mDefaultCharSpacing
                                    : code == escapeCode('S', 'V') ? mDefaultLineSpacing
                                    : code == escapeCode('F', 'X') ? mDefaultFontSizeX
                                                                   : mDefaultFontSizeY;
      if (e.kind == Escape::kValue) {
        // Spacings may be negative, sizes may not: a size of -3 is consumed from the text but
        // changes nothing.
        if (!size || e.value >= 0) field = static_cast<std::int32_t>(e.value);
      } else if (e.kind != Escape::kBad) {
        field = fallback;
      }
      *at = e.kind == Escape::kBad ? pos : e.next;
      return code;
    }
    case escapeCode('S', 'T'): {
      const Escape e = argument(10);
      // Widths below 1 are ignored, and so is the escape without a number: the tab width then
      // stays as it is.
      if (e.kind == Escape::kValue && e.value >= 1) mTabWidth = static_cast<std::int32_t>(e.value);
      *at = e.kind == Escape::kBad ? pos : e.next;
      return code;
    }
    // Only reported here; `render` does the move, as it knows the point where the text started.
    case escapeCode('H', 'M'):
      *at = pos;
      return code;
    default:
      return 0;
  }
}

// Walks the text once, either to measure or to draw. A measuring pass writes each line's width
// into lineTable; a drawing pass reads offsets from it by the same line numbers, so both passes
// have to start from the same spacing, sizes and distance between cursor and origin to break at
// the same places. Returns the y of the lowest glyph bottom, or 0 if none lies below 0.
float Z2DTextWriter::render(const char* text, std::uint32_t length, std::int32_t wrapWidth,
                            std::uint16_t* lineTable, float size[2], std::uint8_t alpha, bool draw) {
  size[0] = size[1] = 0.0f;
  if (!usable() || text == nullptr) return 0.0f;
  const float sx = mCursorX, sy = mCursorY;
  GXConfigureColorChannel(kZ2DColor0A0, false, 0, 1, 0, 0, kZ2DAttnNone);
  setFontColors(alpha);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  const float fontWidth = static_cast<float>(mFont->getWidth());
  const float fontHeight = static_cast<float>(mFont->getHeight());
  const float descent = static_cast<float>(mFont->getDescent());
  const float wrapLimit = fitLimit(static_cast<float>(wrapWidth));
  // How far below its baseline a glyph reaches, for the size it was worked out at (escapes change
  // the size).
  std::int32_t belowSize = mFontSizeY;
  float below = descent * static_cast<float>(mFontSizeY) / fontHeight;
  std::uint32_t line = 0;
  float w = 0.0f;
  // True once something precedes on the line; a glyph then leaves out its left bearing.
  bool continuation = false;
  bool capped = false;
  float minX = sx, maxX = sx, minY = sy, maxY = sy, lowest = 0.0f;

  const auto recordLine = [&] {
    // Not while drawing, when the table holds offsets still to be read.
    if (lineTable != nullptr && !draw) lineTable[line] = lineEntry(w);
  };
  // False when the line cap ends the text.
  const auto lineBreak = [&] {
    if (line == kMaxLine) {
      // Puts the end mark behind the 256 entries already recorded.
      line = kMaxLine + 1;
      capped = true;
      return false;
    }
    ++line;
    w = 0.0f;
    continuation = false;
    return true;
  };
  const auto afterCharacter = [&](float xBefore) __attribute__((always_inline)) {
    const float old = mCursorX;
    mCursorX += static_cast<float>(mCharSpacing);
    mCharAdvance += static_cast<float>(mCharSpacing);
    // `old` is the cursor before the character spacing, so the gap after a line's last glyph does
    // not count in the width used for alignment.
    w = std::max(w, old - sx);
    if (mFontSizeY != belowSize) {
      belowSize = mFontSizeY;
      below = descent * static_cast<float>(mFontSizeY) / fontHeight;
    }
    lowest = std::max(lowest, mCursorY + below);
    minX = std::min(std::min(minX, xBefore), mCursorX);  // nested: the list form is not inlined
    maxX = std::max(maxX, mCursorX);
    minY = std::min(minY, mCursorY);
    maxY = std::max(maxY, mCursorY);
  };

  std::uint32_t at = 0;
  while (at < length) {
    const std::uint32_t start = at;
    std::uint32_t code = bytes[at++];
    if (mFont->isLeadByte(static_cast<int>(code))) {
      if (at >= length) break;  // the second byte lies past the text
      code = code << 8 | bytes[at++];
    }
    if (code == 0) break;
    if (code < 0x20) {
      if (code == 0x1B) {
        const float xBefore = mCursorX;
        const std::uint32_t escape = parseEscape(text, length, &at, alpha);
        if (escape == 0) {
          afterCharacter(xBefore);  // a zero-width character; the continuation stays
        } else if (escape == escapeCode('H', 'M')) {
          // Text after a return to the start counts as a new line of the table although it is
          // drawn over the first, so it gets an alignment of its own.
          recordLine();
          mCursorX = sx;
          mCursorY = sy;
          if (!lineBreak()) break;
        }
        continue;
      }
      // Moving the cursor first does no harm to the line's entry: recordLine uses w, which control
      // codes leave alone.
      doCtrlCode(static_cast<std::int32_t>(code));
      if (code == 10) {
        recordLine();
        if (!lineBreak()) break;
      } else if (code == 8 || code == 9) {
        continuation = true;
      } else if (code == 13) {
        continuation = false;
      }
      continue;
    }
    std::int32_t advance;
    if (mFont->mFixedWidth) {
      advance = mFont->mFixedWidthValue;
    } else {
      ZTLWidthEntry entry;
      mFont->getWidthEntry(static_cast<int>(code), &entry);
      // With left 2 and advance 10, the first glyph of a line moves the cursor by 12 and a
      // following one by 10, before scaling.
      advance = continuation ? entry.advance : entry.left + entry.advance;
    }
    // Scales from the font's own width to the wanted one: advance 10 in a font 20 wide, printed at
    // size 30, gives 15.
    const float a = static_cast<float>(advance) * static_cast<float>(mFontSizeX) / fontWidth;
    // (float)(int)((a + cursorX - originX) * 10000) / 10000 <= wrapWidth, through wrapLimit.
    const float reach = static_cast<float>(Z2DTruncToInt((a + mCursorX - static_cast<float>(mOriginX)) * 10000.0f));
    // A glyph at the line's start is placed even when it is too wide. Otherwise it would be read
    // again on line after line until the line cap ended the text.
    if (reach <= wrapLimit || mCursorX <= sx) {
      const float xBefore = mCursorX;
      if (draw) {
        // The shift goes into the drawn position only. Were it added to the cursor, the wrap test
        // would give other breaks than the measuring pass.
        const float shift = lineTable != nullptr ? static_cast<float>(static_cast<std::int16_t>(lineTable[line])) : 0.0f;
        mFont->drawChar(mCursorX + shift, mCursorY, static_cast<float>(mFontSizeX), static_cast<float>(mFontSizeY),
                        static_cast<int>(code), continuation);
      }
      mCursorX += a;
      continuation = true;
      // afterCharacter adds the character spacing to this, so a backspace takes back both.
      mCharAdvance = a;
      afterCharacter(xBefore);
    } else {
      at = start;  // read again on the next line
      mCursorY += static_cast<float>(mLineSpacing);
      // Before lineBreak, which clears the width.
      recordLine();
      mCursorX = static_cast<float>(mOriginX);
      if (!lineBreak()) break;
    }
  }
  // At the cap the last line has been recorded already. An empty text comes through here and
  // yields one line of width 0.
  if (!capped) {
    recordLine();
    ++line;
  }
  if (lineTable != nullptr) lineTable[line] = kLineTableEnd;
  size[0] = maxX - minX;
  size[1] = static_cast<float>(mFont->getLeading()) + maxY - minY;
  // Measuring leaves the cursor where it was; drawing leaves it behind the text, where the next
  // print can go on.
  if (!draw) {
    mCursorX = sx;
    mCursorY = sy;
  }
  return lowest;
}

Z2DTextWriter::BoxLayout::~BoxLayout() {
  std::free(mText);
  std::free(mLines);
}

// Collects the values measuring depends on besides the characters. Floats are compared by their
// bits, so only an identical start counts as equal. The origin is absent because printBox derives
// it from the cursor.
Z2DTextWriter::BoxLayout::Inputs Z2DTextWriter::boxInputs(std::uint32_t length, std::int32_t width) const {
  const auto bits = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  return {mFont, length, width, bits(mCursorX), bits(mCursorY), bits(mCharAdvance), mCharSpacing, mLineSpacing,
          mFontSizeX, mFontSizeY, mTabWidth, mFont->getWidth(), mFont->getHeight(), mFont->getLeading(),
          mFont->getDescent(), mFont->mFixedWidth, mFont->mFixedWidthValue};
}

float Z2DTextWriter::measureBox(const char* text, std::uint32_t length, std::int32_t width,
                                std::uint16_t* lineTable, std::uint8_t alpha, BoxLayout* layout) {
  if (layout == nullptr) {
    float size[2];
    return render(text, length, width, lineTable, size, alpha, false);
  }
  const BoxLayout::Inputs inputs = boxInputs(length, width);
  // The inputs include the length, so once they match, the kept text is long enough for memcmp to
  // read.
  if (layout->mValid && layout->mInputs == inputs && std::memcmp(layout->mText, text, length) == 0) {
    // What measuring sends to GX; the font's colours it sets are set again before drawing.
    GXConfigureColorChannel(kZ2DColor0A0, false, 0, 1, 0, 0, kZ2DAttnNone);
    std::uint32_t i = 0;
    do {
      lineTable[i] = layout->mLines[i];
    } while (lineTable[i++] != kLineTableEnd);
    // Measuring changes the last advance too, and reset does not restore it; a backspace at the
    // start of the drawing pass would use it.
    mCharAdvance = layout->mCharAdvance;
    return layout->mLowest;
  }
  // Cleared before anything is replaced, so a return further down leaves no half-filled entry in
  // use.
  layout->mValid = false;
  float size[2];
  const float lowest = render(text, length, width, lineTable, size, alpha, false);
  // Escapes change the writer's and the font's state as they are read: such texts are measured
  // at every print.
  if (std::memchr(text, 0x1B, length) != nullptr) return lowest;
  std::uint32_t lines = 0;
  while (lineTable[lines] != kLineTableEnd) ++lines;
  // Counts the end mark as well, which the copying loop above needs to stop.
  ++lines;
  // Process memory, not a heap of the game's: a cache of this port's takes nothing from the heaps
  // the game's screens were sized for, and a heap current while drawing may not outlive the box.
  const auto grow = [](void*& block, std::uint32_t& capacity, std::uint32_t needed, std::size_t unit) {
    // Old contents are not carried over, as both blocks are written anew. A capacity of 16 with 17
    // needed grows to 32, which spares texts that lengthen slowly an allocation per draw.
    if (block != nullptr && capacity >= needed) return;
    std::free(block);
    const std::uint32_t size = std::max(needed, capacity * 2);
    block = std::malloc(size * unit);
    capacity = block != nullptr ? size : 0;
  };
  void* textBlock = layout->mText;
  void* linesBlock = layout->mLines;
  // At least one byte, because malloc(0) may return null and would then pass for a lack of memory.
  grow(textBlock, layout->mTextCapacity, std::max<std::uint32_t>(length, 1), 1);
  grow(linesBlock, layout->mLinesCapacity, lines, sizeof *lineTable);
  // Stored before the null test, so the layout does not keep a pointer that grow has freed.
  layout->mText = static_cast<char*>(textBlock);
  layout->mLines = static_cast<std::uint16_t*>(linesBlock);
  // Without the memory the text is simply measured again next time.
  if (layout->mText == nullptr || layout->mLines == nullptr) return lowest;
  std::memcpy(layout->mText, text, length);
  std::memcpy(layout->mLines, lineTable, lines * sizeof *lineTable);
  layout->mInputs = inputs;
  layout->mLowest = lowest;
  layout->mCharAdvance = mCharAdvance;
  layout->mValid = true;
  return lowest;
}

void Z2DTextWriter::printBox(const char* text, std::int32_t width, std::int32_t height, std::uint32_t hAlign,
                             std::uint32_t vAlign, std::int32_t offsetX, std::int32_t offsetY, std::uint8_t alpha,
                             BoxLayout* layout) {
  if (!usable() || text == nullptr) return;
  // Escapes of an earlier print have to be undone, or the measure would start from their sizes.
  reset();
  mOriginX = Z2DTruncToInt(mCursorX);
  mOriginY = Z2DTruncToInt(mCursorY);
  const auto length = static_cast<std::uint32_t>(strnlen(text, kDefaultBufferSize - 1));
  std::uint16_t table[kLineTableSize] = {};
  const float lowest = measureBox(text, length, width, table, alpha, layout);
  const std::int64_t boxHeight = Z2DTruncToInt(static_cast<float>(mDefaultFontSizeY) + lowest + 0.5f);
  std::int64_t dy = offsetY;
  // A text 48 high in a box of 100 moves down 26 when centred and 52 at the bottom; a text taller
  // than the box moves up.
  if (vAlign == 0) dy += (height - boxHeight) / 2;
  else if (vAlign == 1) dy += height - boxHeight;
  for (std::uint32_t i = 0; i < kLineTableSize && table[i] != kLineTableEnd; ++i) {
    const std::int64_t l = table[i];
    // Replaces each width by its offset: a line of 150 in a box of 200 gets 25 centred, 50 right
    // and 0 left. An offset of -1 has the bits of the end mark, but the drawing pass goes by line
    // number and does not look for the mark.
    table[i] = offsetEntry(hAlign == 0 ? (width - l) / 2 : hAlign == 1 ? width - l : 0);
  }
  // The measuring pass has run the text's escapes, so the drawing pass needs the defaults back to
  // break the lines alike.
  reset();
  mCursorX += static_cast<float>(offsetX);
  // Glyphs are placed by their baseline, so the first line starts one font height below the top of
  // the aligned text.
  mCursorY += static_cast<float>(static_cast<std::int64_t>(mDefaultFontSizeY) + Z2DClampToInt(dy));
  // The origin follows the moved cursor, because the wrap test measures from it: with offsetX 10
  // and the old origin, lines would break 10 units early.
  mOriginX = Z2DTruncToInt(mCursorX);
  mOriginY = Z2DTruncToInt(mCursorY);
  float size[2];
  render(text, length, width, table, size, alpha, true);
}
