// The wipe module: the shaped transitions of the fader's kinds 0 to 13, one process-wide instance.
// Each kind's routine runs once per drawn frame and counts drawn frames, not time.
#pragma once

#include <cstdint>

// wipeUpdate's states.
enum : std::uint8_t { kWipeIdle = 0, kWipeStartRequested = 1, kWipeRunning = 2, kWipeDone = 3 };

// The picture buffer: the frame-buffer copies land here, and so do the fallback picture files.
inline constexpr std::uint32_t kWipePictureBufferSize = 13056;

void wipeInit(std::uint32_t width, std::uint32_t height);
// A picture in the texture-header form; null (a missing resource) draws the wipe without it.
void wipeSetTexture(const void* picture);
void wipeSetSubTexture(const void* picture);
void wipeClearTextures();
void wipeStart(std::int32_t kind, std::int32_t frames);
// 1 when the kind opens the screen, 0 when it closes it (0 for kinds past the table).
std::uint8_t wipeKindType(std::int32_t kind);
std::uint8_t wipeUpdate(float step);
// Mark wipe only: 1 once while the emblem is written, 2 once when the final fade reaches 192.
std::int32_t wipeCheckMarkPause();

// The motion profile: accelerate below T1, decelerate from T2 on.
struct TWipeMotion {
  float t1 = 0.0f, t2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  float v = 0.0f, n = 0.0f, p = 0.0f;
  void set(float threshold1, float threshold2, float accel1, float accel2);
  void step();
};

// A radius of the iris with the display's widening: the screen's corner stays covered.
float wipeWidenRadius(float radius, float factor, std::uint32_t cx, std::uint32_t cy);

// What the viewer, the tests and the benchmark read of the running wipe.
struct TWipeProbe {
  std::uint8_t state;
  std::uint8_t kind;
  std::uint32_t phase;
  std::uint32_t countdown;
  float radius;  // iris and corner discs: the last drawn radius
  std::uint32_t width, height;
};
TWipeProbe wipeProbe();
