// The game's crash screen. On the PC no processor exception reaches the engine's reporter (the
// port's own crash handler writes the crash log instead), so all of this stays set up and idle.
#include "System/CrashScreen.h"

#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLExceptionReporter.h"
#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLTextConsole.h"
#include "port/build_info.h"
#include "port/settings.h"

std::uint32_t gCrashDetailsSequence[5];

namespace {

constexpr std::uint32_t kConsoleBytes = 0x1400;

std::uint32_t reporterPadRead() {
  std::uint32_t pressed = 0, held = 0;
  ZTLExceptionReporter* reporter = ZTLExceptionReporter::instance();
  if (reporter == nullptr || !reporter->readPads(&pressed, &held)) return 0;
  return pressed;
}

TCrashPadRead gPadRead = reporterPadRead;
TCrashWait gWait = ZTLExceptionReport::waitMilliseconds;

void crashDetailsCallback(std::uint16_t, void*, std::uint32_t, std::uint32_t) { waitForCrashDetailsSequence(); }

}  // namespace

void setCrashSequenceIo(TCrashPadRead read, TCrashWait wait) {
  gPadRead = read != nullptr ? read : reporterPadRead;
  gWait = wait != nullptr ? wait : ZTLExceptionReport::waitMilliseconds;
}

const char* crashMapFileName() {
  switch (port::build_region()) {
    case port::Region::Europe: return "/ruvioEU.MAP";
    case port::Region::US: return "/ruvioUS.MAP";
    case port::Region::Japan: return "/ruvio.MAP";
  }
  return "/ruvio.MAP";
}

std::int32_t waitForCrashDetailsSequence() {
  std::int32_t matched = 0;
  while (matched < 5) {
    gWait(100);
    const std::uint32_t buttons = gPadRead();
    if (buttons == 0) continue;
    matched = (buttons & 0xFFFF) == gCrashDetailsSequence[matched] ? matched + 1 : 0;
  }
  return matched;
}

void setupExceptionScreen() {
  for (int i = 0; i < 5; ++i) gCrashDetailsSequence[i] = port::settings_record.crash_details_sequence[i];
  ZTLFramePrint* print = ZTLFramePrint::create();
  ZTLConsoleManager::create(nullptr);
  ZTLExceptionReporter* reporter = ZTLExceptionReporter::create(print);
  ZTLExceptionReport::createConsole(new (32) std::uint8_t[kConsoleBytes], kConsoleBytes);
  // A disc without the map file is the normal case: the trace then shows addresses only.
  ZTLExceptionReport::appendMapFile(crashMapFileName());
  ZTLExceptionReport::setPreCallback(crashDetailsCallback);
  if (reporter == nullptr) return;
  reporter->mAllPads = true;
  reporter->mPadPort = -1;
  reporter->mSectionMask = ZTLExceptionReport::kTrace;
}
