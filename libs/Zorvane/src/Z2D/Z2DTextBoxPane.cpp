// Text boxes: layout fields, fonts and strings, connection to the window, drawing through a writer.
#include "Z2D/Z2DTextBoxPane.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Z2D/Z2DTextWriter.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLResFont.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"

namespace {

// Fills a text box from a layout stream or from given values, and draws its string through a
// Z2DTextWriter made anew for each draw. The box owns mText, allocated with new[] and ended by a
// zero, but owns mFont only while mOwnsFont is 1. mLayout keeps the measure of the last draw for
// printBox, so replacing the font has to forget it. A connected box passes a resize on to its
// window.
char* copyText(const char* text, std::size_t length) {
  auto* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

Z2DTextBoxPane::Z2DTextBoxPane() {
  mKind = kKindTextBox;
  mTypeTag = Z2DFourCC("TBX1");
  // Differs from the member's default of {0, 0, 0, 0}; init sets kZ2DClear over it, so white stays
  // only where init is not run.
  mBlackColor = kZ2DWhite;
}

Z2DTextBoxPane::Z2DTextBoxPane(const void* fontResource, const char* text) : Z2DTextBoxPane() {
  init(fontResource, text, kAlignLeft, kAlignTop);
}

Z2DTextBoxPane::Z2DTextBoxPane(std::uint32_t id, const ZTLRect& rect, const void* fontResource, const char* text,
                               std::uint32_t hAlign, std::uint32_t vAlign)
    : Z2DTextBoxPane() {
  mId = id;
  mRect = rect;
  init(fontResource, text, hAlign, vAlign);
}

Z2DTextBoxPane::Z2DTextBoxPane(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat)
    : Z2DPaneNode(parent, stream, blockFormat) {
  mKind = kKindTextBox;
  if (blockFormat) readBlockFields(stream);
  else readRecordFields(stream);
  // Both readers make the font with Z2DNewFont, so the destructor has to delete it; useFont ends
  // that.
  mOwnsFont = 1;
}

Z2DTextBoxPane::~Z2DTextBoxPane() {
  if (mOwnsFont == 1) delete mFont;
  delete[] mText;
}

void Z2DTextBoxPane::takeFontResource(const void* resource, std::uint32_t size) {
  mFont = Z2DNewFont(Z2DResource{const_cast<void*>(resource), size});
  mLayout.forget();
}

void Z2DTextBoxPane::takeFontMetrics() {
  mLineSpacing = mFont != nullptr ? mFont->getLeading() : 0;
  mFontSizeX = mFont != nullptr ? mFont->getWidth() : 0;
  mFontSizeY = mFont != nullptr ? mFont->getHeight() : 0;
}

void Z2DTextBoxPane::init(const void* fontResource, const char* text, std::uint32_t hAlign, std::uint32_t vAlign) {
  if (fontResource != nullptr) {
    takeFontResource(fontResource, Z2DResourceSize(fontResource));
    mOwnsFont = 1;
  }
  mCharColor = mGradColor = kZ2DWhite;
  mWhiteColor = kZ2DWhite;
  mBlackColor = kZ2DClear;
  mHAlign = hAlign;
  mVAlign = vAlign;
  delete[] mText;
  // A null text is stored as an empty string.
  mText = copyText(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
  mTextOffsetX = mTextOffsetY = 0;
  mCharSpacing = 0;
  // Comes after the font is taken, because the spacing and sizes are read from it; without a font
  // they become 0.
  takeFontMetrics();
  mTypeTag = Z2DFourCC("TBX1");
}

void Z2DTextBoxPane::readText(ZSPRandomInputStream& stream) {
  const std::int16_t length = Z2DReadS16(stream);
  // A length of 0 or less still allocates one byte, so the box then holds an empty string and not
  // null.
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  mText = new (std::nothrow) char[wanted + 1];
  if (mText == nullptr) {
    // The text's bytes are passed over even without memory, since further fields follow them in
    // the stream.
    stream.skip(static_cast<std::int32_t>(wanted));
    return;
  }
  // Bytes past the resource's end read as an end of text.
  std::memset(mText, 0, wanted + 1);
  stream.read(mText, static_cast<std::int32_t>(wanted));
}

void Z2DTextBoxPane::readBlockFields(ZSPRandomInputStream& stream) {
  // Decides, through Z2DFieldPresent, which of the three fields after the text are in the block.
  // They have to be read in this order, each only when present.
  const std::uint8_t m = Z2DReadU8(stream);
  const Z2DResource font = Z2DReadResource(stream, kZ2DTypeFont);
  mCharColor = Z2DReadColor(stream);
  mGradColor = Z2DReadColor(stream);
  const std::uint8_t align = Z2DReadU8(stream);
  // Two bits each: 0x09 gives horizontal (9 >> 2) & 3 = 2, left, and vertical 9 & 3 = 1, bottom.
  mHAlign = (align >> 2) & 3;
  mVAlign = align & 3;
  mCharSpacing = Z2DReadS16(stream);
  mLineSpacing = Z2DReadS16(stream);
  mFontSizeX = Z2DReadU16(stream);
  mFontSizeY = Z2DReadU16(stream);
  readText(stream);
  mFont = Z2DNewFont(font);
  // The byte is consumed whenever the field is present, but the connection is made only if the
  // parent is a window.
  if (Z2DFieldPresent(m, 10, 10) && Z2DReadU8(stream) != 0) setConnectParent(true);
  if (Z2DFieldPresent(m, 10, 11)) mBlackColor = Z2DReadColor(stream);
  if (Z2DFieldPresent(m, 10, 12)) mWhiteColor = Z2DReadColor(stream);
  stream.alignTo(4);
}

void Z2DTextBoxPane::readRecordFields(ZSPRandomInputStream& stream) {
  const Z2DResource font = Z2DReadResource(stream, kZ2DTypeFont);
  mCharColor = Z2DReadColor(stream);
  mGradColor = Z2DReadColor(stream);
  const std::uint8_t horizontal = Z2DReadU8(stream);
  // The top bit is a flag for the metric fields and not part of the alignment: 0x82 means left
  // aligned with the four fields present.
  mHAlign = horizontal & 0x7F;
  mVAlign = Z2DReadU8(stream);
  mFont = Z2DNewFont(font);
  // The four fields are in the record only when the reference found its font resource.
  if (font && (horizontal & 0x80) != 0) {
    mCharSpacing = Z2DReadS16(stream);
    mLineSpacing = Z2DReadS16(stream);
    mFontSizeX = Z2DReadU16(stream);
    mFontSizeY = Z2DReadU16(stream);
  } else if (font) {
    // With a font but no flag, the line spacing and sizes come from the font. Without a font
    // neither branch runs and all four values keep their initial 0.
    mCharSpacing = 0;
    takeFontMetrics();
  }
  readText(stream);
  stream.alignTo(4);
}

// The line spacing and font sizes stay those of the earlier font; a caller who wants the new
// font's sets them.
void Z2DTextBoxPane::useFont(ZTLFontBase* font) {
  if (font == nullptr) return;
  if (mOwnsFont == 1) delete mFont;
  mFont = font;
  mOwnsFont = 0;
  // A new font can take the address of the one the kept measure used.
  mLayout.forget();
}

std::int32_t Z2DTextBoxPane::setText(const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  // Copied before the old string is freed, so a failure keeps the old text, and `text` may point
  // into it. mLayout needs no reset, as measureBox compares the characters themselves.
  char* copy = copyText(text != nullptr ? text : "", length);
  if (copy == nullptr) return 0;
  delete[] mText;
  mText = copy;
  return static_cast<std::int32_t>(length);
}

// Returns the new state, so a successful disconnect gives false as well.
bool Z2DTextBoxPane::setConnectParent(bool connect) {
  if (dynamic_cast<Z2DWindowPane*>(parent()) == nullptr) return false;
  mConnected = connect ? 1 : 0;
  return connect;
}

void Z2DTextBoxPane::resize(std::int32_t width, std::int32_t height) {
  auto* window = dynamic_cast<Z2DWindowPane*>(parent());
  if (mConnected == 1 && window != nullptr) {
    // The window changes by the box's difference: a box going from 100 to 120 wide in a window of
    // 140 makes the window 160.
    window->resize(window->width() + width - this->width(), window->height() + height - this->height());
    return;
  }
  Z2DPaneNode::resize(width, height);
}

void Z2DTextBoxPane::setUpWriter(Z2DTextWriter& writer) const {
  writer.mDefaultFontSizeX = std::max(mFontSizeX, 0);
  writer.mDefaultFontSizeY = std::max(mFontSizeY, 0);
  writer.mBlackColor = mBlackColor;
  writer.mWhiteColor = mWhiteColor;
  // Last, because it gives the font the two colours just set; BindOnApply kept the writer's
  // constructor from doing so. The sizes set here are defaults and take effect at the reset that
  // starts a print.
  writer.applyFontSize();
}

void Z2DTextBoxPane::drawSelf(std::int32_t x, std::int32_t y, const float matrix[3][4]) {
  Z2DTextWriter writer(mFont, mCharSpacing, mLineSpacing, mCharColor, mGradColor, Z2DTextWriter::BindOnApply{});
  setUpWriter(writer);
  Mtx position;
  Z2DConcatMatrix(matrix, mWorldMatrix, position);
  GXUploadPosMatrix(position, 0);
  // printBox takes the cursor as the corner of the box, so it is placed first.
  writer.locate(x, y);
  writer.printBox(mText, width(), height(), mHAlign, mVAlign, mTextOffsetX, mTextOffsetY, mWorldAlpha, &mLayout);
}

void Z2DTextBoxPane::drawSelf(std::int32_t x, std::int32_t y) {
  Mtx identity;
  MTXMakeIdentity(identity);
  drawSelf(x, y, identity);
}

void Z2DTextBoxPane::drawAt(std::int32_t x, std::int32_t y) {
  if (mVisible != 1) return;
  Z2DTextWriter writer(mFont, mCharSpacing, mLineSpacing, mCharColor, mGradColor, Z2DTextWriter::BindOnApply{});
  setUpWriter(writer);
  // The matrix carries the position, which is why the text is printed at (0, 0).
  makeMatrix(x, y);
  GXUploadPosMatrix(mLocalMatrix, 0);
  GXSelectPosMatrix(0);
  // The text goes in as an argument, so a percent sign in it is printed and not read as a format.
  writer.printAtAlpha(0, 0, mWorldAlpha, "%s", mText != nullptr ? mText : "");
  Mtx identity;
  MTXMakeIdentity(identity);
  // Position matrix 0 goes back to identity, so later drawing does not inherit this box's place.
  GXUploadPosMatrix(identity, 0);
}
