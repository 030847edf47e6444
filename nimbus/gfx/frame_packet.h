// What one frame records before any of it reaches WebGPU: render passes with their commands,
// copies, uploads and encoder tasks between them, the ops that hand each to the render worker,
// and the five byte buffers written into the frame's staging buffer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/raw_buffer.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/texture.h"

namespace nimbus::gfx::detail {

inline constexpr uint32_t kInlinePayloadSize = 128;

struct ColorAttachment {
  AttachmentKind kind = AttachmentKind::Unset;
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 1;
  uint32_t layers = 1;
  Ref<WGPUTextureView> view;
  Ref<WGPUTextureView> resolveView;
  float clearColor[4] = {0, 0, 0, 0};
  uint32_t loadOp = 0;  // 0: clear when `clear`, else load
  uint32_t storeOp = 1;
  bool clear = true;
};

enum class CommandType : uint32_t {
  SetViewport = 0,
  SetScissor = 1,
  Draw = 2,
  CustomDraw = 3,
  DebugMarker = 4,  // never recorded; skipped at execution
};

struct RenderPass;

// Called on the render worker with the command's inline data.
using DrawExecutor = void (*)(const void* data, WGPURenderPassEncoder encoder, const RenderPass& pass);

struct Viewport {
  float x, y, width, height, znear, zfar;
  bool operator==(const Viewport&) const = default;  // NaN never compares equal
};
struct Scissor {
  uint32_t x, y, width, height;
  bool operator==(const Scissor&) const = default;
};
struct DrawCommand {
  DrawExecutor executor;
  alignas(8) uint8_t data[kInlinePayloadSize];
};
struct CustomDrawCommand {
  uint64_t type;
  uint32_t size;
  uint32_t unused;
  uint8_t payload[kInlinePayloadSize];  // zero beyond size
};

// Self-contained: nothing in it points into the recording caller's memory.
struct Command {
  CommandType type;
  union {
    Viewport viewport;
    Scissor scissor;
    DrawCommand draw;
    CustomDrawCommand custom;
  };
};

struct PaletteConversion {
  uint8_t kind = 1;  // 2 for 4-bit index textures, 1 otherwise
  TextureRefPtr source;
  TextureRefPtr destination;
  TextureRefPtr palette;
};

struct RenderPass {
  std::string name;  // "EFB", "Offscreen" or empty; the pass's label
  ColorAttachment colors[kMaxColorSlots];
  uint32_t colorCount = 0;
  Ref<WGPUTextureView> depthView;
  uint32_t depthFormat = 0;
  Ref<WGPUTexture> colorTexture;  // single-sample colour that copies and snapshots read
  Ref<WGPUTextureView> colorSampleView;
  Ref<WGPUTextureView> depthSampleView;
  Ref<WGPUTexture> normalTexture;
  uint32_t sampleCount = 1;
  TextureRefPtr copyTarget;  // the GX copy that ends this pass
  uint32_t copyFormat = 6;
  uint32_t copyPixelFormat = 1;
  int32_t copyRect[4] = {0, 0, 0, 0};
  uint64_t copyUniformOffset = 0;  // Range: offset low 32 bits, size high 32 bits
  uint32_t copyFilter = 0;
  bool copyPointSample = false;  // CopyParams::pointSample
  Ref<WGPUTexture> colorSnapshot;
  bool snapshotResolve = false;
  Ref<WGPUTextureView> depthSnapshot;  // the depth copy renders into it
  Ref<WGPUTexture> normalSnapshot;
  float depthClearValue = 1.0f;
  uint32_t depthLoadOp = 0;
  uint32_t depthStoreOp = 1;
  uint32_t stencilLoadOp = 0;
  uint32_t stencilStoreOp = 0;
  uint32_t stencilClearValue = 0;
  std::vector<Command> commands;
  bool depthClear = true;
  bool hasDepthOps = true;
  bool hasStencilOps = false;
  bool hasDraws = false;
  bool skipExecution = false;
  bool finalPass = false;
  bool sealed = false;
  std::vector<PaletteConversion> paletteConversions;  // run before the pass
};

struct CopyLocation {
  Ref<WGPUTexture> texture;
  uint32_t mipLevel = 0;
  uint32_t origin[3] = {0, 0, 0};
  uint32_t aspect = 0;  // WGPUTextureAspect
};

struct TextureCopy {
  CopyLocation source;
  CopyLocation destination;
  WGPUExtent3D size{0, 1, 1};
};

struct TextureUpload {
  uint64_t offset = 0;  // in the uploadData window, or 0 in ownBuffer
  uint32_t rowLength = 0;  // unrounded; rows lie at a stride of this rounded up to 256
  uint32_t rowCount = 0;
  CopyLocation destination;
  WGPUExtent3D size{0, 1, 1};
  Ref<WGPUBuffer> ownBuffer;
};

struct EncoderTask {
  uint64_t type = 0;
  uint8_t payload[kInlinePayloadSize] = {};
  uint32_t size = 0;
};

enum class OpKind : uint8_t { Pass = 0, TextureCopy = 1, EncoderTask = 2 };

// Fill levels when an op was made: the worker copies only what lies between two ops' marks.
struct BufferMarks {
  uint32_t vertices = 0;
  uint32_t uniforms = 0;
  uint32_t indices = 0;
  uint32_t storage = 0;
  uint32_t uploadData = 0;
  uint64_t uploadCount = 0;
};

// Pointers name items of the same packet; deques keep them valid while the frame grows.
struct Op {
  OpKind kind = OpKind::Pass;
  uint32_t index = 0;
  RenderPass* pass = nullptr;
  TextureCopy* copy = nullptr;
  EncoderTask* task = nullptr;
  BufferMarks marks;
  std::vector<TextureUpload*> uploads;  // every upload recorded so far, in order
};

struct FrameStatistics {
  uint32_t draws = 0;
  uint32_t merged = 0;
  uint32_t vertices = 0;
  uint32_t uniforms = 0;
  uint32_t indices = 0;
  uint32_t storage = 0;
  uint32_t uploadData = 0;
};

// Shared by the recording side and the render worker under the worker's ordering: items are never
// changed after their op was handed over, and buffer bytes below a handed-over mark never change.
struct FramePacket {
  std::deque<RenderPass> passes;
  std::deque<TextureCopy> textureCopies;
  std::deque<EncoderTask> encoderTasks;
  std::deque<Op> ops;
  std::deque<TextureUpload> textureUploads;
  RawBuffer vertices;
  RawBuffer uniforms;
  RawBuffer indices;
  RawBuffer storage;
  RawBuffer uploadData;
  Ref<WGPUCommandEncoder> encoder;  // written by the frame's begin task on the worker
  std::vector<std::function<void()>> callbacks;  // run after submission
  uint64_t frameId = 0;
  uint32_t frameCounter = 0;
  uint64_t stagingSlot = 0;
  uint32_t copiedVertices = 0;
  uint32_t copiedUniforms = 0;
  uint32_t copiedIndices = 0;
  uint32_t copiedStorage = 0;
  uint32_t copiedUploadData = 0;
  uint64_t uploadsDone = 0;
  FrameStatistics statistics;

  FramePacket() = default;
  FramePacket(const FramePacket&) = delete;
  FramePacket& operator=(const FramePacket&) = delete;
  // Back to the freshly constructed state, releasing everything held.
  void reset();
};

// The name of a command kind in messages; empty outside 0 to 4.
const char* command_name(uint32_t type);

}  // namespace nimbus::gfx::detail
