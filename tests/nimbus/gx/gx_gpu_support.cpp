// The device, layer wiring and frame loop of the GX picture tests, with image comparison.
#include "tests/nimbus/gx/gx_gpu_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "nimbus/config.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "nimbus/gx_gpu/draw.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx_gpu/layer.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/services.h"
#include "tests/nimbus/gpu_readback.h"
#include "tests/nimbus/layer_device.h"

namespace gxgpu {
namespace {

// Guards g_problems: capture appends, SetUp clears and problems() copies under this lock, so a
// message logged on another thread cannot touch the vector while the test uses it.
std::mutex g_logLock;
std::vector<std::string> g_problems;

// The message is taken by its length, so no terminator is needed. The line is built and printed
// before the lock is taken, which keeps the lock down to the append.
void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
  if (level < 2) return;
  std::string line = fmt::format("[{}] {}", module, std::string_view(message, length));
  std::fprintf(stderr, "%s\n", line.c_str());
  std::lock_guard lock(g_logLock);
  g_problems.push_back(std::move(line));
}

// Returns the copy source in RGBA order, whichever of the two channel orders the target has. A
// failed readback leaves an image of the right size filled with zeros, so a comparison then
// reports differing pixels and not a wrong size.
Image read_scene() {
  const nimbus::gpu::TextureHandle& scene = nimbus::gpu::copy_source();
  const uint32_t w = scene.size.width;
  const uint32_t h = scene.size.height;
  const std::vector<uint8_t> bytes = read_texture(scene.texture, w, h);
  Image image{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  const bool bgra = scene.format == WGPUTextureFormat_BGRA8Unorm;
  for (size_t i = 0; i < size_t{w} * h && !bytes.empty(); ++i) {
    const uint8_t* p = &bytes[i * 4];
    uint8_t* q = &image.rgba[i * 4];
    // Only red and blue trade places: a BGRA pixel stored as 10, 20, 30, 255 comes out as 30, 20,
    // 10, 255.
    q[0] = bgra ? p[2] : p[0];
    q[1] = p[1];
    q[2] = bgra ? p[0] : p[2];
    q[3] = p[3];
  }
  return image;
}

std::string test_folder() {
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  return tmp != nullptr ? tmp : "/tmp";
}

}  // namespace

// Drops the padding that a texture copy puts after each row. With a width of 100 and a pitch of
// 512, row 1 is read from byte 512 and lands at byte 400. An empty readback stays empty, which
// read_scene checks for.
std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> pitched = nimbus::test::read_texture(texture, width, height);
  std::vector<uint8_t> bytes;
  if (pitched.empty()) return bytes;
  const uint32_t pitch = nimbus::gfx::copy_row_pitch(width * 4);
  bytes.reserve(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &pitched[size_t{y} * pitch];
    bytes.insert(bytes.end(), row, row + size_t{width} * 4);
  }
  return bytes;
}

std::string Image::pixel(uint32_t x, uint32_t y) const {
  const uint8_t* p = at(x, y);
  return fmt::format("{},{},{},{}", p[0], p[1], p[2], p[3]);
}

// Writes an uncompressed 24-bit BMP. Alpha is dropped, so two images that differ only there look
// the same on disk; the pixel quoted by images_match still shows it.
void save_bmp(const Image& image, const std::string& path) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const uint32_t row = (image.width * 3 + 3) & ~3u;
  const uint32_t size = 54 + row * image.height;
  std::vector<uint8_t> file(size, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, image.width);
  put32(22, image.height);
  file[26] = 1;
  file[28] = 24;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // With a positive height the file stores its bottom row first, so in an image 480 high file
      // row 0 is image row 479.
      const uint8_t* p = image.at(x, image.height - 1 - y);
      uint8_t* q = &file[54 + size_t{y} * row + size_t{x} * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  // A file that cannot be opened is skipped; the comparison that asked for it fails with its
  // message all the same.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
}

::testing::AssertionResult images_match(const Image& actual, const Image& expected, int tolerance,
                                        const std::string& name) {
  // Sizes are settled first because the loop below uses the actual image's coordinates to index
  // both images.
  if (actual.width != expected.width || actual.height != expected.height) {
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                         << ", expected " << expected.width << "x" << expected.height;
  }
  uint32_t bad = 0;
  std::string first;
  for (uint32_t y = 0; y < actual.height; ++y) {
    for (uint32_t x = 0; x < actual.width; ++x) {
      const uint8_t* a = actual.at(x, y);
      const uint8_t* e = expected.at(x, y);
      for (int c = 0; c < 4; ++c) {
        // The tolerance is inclusive and applies to each channel: with 2, 100 against 102 passes
        // and 100 against 103 does not. The break makes bad count pixels, however many of their
        // channels differ.
        if (std::abs(int{a[c]} - int{e[c]}) > tolerance) {
          if (bad++ == 0) {
            first = fmt::format("({}, {}) is {}, expected {}", x, y, actual.pixel(x, y), expected.pixel(x, y));
          }
          break;
        }
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  // The name becomes part of a file name, so a later failure under the same name overwrites these
  // images.
  const std::string base = fmt::format("{}/{}", test_folder(), name);
  save_bmp(actual, base + ".actual.bmp");
  save_bmp(expected, base + ".expected.bmp");
  return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ beyond " << tolerance << "; first "
                                       << first << " (images in " << base << ".*.bmp)";
}

// True strictly inside the triangle, for either winding. For (0,0), (4,0), (0,4) the point (1,1)
// gives 4, 8 and 4, all of one sign; (2,0) lies on an edge, gives a zero and is not covered.
bool covers(const float a[2], const float b[2], const float c[2], float x, float y) {
  const auto edge = [](const float p[2], const float q[2], float px, float py) {
    return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]);
  };
  const float e0 = edge(a, b, x, y);
  const float e1 = edge(b, c, x, y);
  const float e2 = edge(c, a, x, y);
  return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

void GxGpuTest::SetUpTestSuite() {
  // Every start of the suite is a first start: pipelines an earlier start in this process stored
  // would be warmed up and pruned, with warnings of their own.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(nimbus::test::private_cache_folder(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  ASSERT_TRUE(nimbus::test::bring_up({.log = &capture, .logLevel = 2}));
  nimbus::gx::install_layer_services();
  nimbus::gfx::initialize();
  nimbus::gx::fifo::init();
}

void GxGpuTest::TearDownTestSuite() {
  // The processor thread ends first, so that nothing is still decoding when the graphics layer
  // goes down and the hooks are cleared.
  nimbus::gx::fifo::shutdown();
  nimbus::gfx::shutdown();
  nimbus::services() = nimbus::LayerServices{};
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  nimbus::test::shut_down();
}

void GxGpuTest::SetUp() {
  {
    // The scope releases the lock before the flush: a command decoded there may log, and capture
    // would then wait for this lock while the flush waits for the decoding.
    std::lock_guard lock(g_logLock);
    g_problems.clear();
  }
  // Decoding writes the state that is reset next, so the processor must have caught up first.
  nimbus::gx::fifo::flush_and_wait();
  nimbus::gx::decoded_state() = nimbus::gx::DecodedGXState{};
  nimbus::gx::viewport_state() = nimbus::gx::ViewportState{};
  nimbus::gx::reset_draw_state();
  // Inside a frame, so that the viewport is scaled to the scene target.
  draw_frame([] {
    GXStartup(nullptr, 0);
    // Maps x 0 to 640 onto -1 to 1 and y 0 to 480 onto 1 to -1, so y runs downwards. A vertex z of
    // -0.25 becomes -0.75.
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -1.0f, -1.0f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    GXSetFaceCulling(0);
    GXSetDepthTest(false, 7, false);
    GXSetTexGenCount(0);
    GXSetPixelFmt(1, 0);  // with alpha, so that the tests see what the shaders write there
  });
}

void GxGpuTest::TearDown() { nimbus::gx::fifo::flush_and_wait(); }

// Runs the calls as one whole frame and returns its picture. If the frame cannot begin, the calls
// are not run and the image is empty.
Image GxGpuTest::draw_frame(const std::function<void()>& calls) {
  using namespace nimbus;
  if (!gfx::begin_frame()) return {};
  call_hook(services().fifo_begin_frame);
  calls();
  // The recording may be finished only once each command of the frame has been decoded, and the
  // scene read only once the render worker is through.
  GXFlushAndWait();
  gx::fifo::end_streaming();
  gfx::finish();
  gfx::end_frame(&test::submit_frame);
  gfx::wait_for_render_worker();
  return read_scene();
}

std::vector<std::string> GxGpuTest::problems() {
  std::lock_guard lock(g_logLock);
  return g_problems;
}

// Vertices must then send position before colour, three floats and four bytes, as full_quad does.
void describe_position_color() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}

// Sets up a single untextured stage from the given colour and alpha inputs. The vertex layout is
// left to the caller.
void one_stage(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);  // colour 0 and alpha 0 from the vertex
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0xFF, 0xFF, 4);
  GXSetTevColorInputs(0, a, b, c, d);
  GXSetTevAlphaInputs(0, aa, ab, ac, ad);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
}

// Vertices carry a position and two texture coordinates but no colour, so full_quad does not fit
// this layout. The caller still has to load the texture for map 0.
void describe_textured() {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetColorChannelCount(0);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGenDefault(0, 1, 4, 60);  // 2x4 matrix, from TEX0, identity
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, 0xFF);
  GXSetTevColorInputs(0, 15, 15, 15, 8);  // texture colour
  GXSetTevAlphaInputs(0, 7, 7, 7, 4);     // texture alpha
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
}

// Fills the 640 by 480 area that SetUp's projection maps to the whole viewport. It needs the
// layout of describe_position_color.
void full_quad(const uint8_t rgba[4], float z) {
  // GX depth runs from 0 at the near plane; the projection maps -z, so the vertices carry -z.
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -z);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

}  // namespace gxgpu
