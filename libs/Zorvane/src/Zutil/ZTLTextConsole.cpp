// Text consoles, the console manager and the report print. Game thread (or the crash screen's
// thread with interrupts blocked): nothing here is locked.
#include "Zutil/ZTLTextConsole.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Zutil/ZTLFontBase.h"
#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLReport.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Keeps text in fixed rings of line slots and paints them through a font or straight into the
// frame buffer. write fills the slot at the write line and newLine moves on, dragging the oldest
// and view lines along when needed; draw walks down from the view line. The manager links the
// consoles, tracks the active and the direct one, and holds the targets of the report and warning
// prints. create registers a console only if the manager exists by then.
ZTLConsole2D sDrawing{};
ZTLRetraceCountFn sRetraceCount = nullptr;

ZTLTextConsole* consoleOf(ZGTLink* link) { return static_cast<ZTLConsoleLink*>(link)->mConsole; }

}  // namespace

ZTLConsole2D& ZTLConsoleDrawing() { return sDrawing; }
void ZTLSetRetraceCount(ZTLRetraceCountFn count) { sRetraceCount = count; }

ZTLConsoleManager* ZTLConsoleManager::sInstance = nullptr;
ZTLTextConsole* ZTLConsoleManager::sReport = nullptr;
ZTLTextConsole* ZTLConsoleManager::sWarn = nullptr;

std::uint32_t ZTLTextConsole::linesFor(std::uint32_t blockSize, std::uint32_t columns) {
  if (blockSize < sizeof(ZTLTextConsole)) return 0;
  // Each slot takes an in-use byte, the columns and a terminator: with 80 columns, 4100 bytes
  // behind the console give 4100 / 82 = 50 lines.
  return (blockSize - static_cast<std::uint32_t>(sizeof(ZTLTextConsole))) / (columns + 2);
}

ZTLTextConsole* ZTLTextConsole::create(std::uint32_t columns, void* block, std::uint32_t blockSize) {
  const std::uint32_t lines = linesFor(blockSize, columns);
  if (block == nullptr || lines == 0) return nullptr;
  // The console and its text both live in the caller's block, which must outlast the console.
  auto* console = new (block) ZTLTextConsole(columns, lines, false);
  console->mText = static_cast<char*>(block) + sizeof(ZTLTextConsole);
  console->clear();
  if (ZTLConsoleManager* manager = ZTLConsoleManager::instance()) manager->append(console);
  return console;
}

ZTLTextConsole::ZTLTextConsole(std::uint32_t columns, std::uint32_t lines, bool)
    : mColumns(columns), mLines(lines), mVisibleLines(lines < 20 ? lines : 20) {
  mLink.mConsole = this;
}

ZTLTextConsole::~ZTLTextConsole() {
  // Takes the console out of the list and of the active, direct, report and warning roles, so none
  // of them points at a destroyed console.
  if (ZTLConsoleManager* manager = ZTLConsoleManager::instance()) manager->remove(this);
}

void ZTLTextConsole::clear() {
  mViewLine = mOldestLine = mWriteLine = mWriteColumn = 0;
  if (mText == nullptr) return;
  for (std::uint32_t line = 0; line < mLines; ++line) slot(line)[0] = 0;
  slot(0)[0] = static_cast<char>(0xFF);
  slot(0)[1] = 0;
}

void ZTLTextConsole::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void ZTLTextConsole::vprint(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  write(text);
}

void ZTLTextConsole::newLine() {
  const std::int32_t old = mWriteLine;
  mWriteLine = static_cast<std::int32_t>(wrap(mWriteLine + 1));
  mWriteColumn = 0;
  slot(static_cast<std::uint32_t>(mWriteLine))[0] = static_cast<char>(0xFF);
  slot(static_cast<std::uint32_t>(mWriteLine))[1] = 0;
  // A view that showed the newest lines keeps following them.
  if (wrap(old - mViewLine) + 1 == mVisibleLines) mViewLine = static_cast<std::int32_t>(wrap(mViewLine + 1));
  if (mWriteLine == mOldestLine) mOldestLine = static_cast<std::int32_t>(wrap(mOldestLine + 1));
  // A view scrolled back to the overwritten slot is pushed on, or it would show the newest line at
  // its top.
  if (mWriteLine == mViewLine) mViewLine = static_cast<std::int32_t>(wrap(mViewLine + 1));
}

void ZTLTextConsole::write(const char* text) {
  if ((mOutputMode & 1) == 0 || mText == nullptr || text == nullptr) return;
  for (const char* p = text; *p != 0; ++p) {
    if (mNoOverwrite && wrap(mWriteLine + 1) == static_cast<std::uint32_t>(mOldestLine)) break;
    char* line = slot(static_cast<std::uint32_t>(mWriteLine)) + 1;
    if (*p == '\n') {
      // The line ends where its text ends.
      line[mWriteColumn] = 0;
      // Posing as a full line sends the newline through the newLine call below. A text of exactly
      // mColumns characters has moved on already, so a newline after it leaves an empty line.
      mWriteColumn = static_cast<std::int32_t>(mColumns);
    } else if (*p == '\t') {
      // At least one space is written: from column 5 the tab ends at 8, from column 8 at 16, or at
      // the line's end if that comes first.
      do line[mWriteColumn++] = ' ';
      while (mWriteColumn % 8 != 0 && mWriteColumn < static_cast<std::int32_t>(mColumns));
    } else {
      line[mWriteColumn++] = *p;
    }
    if (mWriteColumn >= static_cast<std::int32_t>(mColumns)) {
      if (*p != '\n') line[mColumns] = 0;
      newLine();
    }
  }
  // Ends the unfinished line so that draw can show it before its newline arrives.
  slot(static_cast<std::uint32_t>(mWriteLine))[1 + mWriteColumn] = 0;
}

void ZTLTextConsole::scroll(std::int32_t n) {
  if (n < 0) {
    const auto above = static_cast<std::int32_t>(wrap(mViewLine - mOldestLine));
    if (n < -above) n = -above;
  } else if (n > 0) {
    if (usedLines() < mVisibleLines) return;
    // Lines left under the view: with the write line at 30, the view at 5 and 20 visible, 25 - 20
    // + 1 = 6, so the view goes at most to 11 and shows 11 to 30.
    const std::int32_t below = static_cast<std::int32_t>(wrap(mWriteLine - mViewLine)) -
                               static_cast<std::int32_t>(mVisibleLines) + 1;
    if (below <= 0) return;
    if (n > below) n = below;
  }
  mViewLine = static_cast<std::int32_t>(wrap(mViewLine + n));
}

void ZTLTextConsole::draw(int mode) {
  if (!mVisible || mVisibleLines == 0 || mText == nullptr) return;
  if (mode != kDrawDirect && mFont == nullptr) return;
  const float pitch = mFontHeight + 2.0f;
  if (mode == kDrawDirect) {
    ZTLFramePrint* print = ZTLFramePrint::instance();
    if (print == nullptr) return;
    print->eraseBox(mX - 3, mY - 2, static_cast<std::int32_t>(mColumns * 6 + 6),
                    static_cast<std::int32_t>(static_cast<float>(mVisibleLines) * pitch + 4.0f));
  } else {
    if (sDrawing.applyOrtho != nullptr) sDrawing.applyOrtho(0.0f, 0.0f, 640.0f, 480.0f);
    if (sDrawing.fillBox != nullptr)
      sDrawing.fillBox(static_cast<float>(mX - 2), static_cast<float>(mY) - pitch,
                       static_cast<float>(mColumns) * mFontWidth + 4.0f, static_cast<float>(mVisibleLines) * pitch,
                       mode == kDrawActive ? mActiveBackground : mInactiveBackground);
    mFont->setGX();
    GXColor colour{230, 230, 230, 255};
    if (mode == kDrawActive) {
      // Text is white while the newest line is in view, reddish at the oldest line and bluish in
      // between.
      if (wrap(mWriteLine - mViewLine) + 1 <= mVisibleLines) colour = {255, 255, 255, 255};
      else if (mViewLine == mOldestLine) colour = {255, 230, 230, 255};
      else colour = {230, 230, 255, 255};
    }
    mFont->setColour(colour);
  }
  std::uint32_t line = static_cast<std::uint32_t>(mViewLine);
  for (std::uint32_t i = 0; i < mVisibleLines; ++i) {
    // The view may start on the oldest line, so meeting it ends the loop only after the first
    // pass; without this a full ring would show its oldest lines below the newest.
    if (i > 0 && line == static_cast<std::uint32_t>(mOldestLine)) break;
    if (!lineInUse(line)) break;
    const char* text = lineText(line);
    const float y = static_cast<float>(mY) + static_cast<float>(i) * pitch;
    if (mode == kDrawDirect)
      ZTLFramePrint::instance()->printText(mX, static_cast<std::int32_t>(y), text);
    else
      mFont->drawString(static_cast<float>(mX), y, mFontWidth, mFontHeight, text,
                        static_cast<std::uint32_t>(std::strlen(text)), true);
    line = wrap(static_cast<std::int32_t>(line) + 1);
  }
}

ZTLConsoleManager* ZTLConsoleManager::create(ZCOHeap* heap) {
  void* memory = heap != nullptr ? ZCOHeap::alloc(sizeof(ZTLConsoleManager), 4, heap)
                                 : ::operator new(sizeof(ZTLConsoleManager), std::nothrow);
  if (memory == nullptr) return nullptr;
  sInstance = new (memory) ZTLConsoleManager();
  return sInstance;
}

void ZTLConsoleManager::append(ZTLTextConsole* console) {
  mConsoles.pushBack(&console->mLink);
  if (mActive == nullptr) mActive = console;
}

void ZTLConsoleManager::remove(ZTLTextConsole* console) {
  if (mActive == console && mConsoles.contains(&console->mLink)) {
    ZGTLink* next = console->mLink.mNext;
    // The successor becomes active; after the last console the choice wraps to the first, and a
    // lone console leaves none active.
    if (next == mConsoles.end()) next = mConsoles.begin();
    mActive = next == &console->mLink || next == mConsoles.end() ? nullptr : consoleOf(next);
  }
  if (sReport == console) sReport = nullptr;
  if (sWarn == console) sWarn = nullptr;
  if (mActive == console) mActive = nullptr;
  if (mDirect == console) mDirect = nullptr;
  mConsoles.remove(&console->mLink);
}

void ZTLConsoleManager::draw() {
  for (ZGTLink* link = mConsoles.begin(); link != mConsoles.end(); link = link->mNext)
    if (consoleOf(link) != mActive) consoleOf(link)->draw(ZTLTextConsole::kDrawInactive);
  if (mActive != nullptr) mActive->draw(ZTLTextConsole::kDrawActive);
}

void ZTLConsoleManager::drawDirect(bool waitForRetrace) {
  if (mDirect == nullptr) return;
  if (waitForRetrace && sRetraceCount != nullptr) {
    // The retrace count can stand still while interrupts are blocked, so they are let in for the
    // wait and their state is put back afterwards.
    const std::int32_t state = OSUnblockInterrupts();
    const std::uint32_t start = sRetraceCount();
    while (sRetraceCount() == start) {
    }
    OSSetInterruptState(state);
  }
  mDirect->draw(ZTLTextConsole::kDrawDirect);
}

void ZTLConsoleManager::setDirectConsole(ZTLTextConsole* console) {
  if (mDirect != nullptr) append(mDirect);
  mDirect = nullptr;
  // remove also clears the direct, report and warning roles of this console, so mDirect is set
  // only afterwards and the print roles have to be assigned again.
  if (console != nullptr) remove(console);
  mDirect = console;
}

int ZTLReportVPrintf(const char* format, va_list args) {
  char text[256];
  // A 300-character message is cut to 255 for the console, yet 300 is returned.
  const int length = std::vsnprintf(text, sizeof text, format, args);
  ZTLTextConsole* console = ZTLConsoleManager::reportConsole();
  if (console != nullptr && (console->mOutputMode & 3) != 0) console->write(text);
  return length;
}

int ZTLReportPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = ZTLReportVPrintf(format, args);
  va_end(args);
  return length;
}

int ZTLReportPrint(const char* text) { return ZTLReportPrintf("%s", text); }

int ZTLWarningPrintf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ZTLTextConsole* console = ZTLConsoleManager::warnConsole();
  // Without a warning console the text goes to the system report, whereas a report print without
  // its console is dropped.
  if (console == nullptr) OSPrintReport("%s", text);
  else if ((console->mOutputMode & 3) != 0) console->write(text);
  return length;
}
