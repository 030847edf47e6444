// Console memory map, boot block, arena, reports, fatal stop, reset and the system queries.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "nimbus/input/address.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_local.h"
#include "platform/crash_log.h"
#include "platform/exit_codes.h"
#include "platform/memory.h"
#include "platform/stack_print.h"

namespace {

// Written by OSSetupSystem during static initialisation; the arena is then only touched by the
// game's start-up on its main thread.
struct BootState {
  std::uint32_t arenaStart = 0;
  std::uint32_t arenaEnd = 0;
  std::uint32_t memoryBase = 0;
  std::int32_t soundMode = 1;
  std::int32_t pal60Setting = 0;
  std::int32_t palLanguageSetting = 0;
  bool pal60Read = false;
  // This initial value is never returned: the query replaces it before its first use, and the
  // setter marks its own value as read.
  std::int32_t pal60 = 1;
  bool progressiveRead = false;
  std::int32_t progressive = 0;
};
// All initialisers are constants, so the object is ready before any dynamic initialiser runs, and
// none resets it after gConsoleOsInit has filled it.
BootState gBoot;

// Copies the value in host byte order to an offset from the memory base, which must already be
// mapped.
template <typename T>
void Put(std::uint32_t offset, T value) {
  std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(kOSMemoryBase + offset)), &value,
              sizeof value);
}

void WriteBootBlock() {
  // Also the code used if the region matches none of the cases. Four bytes are copied below,
  // without the terminator.
  const char* code = "RQVE";
  switch (port::build_region()) {
    case port::Region::Europe: code = "RQVP"; break;
    case port::Region::Japan: code = "RQVJ"; break;
    case port::Region::US: code = "RQVE"; break;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(kOSMemoryBase));
  std::memcpy(base, code, 4);
  std::memcpy(base + 4, "5X", 2);
  Put<std::uint32_t>(0x20, 0x0D15EA5Eu);
  Put<std::uint32_t>(0x24, 1);
  Put<std::uint32_t>(0x28, 0x01800000u);
  Put<std::uint32_t>(0x2C, OSConsoleType());
  // This and the next word repeat the arena bounds that OSSetupSystem sets; the upper one is
  // kOSMemoryBase + kOSMemorySize. Change them together.
  Put<std::uint32_t>(0x30, 0x80004000u);
  Put<std::uint32_t>(0x34, 0x8B000000u);
  Put<std::uint32_t>(0xCC, 0);
  Put<std::uint32_t>(0xF0, 0x01800000u);
  Put<std::uint32_t>(0xF8, 162'000'000u);
  Put<std::uint32_t>(0xFC, 486'000'000u);
}

// Only main memory is essential. If mapping it together with the mirror fails, it is tried alone,
// and a second failure ends the process; a missing mirror or register window costs just a warning.
void MapConsoleMemory() {
  std::string error;
  if (!platform::map_shared_at(kOSMemorySize, {kOSMemoryBase, kOSMirrorBase}, error)) {
    std::string mainError;
    if (!platform::map_shared_at(kOSMemorySize, {kOSMemoryBase}, mainError)) {
      // Saved before the prints, which may change errno.
      const int code = errno;
      std::fprintf(stderr, "[port] FATAL: could not map main RAM at 0x%08X (err %lu)\n",
                   kOSMemoryBase, static_cast<unsigned long>(code));
      std::fprintf(stderr, "[port] %s\n", mainError.c_str());
      std::fflush(stdout);
      std::_Exit(platform::host_exit_code(platform::kExitMemoryMap));
    }
    std::fprintf(stderr, "[port] warning: no uncached mirror at 0x%08X\n", kOSMirrorBase);
    std::fprintf(stderr, "[port] %s\n", error.c_str());
  }
  if (!platform::map_anonymous_at(kOSRegisterWindow, kOSRegisterWindowSize, error)) {
    std::fputs("[port] warning: could not map the 0xCC000000 register window\n", stderr);
  }
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports the tracing process here, 0 for none. The 10 skips the label
    // "TracerPid:", and atoi skips the white space after it. If the file cannot be opened, the
    // loop ends at once and the answer is false.
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

// The alignment must be a power of two for the mask to work: 0x80004030 aligned to 0x20 becomes
// 0x80004040.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The console memory and the scheduler exist before any initialiser of the game or the engine
// runs (they use the arena and threads from their own static constructors).
struct ConsoleOsInit {
  ConsoleOsInit() {
    OSSetupSystem();
    OSSchedulerStart();
  }
};
#if defined(__SANITIZE_ADDRESS__)
#define KVR_CONSOLE_MEMORY_POSSIBLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVR_CONSOLE_MEMORY_POSSIBLE 0
#endif
#endif
#ifndef KVR_CONSOLE_MEMORY_POSSIBLE
#define KVR_CONSOLE_MEMORY_POSSIBLE 1
#endif
// ASan's shadow covers 0x80000000, so an ASan build never holds console memory. There the OS
// starts on first use only: a program that merely links this unit (through OSPanic or a library's
// other objects) runs, and one that uses the console memory stops with the mapping message.
#if KVR_CONSOLE_MEMORY_POSSIBLE
__attribute__((init_priority(KVR_INIT_PRIORITY_CONSOLE_OS))) ConsoleOsInit gConsoleOsInit;
#endif

}  // namespace

void OSStartup() { OSSetupSystem(); }

void OSSetupSystem() {
  static std::once_flag once;
  // Threads arriving during the set-up wait for it to finish. Nothing called in here may use
  // OSArenaStart, OSArenaEnd or OSSetupSystem, as re-entering the same once-flag would deadlock.
  std::call_once(once, [] {
    // The buffering mode has to be chosen before anything else is done with the stream.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    OSSetupTimeBase();
    MapConsoleMemory();
    gBoot.arenaStart = 0x80004000u;
    gBoot.arenaEnd = 0x8B000000u;
    // Writes through console addresses, so it must follow MapConsoleMemory.
    WriteBootBlock();
    gBoot.memoryBase = kOSMemoryBase;
    set_main_memory_base(kOSMemoryBase);
  });
}

std::uint32_t OSArenaStart() {
  OSSetupSystem();
  return gBoot.arenaStart;
}
std::uint32_t OSArenaEnd() {
  OSSetupSystem();
  return gBoot.arenaEnd;
}
// The setters do not run the set-up, so a value stored before it would be overwritten by it.
void OSSetArenaStart(std::uint32_t address) { gBoot.arenaStart = address; }
void OSSetArenaEnd(std::uint32_t address) { gBoot.arenaEnd = address; }

std::uint32_t OSTakeArenaStart(std::uint32_t size, std::uint32_t alignment) {
  const std::uint32_t result = AlignUp(OSArenaStart(), alignment);
  // Both the block and the new start are aligned: from 0x80004000, taking 0x30 bytes at alignment
  // 0x20 returns 0x80004000 and leaves the start at 0x80004040. The ends are not compared, so the
  // caller must know that the size fits.
  gBoot.arenaStart = AlignUp(result + size, alignment);
  return result;
}

std::uint32_t OSTakeArenaEnd(std::uint32_t size, std::uint32_t alignment) {
  // Rounds down, so the new end is also the block's address: 0x8B000000 less 0x30 at alignment
  // 0x20 gives 0x8AFFFFC0.
  gBoot.arenaEnd = (OSArenaEnd() - size) & ~(alignment - 1);
  return gBoot.arenaEnd;
}

// Stays 0 until the set-up has run; unlike the arena getters, this does not start it.
std::uint32_t OSMemoryBase() { return gBoot.memoryBase; }

int OSPrintReport(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int n = std::vprintf(fmt, args);
  va_end(args);
  return n;
}

void OSPanic(const char* file, int line, const char* fmt, ...) {
  const char* path = file != nullptr ? file : "?";
  std::printf("[OSPanic] %s:%d: ", path, line);
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vprintf uses up args, so the crash log's formatting needs its own copy.
  va_copy(again, args);
  std::vprintf(fmt, args);
  va_end(args);
  std::printf("\n[OSPanic] halting\n");
  std::fflush(stdout);

  // The crash log's text is cut to 511 characters; standard output has already received all of it.
  char message[512];
  std::vsnprintf(message, sizeof message, fmt, again);
  va_end(again);
  port::crash::log_printf("\n[OSPanic] %s:%d: %s\n", path, line, message);
  port::crash::print_backtrace();
  // Without a debugger the signal's default action would kill the process before it could end with
  // the panic exit code.
  if (DebuggerAttached()) std::raise(SIGTRAP);
  // As a reset: output copied through a pipe must still reach its target, but no static
  // destructors run under the game's live threads.
  std::quick_exit(platform::host_exit_code(platform::kExitPanic));
}

void OSResetSystem(std::int32_t kind, std::uint32_t code, std::int32_t forceMenu) {
  std::printf("[port] OSResetSystem(%d, 0x%x, %d): exiting\n", kind, code, forceMenu);
  std::fflush(stdout);
  // No static destructors while the game's threads still run; the quick-exit handlers only let
  // the output copied through a pipe reach its target.
  std::quick_exit(platform::host_exit_code(platform::kExitOk));
}

std::uint32_t OSConsoleType() { return 3; }
std::int32_t OSSoundMode() { return gBoot.soundMode; }
void OSSetSoundModeValue(std::int32_t mode) { gBoot.soundMode = mode; }
std::int32_t OSProgressiveMode() {
  // The environment is read once, at the first query. OSSetProgressiveMode sets the same flag, so
  // a value set earlier or later wins over the environment.
  if (!gBoot.progressiveRead) {
    const char* text = std::getenv("KVR_PORT_PROGRESSIVE");
    gBoot.progressive = text != nullptr && std::atoi(text) != 0 ? 1 : 0;
    gBoot.progressiveRead = true;
  }
  return gBoot.progressive;
}

void OSSetProgressiveMode(std::int32_t flag) {
  gBoot.progressive = flag != 0 ? 1 : 0;
  gBoot.progressiveRead = true;
  std::fprintf(stderr, "[port] video: progressive scan %s\n", gBoot.progressive != 0 ? "on" : "off");
}

// The 60 Hz setting counts only until the first OSQueryPal60Mode, which caches its answer, while
// the language is looked up afresh on each query.
void OSSetPalSettings(std::int32_t pal60, std::int32_t language) {
  gBoot.pal60Setting = pal60;
  gBoot.palLanguageSetting = language;
}

std::int32_t OSQueryPal60Mode() {
  if (gBoot.pal60Read) return gBoot.pal60;
  std::int32_t flag = gBoot.pal60Setting != 0 ? 1 : 0;
  // The variable overrides the stored setting whenever it exists; text that does not start with a
  // number counts as 0, so off.
  if (const char* text = std::getenv("KVR_PORT_PAL60"); text != nullptr) {
    flag = std::atoi(text) != 0 ? 1 : 0;
  }
  gBoot.pal60 = flag;
  gBoot.pal60Read = true;
  return flag;
}

void OSSetPal60Mode(std::int32_t flag) {
  gBoot.pal60 = flag != 0 ? 1 : 0;
  gBoot.pal60Read = true;
}

std::int32_t OSQueryPalLanguage() {
  if (const char* text = std::getenv("KVR_PORT_PAL_LANGUAGE"); text != nullptr) {
    const int value = std::atoi(text);
    // A number outside 0 to 5 falls back to the stored setting, but text without a number reads as
    // 0 and selects language 0.
    if (value >= 0 && value <= 5) return value;
  }
  return gBoot.palLanguageSetting;
}

std::int32_t OSResetButtonHeld() { return 0; }

namespace {
void (*gIsleAutoHook)() = nullptr;
}  // namespace

void OSSetIsleAutoHook(void (*enable)()) { gIsleAutoHook = enable; }

std::int32_t OSWarpAtBoot(std::uint8_t* area, std::uint8_t* scenario) {
  // Runs before the warp variable is looked at, so the hook is called even when no warp follows.
  if (const char* isle = std::getenv("KVR_PORT_ISLE_AUTO"); isle != nullptr && isle[0] != '\0' && isle[0] != '0') {
    if (gIsleAutoHook != nullptr) gIsleAutoHook();
  }
  const char* text = std::getenv("KVR_PORT_WARP");
  if (text == nullptr || text[0] == '\0') return 0;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x and octal forms: "0x10,3" gives area 16 and scenario 3. Without a
  // comma directly after the area, the scenario is 0. Both are cut to eight bits, so 260 becomes
  // 4.
  const unsigned long areaValue = std::strtoul(text, &end, 0);
  unsigned long scenarioValue = 0;
  if (end != nullptr && *end == ',') scenarioValue = std::strtoul(end + 1, nullptr, 0);
  *area = static_cast<std::uint8_t>(areaValue);
  *scenario = static_cast<std::uint8_t>(scenarioValue);
  return 1;
}

void OSGuardMemoryRange(std::uint32_t, void*, std::uint32_t, std::uint32_t) {}
// The handler is not kept, and null is returned whatever was passed before.
OSErrorHandlerStub OSSetErrorHandlerStub(std::int32_t, OSErrorHandlerStub) { return nullptr; }
void OSShowContext(void*) {}
std::uint32_t PPCReadMachineState() { return 0x9032; }

void DCDiscardDataRange(void*, std::uint32_t) {}
void DCStoreDataRange(void*, std::uint32_t) {}
void DCFlushDataRange(void*, std::uint32_t) {}
void DCClearDataRange(void* address, std::uint32_t length) {
  // Widens the range to whole 32-byte blocks, so neighbouring data in the first and last block is
  // cleared too: 0x20 bytes at 0x80001010 clear 0x80001000 up to 0x80001040.
  const auto start = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{31};
  const auto end = (reinterpret_cast<std::uintptr_t>(address) + length + 31) & ~std::uintptr_t{31};
  std::memset(reinterpret_cast<void*>(start), 0, end - start);
}
