// The console OS calls without scheduling content: boot memory map, arena, reports, fatal stop,
// reset, and the console-type, video, sound and language queries.
#pragma once

#include <cstdint>

// Console memory: 176 MiB at its own addresses, with an uncached mirror and a register window.
inline constexpr std::uint32_t kOSMemoryBase = 0x80000000u;
inline constexpr std::uint32_t kOSMemorySize = 0x0B000000u;
inline constexpr std::uint32_t kOSMirrorBase = 0xC0000000u;
inline constexpr std::uint32_t kOSRegisterWindow = 0xCC000000u;
inline constexpr std::uint32_t kOSRegisterWindowSize = 0x10000u;

// Static initialisation order of the console layer and its neighbours (GCC init_priority; lower
// runs first, all before the default priority of the game's and engine's initialisers): crash
// handlers, profiler set-up, then the console memory map followed by the scheduler.
#define KVR_INIT_PRIORITY_CRASH 101
#define KVR_INIT_PRIORITY_PROFILER 102
#define KVR_INIT_PRIORITY_CONSOLE_OS 103

// Runs OSSetupSystem; port::main calls it (static initialisation has normally done the work).
void OSStartup();
// One-time set-up of the memory map, boot block, arena and time base; later calls return at once.
void OSSetupSystem();

std::uint32_t OSArenaStart();
std::uint32_t OSArenaEnd();
void OSSetArenaStart(std::uint32_t address);
void OSSetArenaEnd(std::uint32_t address);
// `alignment` is a power of two.
std::uint32_t OSTakeArenaStart(std::uint32_t size, std::uint32_t alignment);
std::uint32_t OSTakeArenaEnd(std::uint32_t size, std::uint32_t alignment);
// Host address of console offset 0, for the graphics layer's offset/address conversions.
std::uint32_t OSMemoryBase();

// Formats to standard output (unbuffered); returns the characters written.
int OSPrintReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fatal stop of the whole game and engine; `file` may be null. Ends the process with exit code 3.
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The game's finalisation: prints the reset line and ends the process with exit code 0.
[[noreturn]] void OSResetSystem(std::int32_t kind, std::uint32_t code, std::int32_t forceMenu);

std::uint32_t OSConsoleType();
std::int32_t OSSoundMode();
void OSSetSoundModeValue(std::int32_t mode);
// The progressive-scan flag the render-mode choice reads: 0 at start, or KVR_PORT_PROGRESSIVE's
// value (see port::digital_cable_status).
std::int32_t OSProgressiveMode();
// flag != 0 sets it, 0 clears it; reported on the error output.
void OSSetProgressiveMode(std::int32_t flag);
std::int32_t OSQueryPal60Mode();
void OSSetPal60Mode(std::int32_t flag);
std::int32_t OSQueryPalLanguage();
std::int32_t OSResetButtonHeld();
// Debug warp at boot from KVR_PORT_WARP; 1 with area and scenario filled, else 0.
std::int32_t OSWarpAtBoot(std::uint8_t* area, std::uint8_t* scenario);
// What the boot-time warp calls when KVR_PORT_ISLE_AUTO is set, not empty and not starting with "0":
// the island test's switch, handed in by the program's entry.
void OSSetIsleAutoHook(void (*enable)());

using OSErrorHandlerStub = void (*)(std::uint16_t kind, void* context, std::uint32_t dsisr,
                                    std::uint32_t dar);
void OSGuardMemoryRange(std::uint32_t channel, void* start, std::uint32_t size,
                        std::uint32_t access);
OSErrorHandlerStub OSSetErrorHandlerStub(std::int32_t kind, OSErrorHandlerStub handler);
void OSShowContext(void* context);
std::uint32_t PPCReadMachineState();

// Cache maintenance: console memory is ordinary host memory, so only the clear has work.
void DCDiscardDataRange(void* address, std::uint32_t length);
void DCStoreDataRange(void* address, std::uint32_t length);
void DCFlushDataRange(void* address, std::uint32_t length);
void DCClearDataRange(void* address, std::uint32_t length);

// The PAL 60 Hz and PAL language settings that the PAL queries fall back to when the environment
// does not override them; the settings record sets them once it has read port_settings.ini.
// Until then: 60 Hz off, language 0.
void OSSetPalSettings(std::int32_t pal60, std::int32_t language);
