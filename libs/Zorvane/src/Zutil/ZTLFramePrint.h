// Text straight into a frame buffer in the console's YUV format, with a built-in 5x7 font and
// without the graphics pipeline; the crash screen's output.
#pragma once

#include <cstdint>

class ZTLFramePrint {
public:
  // 16-bit pixels, stored big-endian as the video output reads them.
  static constexpr std::uint16_t kTextPixel = 0xEB80;
  static constexpr std::uint16_t kBackgroundPixel = 0x0080;
  static constexpr std::uint16_t kErasedPixel = 0x1080;
  // Glyph numbers with a meaning of their own.
  static constexpr int kTab = -1, kLineBreak = -2, kBlank = -3;

  // The process-wide frame print, made on first use.
  static ZTLFramePrint* create();
  static ZTLFramePrint* instance() { return sInstance; }

  void setFrameBuffer(void* buffer, std::uint16_t width, std::uint16_t height);
  void eraseBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // The 6 x 7 cell of a glyph (text and background pixels); parts outside the buffer are dropped.
  void drawGlyph(std::int32_t x, std::int32_t y, int glyph);
  void print(std::int32_t x, std::int32_t y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void printText(std::int32_t x, std::int32_t y, const char* text);

  // The glyph of a character code, or kTab, kLineBreak, kBlank.
  static int glyphOf(unsigned char code);
  // Whether pixel (column, row) of a glyph's 6 x 7 cell is set.
  static bool glyphPixel(int glyph, int column, int row);

  void* mFrameBuffer = nullptr;
  std::uint8_t* mWriter = nullptr;  // the same buffer, as the glyph writer addresses it
  std::uint16_t mWidth = 0;
  std::uint16_t mHeight = 0;
  std::uint16_t mStride = 0;  // width rounded up to 16 pixels
  std::uint32_t mSize = 0;    // height x stride x 2 bytes

private:
  void put(std::int32_t x, std::int32_t y, std::uint16_t pixel);

  static ZTLFramePrint* sInstance;
};
