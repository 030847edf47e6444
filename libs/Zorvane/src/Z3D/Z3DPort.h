// What the 3D library asks of the PC layer: display-list calls and watched list set-up, the
// layer's private texture and palette subcommands, the frame interpolation's texture-matrix
// hooks and two graphics settings without effect on the PC. Each is a hook that the PC layer may
// replace at start-up; the defaults are a headless console: lists are set up plainly and never
// run, the subcommands are written, interpolation sees nothing.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct GDListObject;
struct Z3DModelInstance;
class Z3DTexMatrix;
struct Z3DTexSRT;
struct Z3DTexCacheRegion;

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
};

// The hooks in force; a test or the PC layer replaces entries. resetZ3DPort restores the defaults.
Z3DPortHooks& Z3DPort();
void resetZ3DPort();

// The default subcommand writers (the bytes the graphics layer decodes), for hooks that add to them.
void Z3DWriteTextureHost(std::uint32_t map, const void* image, std::uint32_t width, std::uint32_t height,
                         std::uint32_t format, bool mipmapped, std::uint32_t tlutName);
void Z3DWriteTlutHost(std::uint32_t map, const void* palette, std::uint32_t format, std::uint32_t entryCount);
