// CPU time of a frame of a 200-pane screen (pictures and three-letter text boxes on a grid)
// through the 2D library, beside the same quads issued as plain GX draws: one texture load, one
// matrix and one quad for each picture and each glyph, at the screen places the library's frame
// puts them (read once from its decoded draws; the plain frame's decoded draws are checked to be
// the same quads in the same order before any timing). Both write the GX stream of the game
// thread, which is emptied after every frame; the ratio is the library's cost per quad drawn, in
// CPU time after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLResFont.h"
#include "Zutil/ZTLTexture.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "port/console/mtx/mtx.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"

namespace {

constexpr std::uint32_t kPanes = 200;

struct Scene {
  Scene() : screen(z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, kvr::fixtures::grid_panes(kPanes)))) {
    screen->drawScreen(0, 0, nullptr);  // world rectangles for the plain draws
    nimbus::gx::fifo::clear_buffer();
  }
  z2dtest::MountedResources resources;
  std::unique_ptr<Z2DScreen> screen;
};

Scene& scene() {
  static Scene* s = new Scene();
  return *s;
}

void BM_LayoutFrame(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.screen->drawScreen(0, 0, nullptr);
    nimbus::gx::fifo::clear_buffer();
  }
}

// A drawn quad as the GX path decodes it: its corners through the position matrix it was drawn
// with, top-left and bottom-right.
struct ScreenQuad {
  float x1, y1, x2, y2;
  bool operator==(const ScreenQuad&) const = default;
};

float bigF32(const std::uint8_t* p) {
  const std::uint32_t bits = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

std::vector<ScreenQuad>* gDecodedQuads = nullptr;

// Decodes what the stream holds (no processor runs: the caller decodes) and returns its quads in
// order; a draw of another kind or with positions this does not read counts as a NaN quad.
std::vector<ScreenQuad> decodedQuads() {
  std::vector<ScreenQuad> quads;
  gDecodedQuads = &quads;
  nimbus::gx::ProcessorCalls& calls = nimbus::gx::processor_calls();
  const nimbus::gx::ProcessorCalls saved = calls;
  calls.draw = [](const nimbus::gx::DrawRequest& r) {
    const nimbus::gx::DecodedGXState& state = nimbus::gx::decoded_state();
    const nimbus::gx::AttrFormat& pos = state.vertexFormats[r.format & 7][GX_VA_POS];
    if (r.primitive != GX_QUADS || r.vertexCount != 4 || (pos.type != GX_S16 && pos.type != GX_F32) ||
        (pos.type == GX_S16 && pos.fraction != 0)) {
      gDecodedQuads->push_back({NAN, NAN, NAN, NAN});
      return;
    }
    const float(&m)[3][4] = state.matrices[state.currentMatrix % 10].pos;
    float corner[2][2];
    for (int k = 0; k < 2; ++k) {
      const std::uint8_t* v = r.vertices + (k == 0 ? 0 : 2) * r.vertexSize;
      float xyz[3];
      for (int c = 0; c < 3; ++c) {
        xyz[c] = pos.type == GX_F32 ? bigF32(v + 4 * c)
                                    : static_cast<float>(static_cast<std::int16_t>(v[2 * c] << 8 | v[2 * c + 1]));
      }
      for (int row = 0; row < 2; ++row) {
        corner[k][row] = m[row][0] * xyz[0] + m[row][1] * xyz[1] + m[row][2] * xyz[2] + m[row][3];
      }
    }
    gDecodedQuads->push_back({corner[0][0], corner[0][1], corner[1][0], corner[1][1]});
  };
  nimbus::gx::fifo::flush_and_wait();
  calls = saved;
  gDecodedQuads = nullptr;
  nimbus::gx::fifo::clear_buffer();
  return quads;
}

// The quads of the same frame: a picture's image over its rectangle, a glyph cell for each letter,
// each at the place the library's frame drew it.
struct PlainQuad {
  ZTLTexture* texture;
  GXTextureObject* glyphs;
  std::int16_t x, y, w, h;
};

void drawPlainQuads(const std::vector<PlainQuad>& quads) {
  Mtx identity;
  MTXMakeIdentity(identity);
  Z2DOrthoContext context(0, 0, 640, 480);
  context.applyPort();
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXSetTexGenCount(1);
  GXSetTevStagePreset(0, 0);
  GXSetTevStageSources(0, 0, 0, 4);
  for (const PlainQuad& q : quads) {
    if (q.texture != nullptr) q.texture->loadToUnit(0);
    else GXUploadTexObj(q.glyphs, 0);
    GXUploadPosMatrix(identity, 0);
    GXBegin(GX_QUADS, 0, 4);
    GXVtxPos3s16(q.x, q.y, 0);
    GXVtxClr1u32(0xFFFFFFFF);
    GXVtxTex2u16(0, 0);
    GXVtxPos3s16(static_cast<std::int16_t>(q.x + q.w), q.y, 0);
    GXVtxClr1u32(0xFFFFFFFF);
    GXVtxTex2u16(0x8000, 0);
    GXVtxPos3s16(static_cast<std::int16_t>(q.x + q.w), static_cast<std::int16_t>(q.y + q.h), 0);
    GXVtxClr1u32(0xFFFFFFFF);
    GXVtxTex2u16(0x8000, 0x8000);
    GXVtxPos3s16(q.x, static_cast<std::int16_t>(q.y + q.h), 0);
    GXVtxClr1u32(0xFFFFFFFF);
    GXVtxTex2u16(0, 0x8000);
    GXEnd();
  }
}

// The plain quads: textures from the tree (a picture's image, a text box's font sheet for each of
// its letters), places from the library's decoded frame. Empty, with the reason printed, when the
// plain frame does not decode to the library's quads.
std::vector<PlainQuad> plainQuads() {
  Scene& s = scene();
  nimbus::gx::fifo::clear_buffer();
  s.screen->drawScreen(0, 0, nullptr);
  const std::vector<ScreenQuad> engine = decodedQuads();
  std::vector<PlainQuad> quads;
  std::size_t next = 0;
  bool exact = true;
  const auto place = [&](ZTLTexture* texture, GXTextureObject* glyphs) {
    if (next >= engine.size()) {
      exact = false;
      return;
    }
    const ScreenQuad& e = engine[next++];
    const auto s16 = [&](float v) {
      const auto i = static_cast<std::int16_t>(v);
      exact = exact && static_cast<float>(i) == v;
      return i;
    };
    quads.push_back({texture, glyphs, s16(e.x1), s16(e.y1), s16(e.x2 - e.x1), s16(e.y2 - e.y1)});
  };
  const Z2DPaneNode* back = s.screen->firstChild();
  for (const Z2DPaneNode* p = back->firstChild(); p != nullptr; p = p->nextSibling()) {
    if (const auto* picture = dynamic_cast<const Z2DPicturePane*>(p)) {
      place(picture->mTextures[0], nullptr);
    } else if (const auto* text = dynamic_cast<const Z2DTextBoxPane*>(p)) {
      auto* font = static_cast<ZTLResFont*>(text->mFont);
      for (const char* c = text->mText; c != nullptr && *c != 0; ++c) place(nullptr, &font->mTexObj);
    }
  }
  if (!exact || next != engine.size()) {
    std::printf("plain quads: the library drew %zu quads, the tree gives %zu, or one lies off the pixel grid\n",
                engine.size(), quads.size());
    return {};
  }
  drawPlainQuads(quads);
  if (decodedQuads() != engine) {
    std::printf("plain quads: their decoded places are not the library's\n");
    return {};
  }
  std::printf("plain quads against the library's frame: the same %zu quads\n", engine.size());
  return quads;
}

std::vector<PlainQuad>& gPlainQuads() {
  static std::vector<PlainQuad> quads;
  return quads;
}

void BM_PlainQuads(benchmark::State& state) {
  const std::vector<PlainQuad>& quads = gPlainQuads();
  if (quads.empty()) {
    state.SkipWithError("the plain quads are not the library's");
    return;
  }
  for (auto _ : state) {
    drawPlainQuads(quads);
    nimbus::gx::fifo::clear_buffer();
  }
  state.counters["quads"] = static_cast<double>(quads.size());
}

}  // namespace

BENCHMARK(BM_LayoutFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  gPlainQuads() = plainQuads();
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio 200-pane layout frame / the same quads as plain GX draws (goal <= 2)", "BM_LayoutFrame",
        "BM_PlainQuads"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
