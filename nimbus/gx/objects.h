// The GX records the game owns: colours, descriptor and format lists, and the objects it loads into
// texture maps, TLUT names and light slots. The decoded state keeps its per-map and per-name
// bindings in the same layouts.
#pragma once

#include <cstdint>

struct GXColor {
  uint8_t r, g, b, a;
};
struct GXColorS10 {
  int16_t r, g, b, a;
};
// Ended by the attribute GX_VA_NULL (255).
struct GXVtxDescList {
  uint32_t attr;
  uint32_t type;
};
struct GXVtxAttrFmtList {
  uint32_t attr;
  uint32_t count;
  uint32_t type;
  uint8_t fraction;
  uint8_t pad[3];
};

struct GXTextureObject {
  uint32_t mode0;   // wrap s 0-1, wrap t 2-3, mag filter 4, min filter code 5-7, !edge LOD 8,
                    // LOD bias 9-16, max anisotropy 19-20, bias clamp 21; register id 24-31
  uint32_t mode1;   // min LOD 0-7, max LOD 8-15 (sixteenths)
  uint32_t image0;  // width - 1 0-9, height - 1 10-19, format 20-23
  uint32_t image3;
  uint64_t userData;
  void* imageData;
  uint32_t width;   // 0: from image0
  uint32_t height;  // 0: from image0
  uint32_t format;  // 0xFFFFFFFF: from image0
  uint32_t tlutName;
  uint32_t id;
  uint32_t dataGeneration;
  uint8_t flags;  // bit 0 mipmapped, bit 1 not paletted; decoded bindings: bit 7 released
};

struct GXTlutObject {
  uint32_t tlutWord;
  uint32_t loadWord;
  uint16_t entryCount;
  void* data;
  uint32_t format;
  uint32_t id;
  uint32_t dataGeneration;
};

struct GXLightObject {
  uint8_t color[4];
  float a0, a1, a2;
  float k0, k1, k2;
  float position[3];
  float direction[3];  // stored negated
};

// The console's FIFO descriptor; nothing reads or fills it here.
struct GXFifoObj {
  uint8_t opaque[128];
};
