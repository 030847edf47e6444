// The crash screen: the exception handler, the reporter thread, the report and the map-file
// lookup.
#include "Zutil/ZTLExceptionReporter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Zutil/ZTLControllerPad.h"
#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLMapFile.h"
#include "Zutil/ZTLTextConsole.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_time.h"

namespace {

// Ticks of the 40.5 MHz clock behind OSTimeNow: 20 ms is 810,000 ticks. The 64-bit type matters,
// because a 32-bit signed product would overflow from 53,025 ms on.
constexpr std::int64_t kTicksPerMs = 40500;
constexpr std::uint32_t kMainMemoryFirst = 0x80000000u, kMainMemoryLast = 0x82FFFFFFu;

// Indexed by the exception kind, so the order is fixed: 2 is DSI, 15 is PROTECTION. printContext
// masks the kind with 15, which relies on exactly 16 entries.
const char* const kKindNames[16] = {
    "SYSTEM RESET", "MACHINE CHECK", "DSI",   "ISI",         "EXTERNAL INTERRUPT", "ALIGNMENT",
    "PROGRAM",      "FLOATING POINT", "DECREMENTER", "SYSTEM CALL", "TRACE", "PERFORMACE MONITOR",
    "BREAK POINT",  "SYSTEM INTERRUPT", "THERMAL INTERRUPT", "PROTECTION",
};

// What the handler passes to the reporter thread. The pre-report callback is captured when the
// exception happens; the post callback is read later, while the report is being written.
struct ExceptionRecord {
  ZTLExceptionCallback preReport;
  std::uint16_t kind;
  void* context;
  std::uint32_t dsisr;
  std::uint32_t dar;
};

// One registered map file. The node owns its path, and the embedded link carries the node's
// address so that objectAs can get back from link to node.
struct MapFileNode {
  char* path;
  ZSPPtrLink link{this};
};

ZTLExceptionCallback sPreCallback = nullptr;
ZTLExceptionCallback sPostCallback = nullptr;
ZTLTextConsole* sConsole = nullptr;
std::uint32_t sMachineState = 0;
std::uint32_t sFpscr = 0;
OSMessageRing sQueue;
OSMessage sQueueSlot[1];
// Static because the queue carries only its address: the reporter thread reads it after the
// handler has posted the message.
ExceptionRecord sRecord;

// Built on first use and never deleted, so map files can be registered during static
// initialisation and no destructor runs at exit.
ZSPPtrList& mapFiles() {
  static ZSPPtrList* list = new ZSPPtrList();
  return *list;
}

// The context is read as an array of 32-bit words in host byte order. Indices past 31 reach beyond
// the general registers: printContext uses 102 and 103 (bytes 0x198 and 0x19C) for SRR0 and SRR1.
std::uint32_t gpr(const void* context, int index) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(context) + 4 * index, 4);
  return v;
}
// The doubles start at byte 0x90, after the 32 general registers and four more words; F10, for
// example, is at 0xE0.
double fpr(const void* context, int index) {
  double v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(context) + 0x90 + 8 * index, 8);
  return v;
}

// A big-endian word of console main memory; false outside it.
bool readConsoleWord(std::uint32_t address, std::uint32_t* value) {
  // The lower bound is tested first so that the unsigned subtraction can't wrap. Subtracting 4
  // from the size lets the last whole word through but nothing that would run past the end.
  if (address < kOSMemoryBase || address - kOSMemoryBase > kOSMemorySize - 4 || (address & 3) != 0) return false;
  // Console addresses are offsets from kOSMemoryBase into the host block at OSMemoryBase(). The
  // base is widened to uintptr_t before the addition, so the sum is a full host address.
  const auto* p = reinterpret_cast<const std::uint8_t*>(std::uintptr_t{OSMemoryBase()} + (address - kOSMemoryBase));
  *value = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  return true;
}

}  // namespace

ZTLExceptionCallback ZTLExceptionReport::setPreCallback(ZTLExceptionCallback callback) {
  const ZTLExceptionCallback previous = sPreCallback;
  sPreCallback = callback;
  return previous;
}

ZTLExceptionCallback ZTLExceptionReport::setPostCallback(ZTLExceptionCallback callback) {
  const ZTLExceptionCallback previous = sPostCallback;
  sPostCallback = callback;
  return previous;
}

ZTLExceptionCallback ZTLExceptionReport::preCallback() { return sPreCallback; }

// Copies the path, so the caller may free its own. A path with exactly the same text is kept once,
// and a failed allocation leaves the list as it was. Order matters: lookupAddress consults just
// the first entry.
void ZTLExceptionReport::appendMapFile(const char* path) {
  if (path == nullptr) return;
  for (ZSPPtrLink* link = mapFiles().first(); link != nullptr; link = link->next())
    if (std::strcmp(link->objectAs<MapFileNode>()->path, path) == 0) return;
  auto* node = new (std::nothrow) MapFileNode();
  if (node == nullptr) return;
  node->path = new (std::nothrow) char[std::strlen(path) + 1];
  if (node->path == nullptr) {
    delete node;
    return;
  }
  std::strcpy(node->path, path);
  mapFiles().append(&node->link);
}

std::uint32_t ZTLExceptionReport::mapFileCount() { return mapFiles().count(); }

void ZTLExceptionReport::forgetMapFiles() {
  // The link lives inside the node, so it has to leave the list before the node is deleted. The
  // loop then asks for the new first link instead of following a freed one.
  while (ZSPPtrLink* link = mapFiles().first()) {
    auto* node = link->objectAs<MapFileNode>();
    mapFiles().remove(link);
    delete[] node->path;
    delete node;
  }
}

// Builds the console in the caller's buffer, which must outlive the report. A buffer too small for
// one line of 50 columns is refused, and any earlier console stays in use.
bool ZTLExceptionReport::createConsole(void* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0 || ZTLTextConsole::linesFor(size, 50) == 0) return false;
  ZTLTextConsole* console = ZTLTextConsole::create(50, buffer, size);
  if (console == nullptr) return false;
  if (ZTLConsoleManager* manager = ZTLConsoleManager::instance()) manager->setDirectConsole(console);
  console->mX = 15;
  console->mY = 26;
  console->mFontWidth = 10.0f;
  console->mFontHeight = 6.0f;
  // Shows at most 23 lines: a buffer of 100 lines shows 23 and scrolls through the rest, while one
  // of 10 lines shows all 10.
  console->mVisibleLines = console->mLines < 23 ? console->mLines : 23;
  console->mVisible = true;
  console->mOutputMode = 3;
  // Set last, so print and writeReport see a console only once it is fully configured.
  sConsole = console;
  return true;
}

ZTLTextConsole* ZTLExceptionReport::console() { return sConsole; }

void ZTLExceptionReport::noteMachineState(std::uint32_t msr, std::uint32_t fpscr) {
  sMachineState = msr;
  sFpscr = fpscr;
}

// Polls the clock instead of sleeping, because the report is written with interrupts blocked. Zero
// and negative times return at once.
void ZTLExceptionReport::waitMilliseconds(std::int32_t n) {
  if (n <= 0) return;
  const std::int64_t end = OSTimeNow() + n * kTicksPerMs;
  while (OSTimeNow() < end) {
  }
}

void ZTLExceptionReport::print(const char* format, ...) {
  if (sConsole == nullptr) return;
  va_list args;
  va_start(args, format);
  sConsole->vprint(format, args);
  va_end(args);
}

void ZTLExceptionReport::draw() {
  if (ZTLConsoleManager* manager = ZTLConsoleManager::instance()) manager->drawDirect(false);
}

// Finds the symbol covering the address. Each output pointer may be null, and all outputs are left
// untouched when nothing is found. With printing on, newlineFirst ends the line the caller has
// begun, whether or not the lookup succeeds.
bool ZTLExceptionReport::lookupMapLines(ZTLLineSource& lines, std::uint32_t address, std::int32_t section,
                                        std::uint32_t* start, std::uint32_t* size, char* text,
                                        std::uint32_t textSize, bool printing, bool newlineFirst) {
  ZTLMapSymbol symbol;
  if (!ZTLFindMapSymbol(lines, address, section, &symbol)) {
    if (printing && newlineFirst) print("\n");
    return false;
  }
  if (start != nullptr) *start = symbol.start;
  if (size != nullptr) *size = symbol.size;
  if (text != nullptr && textSize != 0) {
    std::strncpy(text, symbol.name, textSize - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand:
    // a 256-byte buffer holds up to 255 characters of the name.
    text[textSize - 1] = 0;
  }
  if (printing) {
    if (newlineFirst) print("\n");
    print("  [%08X]: .%s [%08X: %XH]\n  %s\n", address, symbol.section, symbol.start, symbol.size, symbol.name);
  }
  return true;
}

bool ZTLExceptionReport::lookupMapFile(const char* path, std::uint32_t address, std::int32_t section,
                                       std::uint32_t* start, std::uint32_t* size, char* text, std::uint32_t textSize,
                                       bool printing, bool newlineFirst) {
  // The file is opened afresh for every lookup, so a trace of 16 frames can open it 16 times. If
  // it can't be opened nothing is printed, not even the leading newline.
  ZTLMapFileReader reader;
  if (!reader.open(path)) return false;
  return lookupMapLines(reader, address, section, start, size, text, textSize, printing, newlineFirst);
}

bool ZTLExceptionReport::lookupAddress(std::uint32_t address, bool newlineFirst) {
  if (address < kMainMemoryFirst || address > kMainMemoryLast) return false;
  // No code module is ever loaded on the PC: the first map file covers every address.
  ZSPPtrLink* first = mapFiles().first();
  if (first == nullptr) return false;
  std::uint32_t start, size;
  char text[256];
  return lookupMapFile(first->objectAs<MapFileNode>()->path, address, -1, &start, &size, text, sizeof text, true,
                       newlineFirst);
}

void ZTLExceptionReport::printContext(std::uint16_t kind, const void* context, std::uint32_t dsisr,
                                      std::uint32_t dar) {
  print("CONTEXT:%08XH  (%s EXCEPTION)\n",
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(context)), kKindNames[kind & 15]);
  print("SRR0:   %08XH   SRR1:%08XH\n", gpr(context, 102), gpr(context, 103));
  print("DSISR:  %08XH   DAR: %08XH\n", dsisr, dar);
}

void ZTLExceptionReport::printSection(int section, const void* context) {
  switch (section) {
    case 1:
      print("-------------------------------- GPR\n");
      // Three columns of eleven registers, read downwards: the last full row is R09, R20, R31. R10
      // and R21 are left over and get the short row after the loop.
      for (int i = 0; i < 10; ++i)
        print("R%02d:%08XH  R%02d:%08XH  R%02d:%08XH\n", i, gpr(context, i), i + 11, gpr(context, i + 11), i + 22,
              gpr(context, i + 22));
      print("R%02d:%08XH  R%02d:%08XH\n", 10, gpr(context, 10), 21, gpr(context, 21));
      break;
    case 2: {
      print("-------------------------------- FPR\n");
      auto one = [&](int r) {
        // Narrowing to float keeps the exponent at two digits, so a number such as +1.000E+00
        // takes ten characters, the width the special texts are padded to. Doubles too small for a
        // float print as 0.0.
        const auto value = static_cast<float>(fpr(context, r));
        if (std::isnan(value)) print("F%02d: Nan      ", r);
        else if (std::isinf(value)) print("F%02d:-Inf     ", r);
        else if (value == 0.0f) print("F%02d: 0.0      ", r);
        else print("F%02d:%+.3E", r, static_cast<double>(value));
      };
      for (int i = 0; i < 10; ++i) {
        one(i);
        print(" ");
        one(i + 11);
        print(" ");
        one(i + 22);
        print("\n");
      }
      one(10);
      print(" ");
      one(21);
      print("\n");
      print(" MSR:%08XH\t FPSCR:%08XH\n", sMachineState, sFpscr);
      break;
    }
    case 3: {
      print("-------------------------------- TRACE\n");
      print("Address:   BackChain   LR save\n");
      // R1 is the stack pointer. Each frame starts with the address of the caller's frame,
      // followed by the saved return address, so the loop climbs from the innermost frame
      // outwards.
      std::uint32_t frame = gpr(context, 1);
      // The chain may be corrupt or circular, so besides the end marks 0 and 0xFFFFFFFF there is a
      // hard stop at 16 frames. A smaller mTraceLimit stops earlier and says so.
      for (std::uint32_t lines = 0; frame != 0 && frame != 0xFFFFFFFF && lines < 16; ++lines) {
        if (lines >= mTraceLimit) {
          print("Suppress trace.\n");
          break;
        }
        std::uint32_t backChain, returnAddress;
        // A frame outside main memory ends the trace rather than reading elsewhere.
        if (!readConsoleWord(frame, &backChain) || !readConsoleWord(frame + 4, &returnAddress)) break;
        print("%08X:  %08X    %08X\n", frame, backChain, returnAddress);
        lookupAddress(returnAddress, false);
        draw();
        waitMilliseconds(mLineWait);
        frame = backChain;
      }
      break;
    }
    case 4: {
      print("-------------------------------- GPRMAP\n");
      bool any = false;
      for (int r = 0; r < 31; ++r) {
        const std::uint32_t value = gpr(context, r);
        // Only values that fall in main memory can be addresses worth looking up; small integers
        // and the like are skipped.
        if (value < kMainMemoryFirst || value > kMainMemoryLast) continue;
        any = true;
        print("R%02d: %08XH", r, value);
        if (!lookupAddress(value, true)) print("  no information\n");
        draw();
        waitMilliseconds(mLineWait);
      }
      if (!any) print("  no register which seem to address.\n");
      break;
    }
    default: break;
  }
}

// Writes the report once if a pad is configured or mRepeat is 0, and otherwise repeats it without
// returning. Does nothing without a frame buffer and a console.
void ZTLExceptionReport::writeReport(std::uint16_t kind, const void* context, std::uint32_t dsisr,
                                     std::uint32_t dar) {
  if (mFramePrint == nullptr || mFramePrint->mFrameBuffer == nullptr || sConsole == nullptr) return;
  print("******** EXCEPTION OCCURRED! ********\nFrameMemory:%XH\n",
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(mFrameMemory)));
  bool postCalled = false;
  for (;;) {
    printContext(kind, context, dsisr, dar);
    draw();
    waitMilliseconds(mSectionWait);
    const struct {
      std::uint32_t bit;
      int section;
    } sections[] = {{kGpr, 1}, {kGprMap, 4}, {kFpr, 2}, {kTrace, 3}};
    // The table sets the printing order, with the register map straight after the registers,
    // whatever the values of the mask bits.
    for (const auto& s : sections) {
      if ((mSectionMask & s.bit) == 0) continue;
      printSection(s.section, context);
      draw();
      waitMilliseconds(s.section == 3 ? mLineWait : mSectionWait);
    }
    print("--------------------------------\n");
    draw();
    // The callback runs after the first pass alone, even when the report repeats. Interrupts are
    // opened for it and then put back to their previous state, since run() calls this method with
    // them blocked.
    if (!postCalled && sPostCallback != nullptr) {
      postCalled = true;
      const int state = OSUnblockInterrupts();
      sPostCallback(kind, const_cast<void*>(context), dsisr, dar);
      OSSetInterruptState(state);
    }
    if (isPadConfigured() || mRepeat == 0) return;
    // Keeps just bit 0 of the output mode for the repeats: the 3 set by createConsole becomes 1.
    sConsole->mOutputMode &= 1;
  }
}

// Waits 50 ms, then merges the chosen ports with OR, or takes the source pad when no port is
// chosen. readAll must come first, because it computes the edges. With no input configured it
// returns false and leaves both outputs alone.
bool ZTLExceptionReport::readPads(std::uint32_t* pressed, std::uint32_t* held) {
  const std::int64_t end = OSTimeNow() + 50 * kTicksPerMs;
  while (OSTimeNow() < end) {
  }
  std::uint32_t p = 0, h = 0;
  if (mAllPads || mPadPort >= 0) {
    ZTLControllerPad::readAll();
    for (std::int32_t port = 0; port < 4; ++port) {
      if (!mAllPads && port != mPadPort) continue;
      p |= ZTLControllerPad::portButtons(port).pressed;
      h |= ZTLControllerPad::portButtons(port).held;
    }
  } else if (mPadSource != nullptr) {
    ZTLControllerPad::readAll();
    p = mPadSource->mButtons.pressed;
    h = mPadSource->mButtons.held;
  } else {
    return false;
  }
  *pressed = p;
  *held = h;
  return true;
}

void ZTLExceptionReport::interactiveLoop() {
  std::uint32_t up = 0, down = 0;
  // The step grows while a direction is held: three passes of 1 line, two of 2, two of 4, then 8
  // each. The first eight passes together move 23 lines. Reversing or letting go starts again at
  // 1.
  auto stepFor = [](std::uint32_t count) { return count < 3 ? 1 : count < 5 ? 2 : count < 7 ? 4 : 8; };
  for (;;) {
    std::uint32_t pressed = 0, held = 0;
    readPads(&pressed, &held);
    std::int32_t scroll = 0;
    // The two jumps use the press edge, so holding the button doesn't repeat them, and they move
    // by the console's full line count. The single steps below use the held bits.
    if (pressed & 0x0200) scroll = -static_cast<std::int32_t>(sConsole->mLines);
    else if (pressed & 0x0100) scroll = static_cast<std::int32_t>(sConsole->mLines);
    else if (held & 0x0004) {
      scroll = stepFor(down++);
      up = 0;
    } else if (held & 0x0008) {
      scroll = -stepFor(up++);
      down = 0;
    } else {
      up = down = 0;
    }
    if (scroll != 0) {
      sConsole->scroll(scroll);
      const int state = OSUnblockInterrupts();
      ZTLConsoleManager::instance()->drawDirect(true);
      OSSetInterruptState(state);
    }
    waitMilliseconds(30);
  }
}

void ZTLExceptionReport::automaticLoop() {
  for (;;) {
    sConsole->scroll(-static_cast<std::int32_t>(sConsole->mLines));
    draw();
    waitMilliseconds(2000);
    bool atEnd = false;
    while (!atEnd) {
      for (std::uint32_t i = 0; i < sConsole->mVisibleLines; ++i) {
        sConsole->scroll(1);
        draw();
        // True once the lines from the view's top to the end fit in the window. With 100 used
        // lines and 23 visible, the scroll pauses at offsets 23, 46 and 69 and ends at 77.
        atEnd = sConsole->usedLines() - sConsole->viewOffset() < sConsole->mVisibleLines + 1;
        if (atEnd) break;
        waitMilliseconds(20);
      }
      waitMilliseconds(3000);
    }
  }
}

ZTLExceptionReporter* ZTLExceptionReporter::sInstance = nullptr;

namespace {

// Runs in the context of the failed code, so it does little: it saves the state, posts the record
// and yields so that the reporter thread can do the printing.
void exceptionHandler(std::uint16_t kind, void* context, std::uint32_t dsisr, std::uint32_t dar) {
  ZTLExceptionReport::noteMachineState(PPCReadMachineState(), 0);
  OSShowContext(context);
  // Removes the handler for this kind, so a second exception of the same kind, perhaps raised by
  // the report itself, doesn't come back here.
  OSSetErrorHandlerStub(kind, nullptr);
  if (kind == 15)
    for (std::uint32_t channel = 0; channel < 4; ++channel) OSGuardMemoryRange(channel, nullptr, 0, 3);
  sRecord = {ZTLExceptionReport::preCallback(), kind, context, dsisr, dar};
  OSPostMessage(&sQueue, &sRecord, kOSMessageBlock);
  OSResumeScheduling();
  OSYieldCurrent();
}

}  // namespace

ZTLExceptionReporter::ZTLExceptionReporter(ZTLFramePrint* print)
    : ZCOThread(0x4000, 16, 0), ZTLExceptionReport(print) {}

// Creates the single reporter on the system heap; later calls return the same one and ignore their
// argument. Null if the allocation fails, with no handlers installed.
ZTLExceptionReporter* ZTLExceptionReporter::create(ZTLFramePrint* print) {
  if (sInstance != nullptr) return sInstance;
  sInstance = new (ZCOHeap::systemHeap(), 4) ZTLExceptionReporter(print);
  if (sInstance == nullptr) return nullptr;
  // By kKindNames these are DSI, ISI, PROGRAM, ALIGNMENT and PROTECTION.
  for (std::int32_t kind : {2, 3, 6, 5, 15}) OSSetErrorHandlerStub(kind, exceptionHandler);
  // Callbacks set before the first create are dropped here, so they must be installed after it.
  sPreCallback = nullptr;
  sPostCallback = nullptr;
  OSUnsuspendThread(sInstance->osThread());
  return sInstance;
}

void ZTLExceptionReporter::setupFrameBuffer() {
  // The PC shows no external frame buffer: the report's frame buffer is a block at the end of the
  // arena, preceded by its 32-byte record, as the console's crash screen makes it.
  const std::uint32_t size = ((640 + 15) & ~15u) * 480 * 2;
  auto* end = reinterpret_cast<std::uint8_t*>(std::uintptr_t{OSArenaEnd()});
  // The 614,400 bytes (640 x 480 at 2 bytes a pixel) are placed below the arena's end and rounded
  // down to a 32-byte boundary, which leaves the record just in front of them aligned as well.
  auto* buffer = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(end - size) & ~std::uintptr_t{31});
  std::uint8_t* record = buffer - 32;
  std::memset(record, 0, 32);
  std::memcpy(record + 4, &size, 4);
  record[8] = record[10] = 1;
  const std::uint16_t width = mFramePrint->mWidth, height = mFramePrint->mHeight;
  mFramePrint->setFrameBuffer(record, width, height);
  mFrameMemory = record;
}

// Sleeps on the queue until the handler posts a record. Once a report has been shown, one of the
// two endless viewing loops takes over, so the thread doesn't return to the queue.
void* ZTLExceptionReporter::run() {
  OSSetupMessageRing(&sQueue, sQueueSlot, 1);
  for (;;) {
    OSMessage message = nullptr;
    OSTakeMessage(&sQueue, &message, kOSMessageBlock);
    const auto* record = static_cast<const ExceptionRecord*>(message);
    mFrameMemory = mFramePrint != nullptr ? mFramePrint->mFrameBuffer : nullptr;
    if (mFramePrint != nullptr && mFrameMemory == nullptr) setupFrameBuffer();
    // Called before the checks below, so the callback runs even when there is no screen or console
    // to report on. In that case the thread goes back to waiting.
    if (record->preReport != nullptr) record->preReport(record->kind, record->context, record->dsisr, record->dar);
    if (mFramePrint == nullptr || mFramePrint->mFrameBuffer == nullptr || sConsole == nullptr) continue;
    OSBlockInterrupts();
    writeReport(record->kind, record->context, record->dsisr, record->dar);
    OSUnblockInterrupts();
    // interactiveLoop doesn't return, so the automatic scrolling is reached just when no pad is
    // configured.
    if (isPadConfigured()) interactiveLoop();
    automaticLoop();
  }
}
