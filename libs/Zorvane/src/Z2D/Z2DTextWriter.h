// The text writer: Shift-JIS text in a font through GX, with printf-style formatting into one
// shared buffer, spacing, tabs and control characters, in-string escapes for colour, position,
// spacing and size, wrapping at a width, alignment in a box, and measuring without drawing.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "nimbus/gx/objects.h"

class ZTLFontBase;

class Z2DTextWriter {
public:
  // The size fields' "not set".
  static constexpr std::int32_t kUnset = INT32_MIN;
  // Entries of a line table: one per line (at most 256) and the terminator.
  static constexpr std::uint32_t kLineTableSize = 257;
  static constexpr std::uint16_t kLineTableEnd = 0xFFFF;

  // Line spacing from the font, white glyphs.
  Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing);
  Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing, GXColor charColor,
                GXColor gradColor);
  // The same without binding the font's GX state, for a caller that calls applyFontSize before it
  // draws anything: that binding replaces the construction's whole, so the font's set-up is sent
  // once rather than twice.
  struct BindOnApply {};
  Z2DTextWriter(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing, GXColor charColor,
                GXColor gradColor, BindOnApply);
  virtual ~Z2DTextWriter() {}
  Z2DTextWriter(const Z2DTextWriter&) = delete;
  Z2DTextWriter& operator=(const Z2DTextWriter&) = delete;

  // Binds the font's GX state with the black and white colours, taking the font's size when no
  // default size is set. Call it after changing those.
  void applyFontSize();
  void resetFontSize();
  void reset();
  void locate(std::int32_t x, std::int32_t y);

  // Formats and prints at (x, y); returns the printed width. The cursor stays after the text.
  std::int32_t printAt(std::int32_t x, std::int32_t y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // The same with every colour's alpha scaled by alpha / 255.
  std::int32_t printAtAlpha(std::int32_t x, std::int32_t y, std::uint8_t alpha, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  std::int32_t vprint(std::uint8_t alpha, const char* format, va_list args);
  // The size the formatted text would take; the cursor and the state stay.
  void measure(float size[2], const char* format, ...) __attribute__((format(printf, 3, 4)));
  float measureWidth(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // What measuring a box's text gave, kept by its caller from one print to the next: the text and
  // every value the measure reads, the line widths and the lowest point. A print with the same
  // inputs takes them instead of measuring again. Texts with escapes are measured every time.
  class BoxLayout {
  public:
    BoxLayout() = default;
    ~BoxLayout();
    BoxLayout(const BoxLayout&) = delete;
    BoxLayout& operator=(const BoxLayout&) = delete;
    // The next print measures.
    void forget() { mValid = false; }

  private:
    friend class Z2DTextWriter;
    struct Inputs {
      const ZTLFontBase* font;
      std::uint32_t length;
      std::int32_t width;
      std::uint32_t cursorX, cursorY, charAdvance;  // float bits
      std::int32_t charSpacing, lineSpacing, fontSizeX, fontSizeY, tabWidth;
      std::int32_t fontWidth, fontHeight, fontLeading, fontDescent;
      bool fixedWidth;
      std::int32_t fixedWidthValue;
      bool operator==(const Inputs&) const = default;
    };
    bool mValid = false;
    Inputs mInputs = {};
    char* mText = nullptr;
    std::uint32_t mTextCapacity = 0;
    std::uint16_t* mLines = nullptr;  // up to and with the table's end
    std::uint32_t mLinesCapacity = 0;
    float mLowest = 0.0f;
    float mCharAdvance = 0.0f;  // the writer's after measuring
  };

  // Prints a string literally, wrapped at `width` and aligned in the box whose top-left corner is
  // the cursor (horizontal 0 centre, 1 right, 2 left; vertical 0 centre, 1 bottom, 2 top). With a
  // layout, a text measured with the same inputs before is not measured again.
  void printBox(const char* text, std::int32_t width, std::int32_t height, std::uint32_t hAlign,
                std::uint32_t vAlign, std::int32_t offsetX, std::int32_t offsetY, std::uint8_t alpha,
                BoxLayout* layout = nullptr);
  // The core: at most `length` bytes of zero-terminated text, wrapped at wrapWidth. A line table
  // (kLineTableSize entries) receives the line widths when measuring and shifts each line by its
  // entry when drawing. Returns the lowest point reached; `size` gets the bounding box's size.
  float render(const char* text, std::uint32_t length, std::int32_t wrapWidth, std::uint16_t* lineTable,
               float size[2], std::uint8_t alpha, bool draw);

  // A shared buffer of n bytes (at least 1) in place of the 1024 bytes made at first use.
  static void setBufferSize(std::uint32_t n);

  ZTLFontBase* mFont = nullptr;
  GXColor mCharColor;
  GXColor mGradColor;
  std::int32_t mCharSpacing = 0;
  std::int32_t mLineSpacing = 0;
  std::uint8_t mGradientEnabled = 1;
  std::int32_t mOriginX = 0;
  std::int32_t mOriginY = 0;
  float mCursorX = 0.0f;
  float mCursorY = 0.0f;
  float mCharAdvance = 0.0f;
  std::int32_t mTabWidth = 0;
  std::int32_t mFontSizeX = 0;
  std::int32_t mFontSizeY = 0;
  GXColor mBlackColor = {0, 0, 0, 0};
  GXColor mWhiteColor = {255, 255, 255, 255};
  GXColor mDefaultCharColor;
  GXColor mDefaultGradColor;
  std::int32_t mDefaultCharSpacing = 0;
  std::int32_t mDefaultLineSpacing = 0;
  std::int32_t mDefaultTabWidth = 0;
  std::int32_t mDefaultFontSizeX = kUnset;
  std::int32_t mDefaultFontSizeY = kUnset;
  std::uint8_t mDefaultGradientEnabled = 1;

private:
  struct Escape;
  void init(ZTLFontBase* font, std::int32_t charSpacing, std::int32_t lineSpacing, GXColor charColor,
            GXColor gradColor, bool bind);
  // A font that can place glyphs: a width and a height above 0.
  bool usable() const;
  void setFontColors(std::uint8_t alpha);
  // Formats into the shared buffer (held locked by the caller); the text's length, or -1.
  static std::int32_t format(const char* format, va_list args);
  // The escape code after an ESC at text[*at] (0 when it is none); applies it and moves *at past it.
  std::uint32_t parseEscape(const char* text, std::uint32_t length, std::uint32_t* at, std::uint8_t alpha);
  void doCtrlCode(std::int32_t code);
  BoxLayout::Inputs boxInputs(std::uint32_t length, std::int32_t width) const;
  // Measures the box's text (at `length` bytes, wrapped at `width`) into the line table; the
  // lowest point. Takes or keeps `layout` when one is given.
  float measureBox(const char* text, std::uint32_t length, std::int32_t width, std::uint16_t* lineTable,
                   std::uint8_t alpha, BoxLayout* layout);
};
