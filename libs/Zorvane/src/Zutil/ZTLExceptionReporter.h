// The engine's crash screen: a thread that waits for a processor exception and writes a report
// (context, registers, a stack trace with map-file symbols) into the direct console. On the PC no
// exception reaches it (the OS stores no error handler), so the thread waits for the life of the
// process; the report itself works on any context it is given.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOThread.h"
#include "Zutil/ZTLMapFile.h"

class ZTLControllerPad;
class ZTLFramePrint;
class ZTLTextConsole;

using ZTLExceptionCallback = void (*)(std::uint16_t kind, void* context, std::uint32_t dsisr, std::uint32_t dar);

// The report: what the crash screen writes for one exception, and its settings.
class ZTLExceptionReport {
public:
  // Section mask bits.
  enum : std::uint32_t { kGpr = 0x01, kGprMap = 0x02, kFpr = 0x04, kTrace = 0x08 };
  // Byte size of the saved processor context the report reads (GPRs, FPRs, SRR0 and SRR1).
  static constexpr std::uint32_t kContextSize = 0x1A0;

  explicit ZTLExceptionReport(ZTLFramePrint* print) : mFramePrint(print) {}
  virtual ~ZTLExceptionReport() {}

  static ZTLExceptionCallback setPreCallback(ZTLExceptionCallback callback);
  static ZTLExceptionCallback setPostCallback(ZTLExceptionCallback callback);
  static ZTLExceptionCallback preCallback();
  // Lists a map file once (compared by text).
  static void appendMapFile(const char* path);
  static std::uint32_t mapFileCount();
  // Forgets every listed map file (the game lists them for the life of the process; tests start
  // from none).
  static void forgetMapFiles();
  // The report console: 50 columns over the buffer, the direct console; false when the buffer
  // holds no line of 50 columns.
  static bool createConsole(void* buffer, std::uint32_t size);
  static ZTLTextConsole* console();
  // Busy-waits n ms on the OS time base.
  static void waitMilliseconds(std::int32_t n);
  // The machine state and floating-point status the handler read for the report.
  static void noteMachineState(std::uint32_t msr, std::uint32_t fpscr);

  // The map line holding an address: its start, size and name text, printed when asked. Section
  // -1 searches every section. False when the file cannot be opened or no line holds it.
  bool lookupMapFile(const char* path, std::uint32_t address, std::int32_t section, std::uint32_t* start,
                     std::uint32_t* size, char* text, std::uint32_t textSize, bool print, bool newlineFirst);
  bool lookupMapLines(ZTLLineSource& lines, std::uint32_t address, std::int32_t section, std::uint32_t* start,
                      std::uint32_t* size, char* text, std::uint32_t textSize, bool print, bool newlineFirst);
  // The symbol of a main-memory address from the first map file (no code modules are loaded on
  // the PC); printed.
  bool lookupAddress(std::uint32_t address, bool newlineFirst);

  // Steps 1 to 9 of a report (kContextSize bytes of context) into the report console; nothing
  // without a frame buffer or console.
  void writeReport(std::uint16_t kind, const void* context, std::uint32_t dsisr, std::uint32_t dar);
  void printContext(std::uint16_t kind, const void* context, std::uint32_t dsisr, std::uint32_t dar);
  // 1 GPR, 2 FPR, 3 TRACE, 4 GPRMAP.
  void printSection(int section, const void* context);
  bool readPads(std::uint32_t* pressed, std::uint32_t* held);
  bool isPadConfigured() const { return mAllPads || mPadSource != nullptr || mPadPort >= 0; }

  ZTLFramePrint* mFramePrint;
  void* mFrameMemory = nullptr;
  bool mAllPads = false;  // the pad source is every port
  ZTLControllerPad* mPadSource = nullptr;
  std::int32_t mPadPort = -1;
  std::int32_t mSectionWait = 10;
  std::int32_t mLineWait = 10;
  std::uint32_t mTraceLimit = 0xFFFFFFFF;
  std::uint32_t mRepeat = 0;
  std::uint32_t mSectionMask = 0xFF;

protected:
  void draw();
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void interactiveLoop();
  void automaticLoop();
};

class ZTLExceptionReporter : public ZCOThread, public ZTLExceptionReport {
public:
  // The singleton, made on the system heap and started on first use.
  static ZTLExceptionReporter* create(ZTLFramePrint* print);
  static ZTLExceptionReporter* instance() { return sInstance; }

  void* run() override;

private:
  explicit ZTLExceptionReporter(ZTLFramePrint* print);
  void setupFrameBuffer();

  static ZTLExceptionReporter* sInstance;
};
