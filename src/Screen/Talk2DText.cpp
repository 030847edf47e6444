// The talk window's text engine: a page of a message read into the 90 cells, the cells placed on
// the three curves, and the per-frame reveal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Screen/ScreenCommon.h"
#include "Screen/Talk2D.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLFontBase.h"

namespace {

// Turns message bytes into placed, timed characters and then shows them. layoutPage resumes at
// mPageOffset, fills cells through readControlCode, writeDigit and colourCell, and has layoutLine
// place each finished line and trim its last column. revealText then starts the lines one after
// another and fades their cells in, while revealStep carries on with lines already started. Both
// reveals rely on the last columns, cell delays and line count that the layout leaves behind, so a
// page must be laid out first. Board mode goes round all this and writes one plain string.
constexpr float kTalkPi = 3.1415927f;
// A line is cut where its curve parameter passes this.
constexpr float kTalkLineCut = 1.05f;

// Shift-JIS names of the four fruit baskets a fruit-count code names, and their fruit types.
constexpr const char* kBasketNames[4] = {
    "\x83t\x83\x8B\x81[\x83" "c\x82\xA9\x82\xB2\x82`",  // フルーツかごＡ
    "\x83t\x83\x8B\x81[\x83" "c\x82\xA9\x82\xB2\x82" "a",  // フルーツかごＢ
    "\x83t\x83\x8B\x81[\x83" "c\x82\xA9\x82\xB2\x82" "b",  // フルーツかごＣ
    "\x83t\x83\x8B\x81[\x83" "c\x82\xA9\x82\xB2\x82" "c",  // フルーツかごＤ
};
// Indexed like kBasketNames: the code's payload byte picks both the basket and the fruit type to
// count in it.
constexpr std::int32_t kBasketFruit[4] = {0, 4, 3, 1};

// Red is the top byte and alpha the lowest: 0xFFB48CFF gives 255, 180, 140, 255.
GXColor talkRgba(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3; a bare cast would cut both towards zero.
std::int32_t talkNearest(float v) { return static_cast<std::int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f); }

bool talkEmptyCell(const Z2DTextBoxPane* cell) { return cell->text() == nullptr || cell->text()[0] == '\0'; }

std::uint8_t talkFirstByte(const Z2DTextBoxPane* cell) {
  return talkEmptyCell(cell) ? 0 : static_cast<std::uint8_t>(cell->text()[0]);
}

// The bytes of one page: reads past the table's text read as the terminator.
struct TalkPageStream {
  const std::uint8_t* text;
  std::uint32_t available;
  std::uint32_t at = 0;
  std::uint8_t peek() const { return at < available ? text[at] : 0; }
  // The position moves on even past the end, so the layouts clamp it to the available size before
  // adding it to the page offset.
  std::uint8_t read() {
    const std::uint8_t c = peek();
    ++at;
    return c;
  }
  // The first test keeps the unsigned subtraction from wrapping when the position has run past the
  // end.
  bool has(std::uint32_t n) const { return at <= available && available - at >= n; }
};

// A missing table, entry or text base, or a start beyond the text, gives an empty stream whose
// first read is the terminator; the page then simply ends.
TalkPageStream talkPageStream(const TBmgTable* table, const TBmgEntry* entry, std::uint32_t offset, const char* textBase) {
  TalkPageStream s{nullptr, 0};
  if (table == nullptr || entry == nullptr || textBase == nullptr) return s;
  // Summed in 64 bits so that a large offset cannot wrap round and pass the size test.
  const std::uint64_t start = std::uint64_t{entry->mTextOffset} + offset;
  if (start >= table->mTextSize) return s;
  s.text = reinterpret_cast<const std::uint8_t*>(textBase) + start;
  s.available = static_cast<std::uint32_t>(std::min<std::uint64_t>(table->mTextSize - start, TTalk2D2::kMaxPageBytes));
  return s;
}

}  // namespace

std::uint32_t talkColour(std::uint32_t index) {
  static constexpr std::uint32_t kColours[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFB48CFF, 0x6EE6FFFF, 0xFFFF00FF, 0xAAFF50FF};
  return index < 6 ? kColours[index] : 0xFFFFFFFF;
}

void TTalk2D2::curvePoint(std::int32_t line, float t, float* x, float* y) const {
  const ZTLRect& start = mGuides[line * 3]->mRect;
  const ZTLRect& middle = mGuides[line * 3 + 1]->mRect;
  const ZTLRect& end = mGuides[line * 3 + 2]->mRect;
  const float p0x = static_cast<float>(start.x1), p0y = static_cast<float>(start.y1);
  const float p1x = 0.0f, p1y = static_cast<float>(middle.y1 - mCurveRaise);
  const float p2x = static_cast<float>(end.x2 - 10), p2y = static_cast<float>(end.y1);
  const float u = 1.0f - t;
  *x = u * u * p0x + 2.0f * t * u * p1x + t * t * p2x;
  *y = u * u * p0y + 2.0f * t * u * p1y + t * t * p2y;
}

// Under the European rules certain bytes stand for symbols with their own opaque colour, whatever
// the current text colour is. Under the US rules the text colour always applies and the font size
// is left alone.
void TTalk2D2::colourCell(Z2DTextBoxPane* cell, std::uint8_t c) {
  std::uint32_t colour = mTextColour;
  bool fixed = true;
  bool big = false;
  if (!mUsRules) {
    switch (c) {
      case '#': colour = 0xFFA064FF; break;
      case '$': colour = 0xC8B4FFFF; big = true; break;
      case '%': colour = 0xFFFF00FF; break;
      case '*': case '+': case '<': case '>': case 0xA5: colour = 0xDCDCDCFF; break;
      case 0x40: colour = 0x64FF64FF; break;
      default: fixed = false; break;
    }
  } else {
    fixed = false;
  }
  const GXColor full = talkRgba(fixed ? colour | 0xFF : colour);
  cell->mCharColor = cell->mGradColor = cell->mWhiteColor = full;
  // Same colour with zero alpha, so the dark end of the glyph fades to transparent without a tint.
  cell->mBlackColor = {full.r, full.g, full.b, 0};
  if (mUsRules) return;
  if (big) {
    cell->mFontSizeX = cell->mFontSizeY = 30;
  } else if (!fixed) {
    cell->mFontSizeX = 20;
    cell->mFontSizeY = 24;
  }
}

void TTalk2D2::writeDigit(std::int32_t line, std::int32_t* column, std::uint32_t value, bool timeCell) {
  // A cell holds one character: of a longer number only the first digit shows.
  if (*column < kColumns) {
    std::uint32_t first = value;
    while (first >= 10) first /= 10;
    const char digits[2] = {static_cast<char>('0' + first), '\0'};
    Z2DTextBoxPane* c = cell(line, *column);
    writeText(c, digits, kCellTextBytes);
    if (timeCell) {
      colourCell(c, static_cast<std::uint8_t>(digits[0]));
      mCellDelays[line * kColumns + *column] = mCharDelay;
    }
  }
  // The column advances even when no cell is left, so the caller still sees how long the line is;
  // endLine clamps it.
  ++*column;
}

bool TTalk2D2::readControlCode(PageStreamRef streamRef, std::int32_t* column, std::int32_t line) {
  TalkPageStream& s = *static_cast<TalkPageStream*>(streamRef);
  if (!s.has(4)) return false;
  const std::uint8_t length = s.read();
  // Shorter than its own header: the code and the page end here.
  if (length < 5) return false;
  const std::uint8_t group = s.read();
  const std::uint16_t type = static_cast<std::uint16_t>(s.read() << 8 | s.read());
  // The length counts the whole code: the 0x1A byte, itself, the group and two type bytes make 5.
  // A length of 6 therefore carries one payload byte.
  const std::uint32_t payload = length - 5u;
  auto skip = [&](std::uint32_t n) { s.at += n; };
  auto writeChar = [&](std::uint32_t value, bool timeCell) { writeDigit(line, column, value, timeCell); };
  switch (group) {
    case 0x00:
      if (type == 0) {
        mCharDelay = s.read();
      } else if (type == 1) {
        mAutoClose = 1;
      } else {
        skip(payload);
      }
      break;
    case 0x01: {
      if (type > 1) {
        skip(payload);
        break;
      }
      // A label holds 16 bytes and its terminator. A code of length 30 copies at most 16 of its 25
      // payload bytes, and the skip below still passes all 25.
      const std::uint32_t copy = std::min<std::uint32_t>(length, 21) - 5;
      char* label = mLabels[type];
      std::uint32_t n = 0;
      for (; n < copy && n < s.available - std::min(s.at, s.available); ++n) {
        const std::uint8_t b = s.text[s.at + n];
        if (b == 0) break;
        label[n] = static_cast<char>(b);
      }
      label[n] = '\0';
      skip(payload);
      // The first label read while nothing is selected becomes the selected answer; the second
      // label finds a selection and leaves it.
      if (mSelected == -1) {
        mSelected = static_cast<std::int8_t>(type);
        if (mChoiceMarks[type] != nullptr) mChoiceMarks[type]->mVisible = 1;
        if (Z2DPaneNode* other = mChoiceMarks[1 - type]) {
          other->mVisible = 0;
          other->mAlpha = 254;
        }
      }
      break;
    }
    case 0x02: {
      if (type == 0 || type == 1 || type == 6) {
        const std::uint32_t id = type == 0 ? 0x20003 : type == 1 ? 0x20002 : 0x20014;
        // The flag counts hundredths of a second. 83456 gives 13 minutes and a rest of 5456, so 54
        // seconds and 56 hundredths: 13:54:56. The upper clamp, 99:59:99, keeps the minutes to two
        // digits. A -1 in the digit list stands for a colon.
        const std::int32_t v = std::clamp<std::int32_t>(mWorld->flag(id), 0, 599999);
        const std::int32_t m = v / 6000, r = v % 6000;
        const std::int32_t sec = static_cast<std::int32_t>(static_cast<float>(r) * 0.01f);
        const std::int32_t h = r - 100 * sec;
        const std::int32_t digits[8] = {m / 10, m % 10, -1, sec / 10, sec % 10, -1, h / 10, h % 10};
        for (std::int32_t d : digits) {
          if (d >= 0) {
            writeChar(static_cast<std::uint32_t>(d), true);
          } else {
            if (*column < kColumns) {
              Z2DTextBoxPane* c = cell(line, *column);
              writeText(c, ":", kCellTextBytes);
              colourCell(c, ':');
              mCellDelays[line * kColumns + *column] = mCharDelay;
            }
            ++*column;
          }
        }
      } else if (type == 2) {
        // Adding 99 before dividing by 100 rounds up: 1234 shows as 13, while 1200 stays 12.
        const float raw = (static_cast<float>(mWorld->flag(0x20004)) + 99.0f) * 0.01f;
        const std::int32_t v = static_cast<std::int32_t>(raw);
        if (v < 10) {
          writeChar(static_cast<std::uint32_t>(v), false);
        } else {
          writeChar(static_cast<std::uint32_t>(v / 10), false);
          writeChar(static_cast<std::uint32_t>(v % 10), false);
        }
      } else if (type == 3) {
        std::int32_t set = 0;
        for (std::uint32_t id = 0x10046; id <= 0x10055; ++id) set += mWorld->flag(id) != 0;
        for (std::uint32_t id = 0x1006C; id <= 0x10073; ++id) set += mWorld->flag(id) != 0;
        // Each of the 24 flags that is set takes 10 off the counter, and only whole tens of the
        // rest are shown. A counter of 57 with two flags set leaves 37 and shows 3; a rest of 125
        // shows 12.
        const std::int32_t v = mWorld->flag(0x40001) - 10 * set;
        if (v < 100) {
          writeChar(static_cast<std::uint32_t>(v / 10), false);
        } else {
          writeChar(static_cast<std::uint32_t>(v / 100), false);
          writeChar(static_cast<std::uint32_t>(v % 100 / 10), false);
        }
      } else if (type == 4) {
        const std::uint8_t k = s.read();
        TNameRef* basket = k < 4 ? mWorld->findObject(kBasketNames[k]) : nullptr;
        if (basket != nullptr) {
          // The subtraction is unsigned, so a basket with more than three wraps to a huge number,
          // which is shown as 0. One fruit in the basket shows 2.
          const std::uint32_t left = 3u - static_cast<std::uint32_t>(mWorld->fruitCount(basket, kBasketFruit[k]));
          writeChar(left >= 10 ? 0 : left, false);
          if (*column < kColumns) writeText(cell(line, *column), " ", kCellTextBytes);
          ++*column;
        }
      }
      break;
    }
    case 0xFF:
      if (type == 0) mTextColour = talkColour(s.read());
      break;
    default:
      skip(payload);
      break;
  }
  return true;
}

void TTalk2D2::layoutPage(const TBmgTable* table, const TBmgEntry* entry) {
  mEntry = entry;
  // Without its cells the window only remembers the entry; the board needs none and goes on.
  if (!mCellsReady && mBoardMode == 0) return;
  if (mBoardMode != 0) {
    layoutBoardPage(table, entry);
    return;
  }
  TalkPageStream s = talkPageStream(table, entry, mPageOffset, table != nullptr ? table->mTextBase : nullptr);
  std::int32_t column = 0, line = 0;
  mLineCount = 0;
  mPrevCell = 0;
  // A line feed lays out even an empty line, whereas the end of the text leaves an empty last line
  // untouched. The stored value is an index: five characters give 4.
  auto endLine = [&](bool always) {
    if (always || column > 0) {
      const std::int32_t stored = std::min(column, kColumns);
      mLastColumn[line] = stored > 0 ? stored - 1 : 0;
      layoutLine(line);
    }
  };
  while (line < kLines) {
    // Clearing the cell before the read leaves an empty one after the last character, and
    // layoutLine stops there.
    if (column < kColumns && !mUsRules) writeText(cell(line, column), "", kCellTextBytes);
    const std::uint8_t c = s.read();
    if (c == 0x0A) {
      endLine(true);
      column = 0;
      ++line;
    } else if (c == 0x1A) {
      if (!readControlCode(&s, &column, line)) {
        endLine(false);
        mEnded = 1;
        break;
      }
    } else if (c == 0x00) {
      endLine(false);
      mEnded = 1;
      break;
    } else {
      // This holds the index of the last line with a typed character, not a number of lines; the
      // reveals loop up to and including it.
      mLineCount = line;
      // Cells past the line's last column are never stored.
      char text[3] = {static_cast<char>(c), '\0', '\0'};
      if (mUsRules && c >= 0x80 && (text[1] = static_cast<char>(s.read())) == '\0') {
        // A first byte without its second ends the text, untyped.
        endLine(false);
        mEnded = 1;
        break;
      }
      if (column < kColumns) {
        Z2DTextBoxPane* target = cell(line, column);
        writeText(target, text, kCellTextBytes);
        colourCell(target, c);
        // The delay goes to the cell before this one, because the reveal loads a cell's delay when
        // that cell appears and waits it out before the next.
        mCellDelays[mPrevCell] = mCharDelay;
        mPrevCell = static_cast<std::uint16_t>(line * kColumns + column);
      }
      ++column;
    }
  }
  // Looks ahead so that a text ending right after its third line feed is marked as ended now, with
  // no blank page to follow.
  if (mEnded == 0 && s.peek() == 0) mEnded = 1;
  if (mSelected != -1) writeChoiceText(true, 0);
  mPageOffset += std::min(s.at, s.available);
}

void TTalk2D2::layoutBoardPage(const TBmgTable* table, const TBmgEntry* entry) {
  TalkPageStream s = talkPageStream(table, entry, mPageOffset, table != nullptr ? table->mTextBase : nullptr);
  char out[kBoardTextBytes];
  std::uint32_t n = 0;
  std::int32_t lines = 0;
  auto put = [&](std::uint8_t b) {
    // Keeps the last byte for the terminator. Bytes that do not fit are dropped but still count as
    // read, so the next page starts after them.
    if (n + 1 < kBoardTextBytes) out[n++] = static_cast<char>(b);
  };
  while (lines < 6) {
    const std::uint8_t c = s.read();
    if (c == 0x0A) {
      put(c);
      ++lines;
    } else if (c == 0x00) {
      mEnded = 1;
      break;
    } else if (c == 0x1A) {
      const std::uint8_t length = s.read();
      // A code shorter than its length byte ends the page.
      if (length < 2) {
        mEnded = 1;
        break;
      }
      // The length counts the 0x1A byte and itself, both already read: a length of 6 skips 4 more.
      // Lengths 0 and 1 would wrap here, hence the test above.
      s.at += length - 2u;
    } else {
      if (c >= 0x80 && s.peek() == 0) {
        // A first byte without its second ends the text.
        mEnded = 1;
        break;
      }
      put(c);
      if (c >= 0x80) put(s.read());
    }
  }
  if (mEnded == 0 && s.peek() == 0) {
    s.read();
    mEnded = 1;
  }
  out[n] = '\0';
  writeText(mBoardText, out, kBoardTextBytes);
  mPageOffset += std::min(s.at, s.available);
}

// Walks the line with q as the point where the current character starts and b as the point its
// width reaches. The slope between them tilts the cell, which is placed at q; then q moves on.
// Under the European rules s also carries extra spacing that t does not. Nothing is placed if a
// guide pane is missing.
void TTalk2D2::layoutLine(std::int32_t n) {
  if (mGuides[n * 3] == nullptr || mGuides[n * 3 + 1] == nullptr || mGuides[n * 3 + 2] == nullptr) return;
  float s = 0.0f, t = 0.0f;
  float qx = 0.0f, qy = 0.0f;
  curvePoint(n, 0.0f, &qx, &qy);
  const bool japanese = mWorld->behaviour() == 0;
  for (std::int32_t k = 0; k < kColumns; ++k) {
    Z2DTextBoxPane* c = cell(n, k);
    if (talkEmptyCell(c)) break;
    const std::uint8_t b = talkFirstByte(c);
    float width = 0.0f;
    if (mFont != nullptr) {
      ZTLWidthEntry entry{};
      // The US rules pass the byte sign-extended, so 0x83 asks for the width of -125; the European
      // rules ask for 131.
      const int code = mUsRules ? static_cast<std::int16_t>(static_cast<std::int8_t>(b)) : b;
      mFont->getWidthEntry(code, &entry);
      width = entry.advance;
    }
    float y = -38.0f;
    float angle = 0.0f;
    if (mUsRules) {
      const bool fullWidth = japanese && mWorld->flag(0xA0001) == 256;
      t = t + (fullWidth ? width : width * 0.7f + 4.0f) * mCurveScale;
      y = japanese ? -37.0f : -40.0f;
    } else {
      switch (b) {
        case '#': case '%': case '+': case 0x40: y = -36.0f; break;
        // The cell's start is already fixed, so additions to s here only widen the gap after the
        // symbol.
        case '$': y = -37.0f; s += 0.04f; break;
        case '*': s += 0.01f; break;
        case '<': case '>': y = -37.0f; break;
        case 0xA5: y = -36.0f; s += 0.03f; break;
        default: break;
      }
      t = s + (width * 0.7f + 4.0f) * mCurveScale;
      s = t;
      if (k <= kColumns - 2 && talkFirstByte(cell(n, k + 1)) == 'm') s = t + 0.01f;
    }
    float bx = 0.0f, by = 0.0f;
    curvePoint(n, t, &bx, &by);
    const float a = std::atan2(by - qy, bx - qx);
    // The sign comes from the side of the curve, not from the slope: negative right of x = 0,
    // positive elsewhere.
    angle = bx > 0.0f ? -std::fabs(a) : std::fabs(a);
    if (!mUsRules && b != '$') c->resize(20, 22);
    const float cs = std::cos(angle), sn = std::sin(angle);
    // The start point is turned by the cell's own angle before the move. At angle 0 a start of
    // -100, 40 with y at -38 puts the cell at -100, -78.
    const float rx = qx * cs - qy * sn;
    const float ry = qx * sn + qy * cs;
    c->move(talkNearest(rx), static_cast<std::int32_t>(y) - talkNearest(ry));
    c->setAnchor(4);
    c->mAngle = angle * 180.0f / kTalkPi;
    if (mLinePanes[n] != nullptr && c->parent() != mLinePanes[n]) {
      // The link has to leave its old parent's list before it joins the line's. A cell already
      // under this line is skipped, so a new layout keeps the order.
      c->mParentLink.unlink();
      mLinePanes[n]->mChildren.append(&c->mParentLink);
    }
    const float reach = mUsRules ? t : s;
    const float cut = mUsRules && !japanese ? kTalkLineCut : mUsRules ? 1.1f : kTalkLineCut;
    if (reach > cut) {
      // The character that crosses the limit is kept as the last one. Shortening the last column
      // stops the reveals from showing later cells, which were never placed.
      mLastColumn[n] = std::min(mLastColumn[n], k);
      break;
    }
    curvePoint(n, reach, &qx, &qy);
  }
}

// Each line has a countdown; the result is true once all countdowns have run out, even if some
// cells are still fading, and revealStep can finish those.
bool TTalk2D2::revealText() {
  if (!mCellsReady) return true;
  const std::int32_t speed = mWorld->textSpeed();
  if (speed > 0) {
    mFast = 1;
    mAlphaStep = speed == 1 ? 128 : 255;
  }
  if (mPrevCell > 2 && mPad != nullptr && (padHeld() & 0x20000) != 0) {
    mFast = 1;
    mAlphaStep = mWorld->behaviour() == 0 && mWorld->flag(0xA0001) == 256 ? 90 : 128;
  }
  auto lastVisible = [&](std::int32_t n) {
    const std::int32_t last = std::clamp(mLastColumn[n], 0, kColumns - 1);
    return cell(n, last)->mVisible != 0;
  };
  bool moved = false;
  for (std::int32_t n = 0; n <= mLineCount && n < kLines; ++n) {
    if (mSweep[n] > -0.109f) {
      // A line may not go below 1.0 until the last character of the line before is visible, so
      // lines open in order however long they are.
      const bool held = n > 0 && mSweep[n] < 1.0f && !lastVisible(n - 1);
      if (held) {
        mSweep[n] = 1.0f;
      } else if (speed == 2 && (n == 0 || lastVisible(n - 1))) {
        // Just below the -0.109 limit, so at the highest speed the countdown ends in a single
        // call.
        mSweep[n] = -0.11f;
      } else {
        mSweep[n] -= mSweepStep;
      }
      moved = true;
    }
    // A next cell of 0 means the line has not started. Its first character appears at once with
    // the sound, and fading begins at column 1.
    if (mNextCell[n] == 0 && mSweep[n] < mLineStartThreshold) {
      mWorld->sound(18471);
      mNextCell[n] = 1;
      cell(n, 0)->mVisible = 1;
    }
  }
  if (!moved) {
    for (std::int32_t n = 0; n <= mLineCount && n < kLines; ++n) {
      if (mBackgrounds[n] != nullptr) mBackgrounds[n]->mVisible = 1;
    }
    return true;
  }
  for (std::int32_t n = 0; n < kLines; ++n) {
    std::int32_t c = mNextCell[n];
    if (c < 1 || c > mLastColumn[n]) continue;
    std::int32_t j = n * kColumns + c;
    while (mNextCell[n] <= mLastColumn[n] && mNextCell[n] < kColumns) {
      Z2DTextBoxPane* cur = mCells[j];
      if (cur->mVisible != 0) {
        cur->mAlpha = static_cast<std::uint8_t>(std::min(cur->mAlpha + mAlphaStep, 255));
        mPrevCell = static_cast<std::uint16_t>(j);
        // A cell still fading holds back the rest of its line. With a step of 100 it goes 0, 100,
        // 200, 255, and the call that reaches 255 moves straight on to the next cell.
        if (cur->mAlpha < 255) break;
      } else if (speed < 2) {
        if (mDelayCounter < 1) {
          // Fast mode drops the delay stored for this cell. The counter is shared by all lines.
          mDelayCounter = mFast != 0 ? 0 : mCellDelays[j];
          cur->mVisible = 1;
          cur->mAlpha = 0;
        } else {
          --mDelayCounter;
        }
        break;
      } else {
        // At speed 2 nothing breaks the loop here, so the whole rest of the line appears in one
        // call.
        cur->mVisible = 1;
        cur->mAlpha = 255;
        mPrevCell = static_cast<std::uint16_t>(j);
      }
      ++mNextCell[n];
      ++j;
    }
  }
  return false;
}

bool TTalk2D2::revealStep() {
  if (!mCellsReady) return true;
  const std::int32_t speed = mWorld->textSpeed();
  if (speed > 0) mAlphaStep = speed == 1 ? 128 : 255;
  for (std::int32_t n = 0; n < kLines; ++n) {
    if (speed == 2) {
      while (mNextCell[n] >= 1 && mNextCell[n] < kColumns && mNextCell[n] <= mLastColumn[n]) {
        Z2DTextBoxPane* c = cell(n, mNextCell[n]);
        c->mVisible = 1;
        c->mAlpha = 255;
        ++mNextCell[n];
      }
      mDelayCounter = 0;
    } else if (speed == 1) {
      mDelayCounter = 0;
    }
    const std::int32_t next = mNextCell[n];
    // Lines that have not been started (next cell 0) are passed over; only revealText starts them.
    if (next < 1 || next > mLastColumn[n] || next >= kColumns) continue;
    Z2DTextBoxPane* c = cell(n, next);
    if (c->mVisible != 0) {
      const std::int32_t sum = c->mAlpha + mAlphaStep;
      c->mAlpha = static_cast<std::uint8_t>(std::min(sum, 255));
      if (sum > 254) ++mNextCell[n];
    } else if (mDelayCounter < 1) {
      c->mVisible = 1;
      c->mAlpha = 0;
      mDelayCounter = mCellDelays[n * kColumns + next];
    } else {
      --mDelayCounter;
    }
  }
  // Testing the last line is enough, since it starts only after the one before has shown its last
  // character. A last line of one character is complete as soon as it starts: next cell 1 is past
  // last column 0.
  const std::int32_t last = mLineCount;
  return mNextCell[last] >= kColumns || mNextCell[last] > mLastColumn[last];
}
