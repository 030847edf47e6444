// What the scene framework asks of the PC layer (video, widescreen, frame-buffer emulation) and of
// the 3D model library. Each is a hook that its owner installs at start-up; the defaults are a
// headless console: a retrace counter that each wait advances, no widening, no frame-buffer
// emulation, and no 3D library (packet buffers are never made, models never load).
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct ZSGRenderMode;
struct GXTextureObject;

// Opaque records of the 3D model library.
struct Z3DPacketBuffer;
struct Z3DModelData;
struct Z3DModelInstance;
struct Z3DAnim;
struct Z3DJointMatrixCalc;
struct Z3DFramePlayer;

struct ZSGPortHooks {
  // Video interface.
  std::uint32_t (*retraceCount)();
  void (*awaitRetrace)();
  std::uint32_t (*nextField)();
  void (*configureMode)(const ZSGRenderMode& mode);
  void (*queueFrameBuffer)(void* frameBuffer);
  void (*setBlanking)(bool blank);
  void (*commitSettings)();
  // The display copy of a finished picture (not emulated: the graphics layer presents).
  void (*copyDisplay)(void* frameBuffer, bool clear);
  // Widescreen: in place, remembered by the PC layer so that it can restore them.
  void (*widenCameraAspect)(float* aspect);
  void (*widenOrthoSpan)(float* left, float* right);
  // Frame-buffer emulation around a texture copy.
  void (*copySource)(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height);
  void (*copyDestination)(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool mipmap);
  void (*copyClear)(std::uint32_t color, std::uint32_t depth);
  void (*copyTex)(void* image, bool clear);
};

// The hooks in force; a test or the PC layer replaces entries. resetZSGPort restores the defaults
// (and the default retrace counter to 0).
ZSGPortHooks& ZSGPort();
void resetZSGPort();

// The display-copy scale and line count the PC layer uses (target / height; 1 for height 0).
float ZSGYScaleFactor(std::uint16_t fbHeight, std::uint16_t targetHeight);
std::uint32_t ZSGXfbLineCount(std::uint16_t fbHeight, float scale);

// Image, width, height and format of a GX texture object; wrap modes and mipmap flag as well.
struct ZSGTexObjInfo {
  void* image;
  std::uint16_t width, height;
  std::uint32_t format, wrapS, wrapT;
  bool mipmap;
};
ZSGTexObjInfo ZSGTexObjectInfo(const GXTextureObject& object);

// The 3D model library's calls; empty entries do nothing and return null or 0.
struct ZSGModelLibrary {
  Z3DPacketBuffer* (*newPacketBuffer)(std::uint32_t buckets);
  void (*clearPacketBuffer)(Z3DPacketBuffer* buffer);
  void (*drawPacketBuffer)(Z3DPacketBuffer* buffer);
  void (*setOpaqueBuffer)(Z3DPacketBuffer* buffer);
  void (*setTranslucentBuffer)(Z3DPacketBuffer* buffer);
  void (*setDrawMode)(std::uint32_t mode);
  void (*setViewMatrix)(const Mtx view);
  void (*resetDrawState)();
  Z3DModelData* (*loadModel)(const void* file, std::uint32_t flags);
  std::uint32_t (*modelFlags)(const Z3DModelData* data);
  Z3DModelInstance* (*newModelInstance)(Z3DModelData* data);
  void (*setModelBase)(Z3DModelInstance* model, const Mtx base, const float scale[3]);
  // The model's calculation; a calculator given stands in for the joint tree's own meanwhile.
  void (*calcModel)(Z3DModelInstance* model, Z3DJointMatrixCalc* calc);
  void (*entryModel)(Z3DModelInstance* model);
  void (*viewCalcModel)(Z3DModelInstance* model);
  Z3DAnim* (*loadAnim)(const void* file);
  std::uint32_t (*animFrameCount)(const Z3DAnim* anim);
  void (*setAnimFrame)(Z3DAnim* anim, float frame);
  Z3DJointMatrixCalc* (*newMatrixCalc)(std::uint32_t style, Z3DAnim* anim);
  Z3DFramePlayer* (*newFramePlayer)(std::uint32_t endFrame);
  // Steps the player; returns the new frame.
  float (*advancePlayer)(Z3DFramePlayer* player);
};
ZSGModelLibrary& ZSGModels();
