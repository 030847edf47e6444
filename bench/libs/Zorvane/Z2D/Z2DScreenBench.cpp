// CPU time of a frame of a 200-pane screen (pictures and three-letter text boxes on a grid)
// through the 2D library, beside the same quads issued as plain GX draws: one texture load, one
// matrix and one quad for each picture and each glyph. Both write the GX stream of the game
// thread, which is emptied after every frame; the ratio is the library's cost per quad drawn, in
// CPU time after a warm-up.
#include <benchmark/benchmark.h>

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

// The quads of the same frame: a picture's image over its rectangle, a glyph cell for each letter.
void BM_PlainQuads(benchmark::State& state) {
  Scene& s = scene();
  struct Quad {
    ZTLTexture* texture;
    GXTextureObject* glyphs;
    std::int16_t x, y, w, h;
  };
  std::vector<Quad> quads;
  const Z2DPaneNode* back = s.screen->firstChild();
  for (const Z2DPaneNode* p = back->firstChild(); p != nullptr; p = p->nextSibling()) {
    const ZTLRect& r = p->mWorldRect;
    if (const auto* picture = dynamic_cast<const Z2DPicturePane*>(p)) {
      quads.push_back({picture->mTextures[0], nullptr, static_cast<std::int16_t>(r.x1), static_cast<std::int16_t>(r.y1),
                       static_cast<std::int16_t>(r.width()), static_cast<std::int16_t>(r.height())});
    } else if (const auto* text = dynamic_cast<const Z2DTextBoxPane*>(p)) {
      auto* font = static_cast<ZTLResFont*>(text->mFont);
      for (int i = 0; i < 3; ++i) {
        quads.push_back({nullptr, &font->mTexObj, static_cast<std::int16_t>(r.x1 + 8 * i),
                         static_cast<std::int16_t>(r.y1), 8, 8});
      }
    }
  }
  Mtx identity;
  MTXMakeIdentity(identity);
  for (auto _ : state) {
    Z2DOrthoContext context(0, 0, 640, 480);
    context.applyPort();
    GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
    GXSetTexGenCount(1);
    GXSetTevStagePreset(0, 0);
    GXSetTevStageSources(0, 0, 0, 4);
    for (const Quad& q : quads) {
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
    nimbus::gx::fifo::clear_buffer();
  }
  state.counters["quads"] = static_cast<double>(quads.size());
}

}  // namespace

BENCHMARK(BM_LayoutFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio 200-pane layout frame / the same quads as plain GX draws (goal <= 2)", "BM_LayoutFrame",
        "BM_PlainQuads"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
