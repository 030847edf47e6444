// CPU time of a frame of a 200-pane screen (pictures and three-letter text boxes on a grid)
// through the 2D library, beside the same frame as a hand-written GX program: the same GX calls in
// the same order with the same textures, matrices, TEV set-up, colours and vertices, every value
// worked out once beforehand. Before any timing the plain frame's GX stream is checked to be the
// library's byte for byte, texture object ids aside. Both write the GX stream of the game thread, which is emptied after
// every frame; the ratio is what the library adds to the GX calls it makes (the tree walk, world
// state, picture fitting, text layout), in CPU time after a warm-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLFontData.h"
#include "Zutil/ZTLResFont.h"
#include "Zutil/ZTLTexture.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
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

// The vertex bytes of every draw in the stream, in order (no processor runs: the caller decodes).
std::vector<std::vector<std::uint8_t>>* gDecodedDraws = nullptr;

std::vector<std::vector<std::uint8_t>> decodedDraws() {
  std::vector<std::vector<std::uint8_t>> draws;
  gDecodedDraws = &draws;
  nimbus::gx::ProcessorCalls& calls = nimbus::gx::processor_calls();
  const nimbus::gx::ProcessorCalls saved = calls;
  calls.draw = [](const nimbus::gx::DrawRequest& r) {
    // A draw of another kind than a quad is kept empty: no plain frame is made of it.
    if (r.primitive != GX_QUADS || r.vertexCount != 4) gDecodedDraws->emplace_back();
    else gDecodedDraws->emplace_back(r.vertices, r.vertices + 4 * r.vertexSize);
  };
  nimbus::gx::fifo::flush_and_wait();
  calls = saved;
  gDecodedDraws = nullptr;
  nimbus::gx::fifo::clear_buffer();
  return draws;
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

float bigF32(const std::uint8_t* p) {
  const std::uint32_t bits = be32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The frame as a hand-written GX program: for each picture its texture, vertex format, matrix,
// TEV set-up and quad; for each text box its font's GX set-up, matrix and one textured quad a
// letter. Every value is worked out once from the tree and the library's frame; drawing only issues
// the GX calls, which are the ones the library's frame makes, in its order.
struct PlainPicture {
  GXTextureObject* texture;
  Mtx position;
  GXColor ambient;
  std::uint32_t alphaInput;
  GXColor colorRatios, alphaRatios;
  std::int16_t x[4], y[4];
  std::uint32_t colour[4];
  float s[4], t[4];
};

struct PlainGlyph {
  GXTextureObject* texture;
  // The sheet when the letter's differs from the one loaded before it.
  void* sheet;
  std::uint16_t sheetWidth, sheetHeight;
  std::uint32_t format;
  std::uint32_t words[20];  // the four vertices as the stream holds them
};

struct PlainText {
  Mtx position;
  std::vector<PlainGlyph> glyphs;
};

struct PlainPane {
  bool picture;
  std::size_t index;
};

struct PlainFrame {
  std::vector<PlainPicture> pictures;
  std::vector<PlainText> texts;
  std::vector<PlainPane> order;
  std::size_t quads = 0;
};

void drawPlainPicture(const PlainPicture& p) {
  GXSetFaceCulling(0);
  GXUploadTexObj(p.texture, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetTexGenCount(1);
  GXUploadPosMatrix(p.position, 0);
  GXConfigureTexCoordGen(0, 1, 4, 60, false, 125);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, true, 0, 1, 0, 0, 2);
  GXSetChannelAmbient(4, p.ambient);
  GXSetTevStageSources(0, 0, 0, 255);
  GXSetTevRegColor(3, GXColor{255, 255, 255, 255});
  GXSetTevColorInputs(0, 8, 15, 15, 15);
  GXSetTevAlphaInputs(0, p.alphaInput, 7, 7, 7);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetTevKonstColor(0, p.colorRatios);
  GXSetTevKonstColor(2, p.alphaRatios);
  GXSetTevStageCount(1);
  GXSetBlendState(1, 4, 5, 15);
  GXBegin(GX_QUADS, 0, 4);
  for (int v = 0; v < 4; ++v) {
    GXVtxPos3s16(p.x[v], p.y[v], 0);
    GXVtxClr1u32(p.colour[v]);
    GXVtxTex2f32(p.s[v], p.t[v]);
  }
  GXEnd();
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
}

void drawPlainText(const PlainText& text) {
  GXSetFaceCulling(0);
  // The font's set-up for black 0 and white 0xFFFFFFFF: one stage, texture times vertex colour.
  GXSetColorChannelCount(1);
  GXSetTevStageCount(1);
  GXSetTexGenCount(1);
  GXSetTevStageSources(0, 0, 0, 4);
  GXSetTevStagePreset(0, 0);
  GXSetBlendState(1, 4, 5, 3);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXUploadPosMatrix(text.position, 0);
  // The colour channel from the vertex colour, once for measuring the box and once for drawing.
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  for (const PlainGlyph& g : text.glyphs) {
    if (g.sheet != nullptr) {
      GXSetupTexObj(g.texture, g.sheet, g.sheetWidth, g.sheetHeight, g.format, 0, 0, false);
      GXSetupTexObjLOD(g.texture, 1, 1, 0.0f, 0.0f, 0.0f, false, false, 0);
    }
    GXUploadTexObj(g.texture, 0);
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXBegin(GX_QUADS, 0, 4);
    const std::uint32_t* w = g.words;
    nimbus::gx::fifo::write_be32s(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
                                  w[13], w[14], w[15], w[16], w[17], w[18], w[19]);
    GXEnd();
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  }
}

// The library's per-frame frame: the context it makes and applies, the root's and the back pane's
// culling, and the defaults it restores.
void drawPlainFrame(const PlainFrame& frame) {
  Z2DOrthoContext context(0, 0, 640, 480);
  context.applyPort();
  GXSetFaceCulling(0);
  GXSetFaceCulling(0);
  for (const PlainPane& pane : frame.order) {
    if (pane.picture) drawPlainPicture(frame.pictures[pane.index]);
    else drawPlainText(frame.texts[pane.index]);
  }
  context.applyScissor();
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStagePreset(0, 4);
  GXSetTevStageSources(0, 255, 255, 4);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_NONE);
  GXSetFaceCulling(0);
}

std::vector<std::uint8_t> written() {
  const std::span<const std::uint8_t> bytes = nimbus::gx::fifo::written();
  return {bytes.begin(), bytes.end()};
}

// Whether two frames' streams are the same but for the ids of the texture loads: a texture object
// takes a new id at every set-up (a font sets its object up again whenever a letter's sheet differs
// from the one before), so the plain frame's ids run on from the library's.
bool sameStream(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  constexpr std::size_t kLoadSize = 37, kIdAt = 29;
  for (std::size_t i = 0; i + kLoadSize <= b.size(); ++i) {
    if (b[i] == nimbus::gx::kOpNimbus && (b[i + 1] << 8 | b[i + 2]) == nimbus::gx::GX_NIMBUS_LOAD_TEXOBJ) {
      std::memset(a.data() + i + kIdAt, 0, 4);
      std::memset(b.data() + i + kIdAt, 0, 4);
    }
  }
  return a == b;
}

// The plain frame of the tree, its values from the library's frame. Empty, with the reason printed,
// unless its GX stream is the library's byte for byte (but for texture ids).
PlainFrame plainFrame() {
  Scene& s = scene();
  nimbus::gx::fifo::clear_buffer();
  s.screen->drawScreen(0, 0, nullptr);
  nimbus::gx::fifo::clear_buffer();
  s.screen->drawScreen(0, 0, nullptr);
  const std::vector<std::uint8_t> engineBytes = written();
  const std::vector<std::vector<std::uint8_t>> draws = decodedDraws();
  PlainFrame frame;
  std::size_t next = 0;
  const auto refuse = [](const char* why) {
    std::printf("plain frame: %s\n", why);
    return PlainFrame{};
  };
  Mtx identity;
  MTXMakeIdentity(identity);
  const Z2DPaneNode* back = s.screen->firstChild();
  for (const Z2DPaneNode* p = back->firstChild(); p != nullptr; p = p->nextSibling()) {
    if (p->mCullMode != 0 || p->firstChild() != nullptr) return refuse("a pane this frame does not draw");
    if (const auto* picture = dynamic_cast<const Z2DPicturePane*>(p)) {
      if (next >= draws.size() || draws[next].size() != 4 * 18) return refuse("a picture quad missing");
      if (picture->mTextureCount != 1 || picture->mTextures[0]->mPalette != nullptr || picture->mWorldAlpha != 255 ||
          !Z2DSameColor(picture->mBlackColor, kZ2DClear) || !Z2DSameColor(picture->mWhiteColor, kZ2DWhite)) {
        return refuse("a picture with a set-up this frame does not write");
      }
      PlainPicture q{};
      q.texture = &picture->mTextures[0]->mTexObj;
      MTXMultiplyMatrix(identity, picture->mWorldMatrix, q.position);
      q.ambient = GXColor{255, 255, 255, picture->mWorldAlpha};
      q.alphaInput = picture->mTextures[0]->mTransparency != 0 ? 4 : 3;
      q.colorRatios = picture->mColorBlendRatios;
      q.alphaRatios = picture->mAlphaBlendRatios;
      const std::uint8_t* v = draws[next++].data();
      for (int k = 0; k < 4; ++k, v += 18) {
        q.x[k] = static_cast<std::int16_t>(v[0] << 8 | v[1]);
        q.y[k] = static_cast<std::int16_t>(v[2] << 8 | v[3]);
        q.colour[k] = be32(v + 6);
        q.s[k] = bigF32(v + 10);
        q.t[k] = bigF32(v + 14);
      }
      frame.order.push_back({true, frame.pictures.size()});
      frame.pictures.push_back(q);
    } else if (const auto* text = dynamic_cast<const Z2DTextBoxPane*>(p)) {
      auto* font = static_cast<ZTLResFont*>(text->mFont);
      if (!Z2DSameColor(text->mBlackColor, kZ2DClear) || !Z2DSameColor(text->mWhiteColor, kZ2DWhite)) {
        return refuse("a text box with colours this frame does not write");
      }
      PlainText t{};
      MTXMultiplyMatrix(identity, text->mWorldMatrix, t.position);
      // The sheet loaded last in the frame before is the last letter's.
      ZTLFontData::Cell before{};
      const char* last = text->mText;
      while (last != nullptr && last[0] != 0 && last[1] != 0) ++last;
      if (last == nullptr || *last == 0 || !font->data().cellOf(font->getFontCode(*last), &before)) {
        return refuse("a text box without letters");
      }
      for (const char* c = text->mText; *c != 0; ++c) {
        if (next >= draws.size() || draws[next].size() != 4 * 20) return refuse("a letter quad missing");
        ZTLFontData::Cell cell{};
        if (!font->data().cellOf(font->getFontCode(*c), &cell)) return refuse("a letter no sheet holds");
        const ZTLFontData::Glyphs block = font->data().glyphBlock(cell.block);
        PlainGlyph g{&font->mTexObj, nullptr, block.sheetWidth, block.sheetHeight, block.format, {}};
        if (cell.sheet != before.sheet || cell.block != before.block) g.sheet = const_cast<std::uint8_t*>(cell.image);
        before = cell;
        for (int w = 0; w < 20; ++w) g.words[w] = be32(draws[next].data() + 4 * w);
        ++next;
        t.glyphs.push_back(g);
      }
      frame.order.push_back({false, frame.texts.size()});
      frame.texts.push_back(t);
    } else {
      return refuse("a pane of a kind this frame does not draw");
    }
  }
  if (next != draws.size()) return refuse("the library drew quads the tree does not give");
  frame.quads = next;
  drawPlainFrame(frame);
  std::vector<std::uint8_t> plainBytes = written();
  nimbus::gx::fifo::clear_buffer();
  if (!sameStream(plainBytes, engineBytes)) {
    std::printf("plain frame: its %zu stream bytes are not the library's %zu\n", plainBytes.size(),
                engineBytes.size());
    return {};
  }
  std::printf("plain frame against the library's: the same %zu quads, the same %zu stream bytes (texture ids aside)\n", frame.quads,
              engineBytes.size());
  return frame;
}

PlainFrame& gPlainFrame() {
  static PlainFrame frame;
  return frame;
}

void BM_PlainQuads(benchmark::State& state) {
  const PlainFrame& frame = gPlainFrame();
  if (frame.order.empty()) {
    state.SkipWithError("the plain frame is not the library's");
    return;
  }
  for (auto _ : state) {
    drawPlainFrame(frame);
    nimbus::gx::fifo::clear_buffer();
  }
  state.counters["quads"] = static_cast<double>(frame.quads);
}

}  // namespace

BENCHMARK(BM_LayoutFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  gPlainFrame() = plainFrame();
  // A ratio against a frame that is not the library's says nothing.
  if (gPlainFrame().order.empty()) return 1;
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio 200-pane layout frame / the same GX calls by hand (goal <= 2)", "BM_LayoutFrame",
        "BM_PlainQuads"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
