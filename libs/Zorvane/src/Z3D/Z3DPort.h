// What the 3D library asks of the PC layer: display-list calls and watched list set-up, the
// layer's private texture and palette subcommands, sized vertex and matrix arrays, the indexed
// normal-matrix load, the frame interpolation's joint and texture-matrix hooks, the profiler and
// two graphics settings without effect on the PC. Each is a hook that the PC layer may replace at
// start-up; the defaults are a headless console: lists are set up plainly and never run, the
// subcommands and array bases are written, interpolation sees nothing, the profiler is off.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct GDListObject;
struct Z3DModelInstance;
class Z3DTexMatrix;
struct Z3DTexSRT;
struct Z3DTexCacheRegion;
class Z3DSys;

// The profiler category of the in-place swap of model and animation files.
inline constexpr std::uint32_t kZ3DProfileSwap = 16;

struct Z3DPortHooks {
  // Runs a recorded display list of `size` bytes.
  void (*callDisplayList)(const void* data, std::uint32_t size);
  // Sets a display-list writer up over a buffer (the PC layer also watches it for the crash log).
  void (*initListWatched)(GDListObject* list, void* buffer, std::uint32_t size);
  // The graphics layer's texture subcommand (0x30) with the host address of the image, and its
  // palette subcommand (0x31), into the current display list.
  void (*writeTextureHost)(std::uint32_t map, const void* image, std::uint32_t width, std::uint32_t height,
                           std::uint32_t format, bool mipmapped, std::uint32_t tlutName);
  void (*writeTlutHost)(std::uint32_t map, const void* palette, std::uint32_t format, std::uint32_t entryCount);
  // A texture matrix of the logic frame: where its words go in the list being recorded (null
  // without one), how many, and whether display frames may interpolate it.
  void (*captureTexMatrix)(const Z3DModelInstance* model, const Z3DTexMatrix* record, const void* words,
                           std::uint32_t floatCount, bool interpolate, const Z3DTexSRT* srt, const Mtx result,
                           const Mtx view);
  // The model matrix of the texture matrices computed next.
  void (*setTexMtxModelMatrix)(const Mtx model);
  // 1 while a material's texture matrices are being written into its display list, then 0.
  void (*setTexMtxRecording)(std::uint32_t flag);
  void (*ignoredGxSetting)(std::uint32_t a, std::uint32_t b);
  void (*initTexCacheRegion)(Z3DTexCacheRegion* region);

  // Immediate array bases with their byte size (host byte order): without a stride (it comes from
  // the shape's set-up list), and with one (the matrix arrays).
  void (*setArraySized)(std::uint32_t attr, const void* base, std::uint32_t size);
  void (*setArrayHostOrder)(std::uint32_t attr, const void* base, std::uint32_t size, std::uint32_t stride);
  // An immediate array base whose size the PC layer finds out itself.
  void (*setArrayUnsized)(std::uint32_t attr, const void* base, std::uint32_t stride);
  // Array records written into the current display list: a sized base with its stride, or the
  // stride alone for an array the shape does not have.
  void (*gdSetArraySized)(std::uint32_t attr, const void* base, std::uint32_t size, std::uint32_t stride);
  void (*gdSetArrayNull)(std::uint32_t attr, std::uint32_t stride);
  // The normal matrix at `index` of the normal-matrix array into matrix `id`.
  void (*loadNrmMatrixIndexed)(std::uint16_t index, std::uint32_t id);

  // Frame interpolation of a model's joints: records the logic frame's matrices and, on display
  // frames, replaces them (0 nothing changed, 1 joints and envelopes blended, 2 joints replaced:
  // the envelopes are to be recomputed); applies the display frame's state; restores the logic
  // frame's matrices.
  std::uint32_t (*captureModelJoints)(Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount,
                                      Mtx* envelopes, std::uint32_t envelopeCount);
  void (*applyInterpolationState)(Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Z3DSys* sys);
  void (*restoreModelJoints)(Z3DModelInstance* model, Mtx* joints, std::uint32_t jointCount, Mtx* envelopes,
                             std::uint32_t envelopeCount);

  // The profiler: whether it runs, its clock, and time added to a category.
  bool (*profilerOn)();
  std::uint64_t (*profilerNow)();
  void (*profilerAdd)(std::uint32_t category, std::uint64_t ticks);
};

// The hooks in force; a test or the PC layer replaces entries. resetZ3DPort restores the defaults.
Z3DPortHooks& Z3DPort();
void resetZ3DPort();

// The default subcommand writers (the bytes the graphics layer decodes), for hooks that add to them.
void Z3DWriteTextureHost(std::uint32_t map, const void* image, std::uint32_t width, std::uint32_t height,
                         std::uint32_t format, bool mipmapped, std::uint32_t tlutName);
void Z3DWriteTlutHost(std::uint32_t map, const void* palette, std::uint32_t format, std::uint32_t entryCount);
// The default array writers: the graphics layer's array-base subcommand and stride register.
void Z3DWriteArrayBase(std::uint32_t attr, const void* base, std::uint32_t size);
void Z3DWriteNrmMatrixIndexed(std::uint16_t index, std::uint32_t id);
