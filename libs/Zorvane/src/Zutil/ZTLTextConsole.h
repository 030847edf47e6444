// Text consoles (the last lines of text in a ring of line slots) and the console manager that
// holds them, the active one and the one drawn straight into the frame buffer.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Zcontainer/ZGTLinkList.h"
#include "Zcore/ZCOHeap.h"
#include "nimbus/gx/objects.h"

class ZTLFontBase;
class ZTLTextConsole;

// A console's link in the manager's list, with the way back to its console.
struct ZTLConsoleLink : ZGTLink {
  ZTLTextConsole* mConsole = nullptr;
};

// The 2D library's calls the consoles draw with (orthographic context over a rectangle, filled
// box); empty entries draw nothing. The 2D library installs them.
struct ZTLConsole2D {
  void (*applyOrtho)(float left, float top, float width, float height);
  void (*fillBox)(float x, float y, float width, float height, GXColor colour);
};
ZTLConsole2D& ZTLConsoleDrawing();

class ZTLTextConsole : public ZCODisposable {
public:
  enum { kDrawActive = 0, kDrawInactive = 1, kDrawDirect = 2 };

  // Builds the console at the start of `block`; its lines fill the rest. Null when the block
  // holds no line. The console manager must exist.
  static ZTLTextConsole* create(std::uint32_t columns, void* block, std::uint32_t blockSize);
  // Lines that a block of that size holds behind the console.
  static std::uint32_t linesFor(std::uint32_t blockSize, std::uint32_t columns);
  // Without a buffer: the owner supplies mText (lines x (columns + 2) bytes).
  ZTLTextConsole(std::uint32_t columns, std::uint32_t lines, bool);
  ~ZTLTextConsole() override;

  void clear();
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, va_list args);
  // Stored only while output mode bit 0 is set.
  void write(const char* text);
  void scroll(std::int32_t lines);
  std::uint32_t usedLines() const { return wrap(mWriteLine - mOldestLine); }
  std::uint32_t viewOffset() const { return wrap(mViewLine - mOldestLine); }
  void draw(int mode);
  // The text of a line slot (0 to lines - 1), and whether it is in use.
  const char* lineText(std::uint32_t line) const { return slot(line) + 1; }
  bool lineInUse(std::uint32_t line) const { return static_cast<std::uint8_t>(slot(line)[0]) == 0xFF; }

  ZTLConsoleLink mLink;
  std::uint32_t mColumns;
  std::uint32_t mLines;
  char* mText = nullptr;
  std::int32_t mViewLine = 0;
  std::int32_t mOldestLine = 0;
  std::int32_t mWriteLine = 0;
  std::int32_t mWriteColumn = 0;
  std::int32_t mX = 30;
  std::int32_t mY = 50;
  std::uint32_t mVisibleLines;
  ZTLFontBase* mFont = nullptr;
  float mFontWidth = 0.0f;
  float mFontHeight = 0.0f;
  std::uint32_t mOutputMode = 1;  // bit 0: text is stored
  GXColor mInactiveBackground = {0, 0, 0, 100};
  GXColor mActiveBackground = {0, 0, 0, 230};
  bool mVisible = true;
  bool mNoOverwrite = false;

private:
  char* slot(std::uint32_t line) const { return mText + line * (mColumns + 2); }
  std::uint32_t wrap(std::int32_t line) const {
    const auto n = static_cast<std::int32_t>(mLines);
    return static_cast<std::uint32_t>(((line % n) + n) % n);
  }
  void newLine();
};

class ZTLConsoleManager {
public:
  // On `heap`, else the current heap; becomes the singleton (a second call replaces it).
  static ZTLConsoleManager* create(ZCOHeap* heap);
  static ZTLConsoleManager* instance() { return sInstance; }

  void append(ZTLTextConsole* console);
  void remove(ZTLTextConsole* console);
  void draw();
  void drawDirect(bool waitForRetrace);
  void setDirectConsole(ZTLTextConsole* console);
  ZTLTextConsole* activeConsole() const { return mActive; }
  ZTLTextConsole* directConsole() const { return mDirect; }
  std::uint32_t count() const { return mConsoles.size(); }

  static ZTLTextConsole* reportConsole() { return sReport; }
  static void setReportConsole(ZTLTextConsole* console) { sReport = console; }
  static ZTLTextConsole* warnConsole() { return sWarn; }
  static void setWarnConsole(ZTLTextConsole* console) { sWarn = console; }

  ZGTLinkList mConsoles;
  ZTLTextConsole* mActive = nullptr;
  ZTLTextConsole* mDirect = nullptr;

private:
  static ZTLConsoleManager* sInstance;
  static ZTLTextConsole* sReport;
  static ZTLTextConsole* sWarn;
};

// How the direct console waits for a retrace; the PC layer installs the retrace count.
using ZTLRetraceCountFn = std::uint32_t (*)();
void ZTLSetRetraceCount(ZTLRetraceCountFn count);
