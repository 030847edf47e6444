// kvr_wipeview: runs one wipe kind frame by frame and prints what each drawn frame holds: the
// module's state, the routine's phase and countdown, its radius or scale, the mark wipe's pause
// events. Headless, the GX commands are dropped after each frame; with --window the real fader runs
// the transition over a test picture in a 640 x 480 window, and --shot saves frame N of it.
//
//   kvr_wipeview KIND [WIDTH HEIGHT] [--widescreen ASPECT]
//   kvr_wipeview --window KIND [WIDTH HEIGHT] [--widescreen ASPECT] [--shot FILE N]
//
// KIND 0 to 13 (with --window also the plain fades 14 to 17, 0.4 s); the wipe screen defaults to
// 640 x 448; ASPECT as KVR_PORT_WIDESCREEN takes it ("16:9"). Pictures are left unset, as when
// the archives do not hold them. The shot is a 24-bit BMP of the presented picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <string>

#include "Screen/ScrnFader.h"
#include "Screen/Wipe.h"
#include "nimbus/api.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "port/widescreen.h"
#include "port/window_shot.h"
#include "tools/common/cli.h"
#include "tools/wipeview/wipe_picture.h"

namespace {

constexpr const char* kUsage =
    "usage: kvr_wipeview KIND [WIDTH HEIGHT] [--widescreen ASPECT]\n"
    "       kvr_wipeview --window KIND [WIDTH HEIGHT] [--widescreen ASPECT] [--shot FILE N]\n";

int usage() { return kvr::tools::cliUsage(kUsage); }

bool parseUnsigned(const char* text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > max) return false;
  *out = value;
  return true;
}

// The presented picture of the shot frame, saved from the layer's read-back thread.
struct Shot {
  std::mutex lock;
  std::string file;
  bool done = false;
  bool saved = false;
};

void onCapture(void* user, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
               std::uint32_t bytesPerRow, std::uint32_t format) {
  auto* shot = static_cast<Shot*>(user);
  std::string bmp;
  const bool converted = pixels != nullptr && port::bmp_from_pixels(pixels, width, height, bytesPerRow, format, bmp);
  bool saved = false;
  std::lock_guard lock(shot->lock);
  if (converted) {
    if (std::FILE* f = std::fopen(shot->file.c_str(), "wb")) {
      saved = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
      saved = std::fclose(f) == 0 && saved;
    }
  }
  shot->saved = saved;
  shot->done = true;
}

bool shotDone(Shot& shot) {
  std::lock_guard lock(shot.lock);
  return shot.done;
}

// One unit per pixel from the top-left of the 640 x 480 view.
constexpr float kPixels[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};

// The test picture as flat blocks: vertex colour, no texture, no blending.
void drawPicture() {
  using kvr::wipeview::kPictureBlock;
  GXSetProjectionMatrix(kPixels, 1);
  Mtx identity;
  MTXMakeIdentity(identity);
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 255, 255, 4);
  GXSetTevStagePreset(0, 4);
  GXSetDepthTest(false, 7, false);
  GXSetFaceCulling(0);
  GXSetBlendState(0, 1, 0, 0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  constexpr int kColumns = 640 / kPictureBlock, kRows = 480 / kPictureBlock;
  // One primitive per row of blocks keeps the vertex count within a primitive's 16 bits.
  for (int row = 0; row < kRows; ++row) {
    GXBegin(GX_QUADS, 0, kColumns * 4);
    const float y1 = float(row * kPictureBlock), y2 = y1 + float(kPictureBlock);
    for (int column = 0; column < kColumns; ++column) {
      const kvr::wipeview::PictureColour c = kvr::wipeview::picture_colour(column * kPictureBlock, row * kPictureBlock);
      const float x1 = float(column * kPictureBlock), x2 = x1 + float(kPictureBlock);
      const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
      for (const auto& p : corners) {
        GXVtxPos3f32(p[0], p[1], 0.0f);
        GXVtxClr4u8(c.r, c.g, c.b, 255);
      }
    }
    GXEnd();
  }
}

// The transition through a root-style fader over the test picture, one presented frame per
// update and draw, as the application performs its fader.
int runWindow(std::int32_t kind, std::uint32_t width, std::uint32_t height, const char* shotFile, long shotFrame) {
  nimbus::InitConfig config{};
  config.appName = "kvr_wipeview";
  config.configPath = ".";
  config.cachePath = ".";
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 2;
  config.allowSoftwareAdapter = true;
  config.desiredBackend = static_cast<std::uint32_t>(nimbus::Backend::Vulkan);
  const nimbus::InitResult result = nimbus_api_initialize(&config);
  std::printf("window: back end %u, render size %ux%u\n", result.backend, result.windowSize.fbWidth,
              result.windowSize.fbHeight);

  ScrnFader fader(0x000000FF, 30.0f, "wipeview");
  ScrnFader::setWipeScreenSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  const bool opens = kind == 14 || kind == 16 || (kind < 14 && wipeKindType(kind) == 1);
  fader.setFadeState(opens ? ScrnFader::kClosed : ScrnFader::kOpen);
  fader.requestWipe(kind, kind >= 14 ? 0.4f : 0.0f, 0.0f);

  Shot shot;
  if (shotFile != nullptr) shot.file = shotFile;
  bool requested = false, started = false;
  long frame = 0, settled = 0;
  constexpr long kLimit = 1000, kAfterDone = 5, kCaptureWait = 300;
  for (int attempt = 0; attempt < kLimit * 4 && frame < kLimit; ++attempt) {
    nimbus_api_update();
    if (!nimbus_api_begin_frame()) continue;
    if (!started) GXStartup(nullptr, 0), started = true;
    GXSetViewportRect(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f);
    drawPicture();
    fader.update();
    GXSetProjectionMatrix(kPixels, 1);
    fader.draw(0, 0, 640, 480);
    ++frame;
    if (shotFile != nullptr && frame == shotFrame) requested = nimbus_api_request_present_capture(&onCapture, &shot);
    nimbus_api_end_frame();
    const TWipeProbe p = wipeProbe();
    std::printf("frame %3ld: fader state %d, wipe state %u phase %u countdown %3u value %9.4f\n", frame,
                fader.mState, p.state, p.phase, p.countdown, static_cast<double>(p.radius));
    const bool finished = fader.mState == ScrnFader::kOpen || fader.mState == ScrnFader::kClosed;
    if (finished) ++settled;
    if (shotFile != nullptr ? frame >= shotFrame : settled > kAfterDone) break;
  }
  // The capture arrives when the render worker has read the picture back.
  for (long wait = 0; requested && !shotDone(shot) && wait < kCaptureWait; ++wait) {
    nimbus_api_update();
    if (nimbus_api_begin_frame()) nimbus_api_end_frame();
  }
  nimbus_api_shutdown();
  if (shotFile == nullptr) return settled > 0 ? 0 : 1;
  std::lock_guard lock(shot.lock);
  std::printf("shot of frame %ld: %s %s\n", shotFrame, shotFile,
              !requested ? "not accepted" : !shot.done ? "not read back" : shot.saved ? "saved" : "FAILED");
  return shot.saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_wipeview", kUsage,
                                            {{"--widescreen", 1}, {"--window", 0}, {"--shot", 2}});
      code >= 0) {
    return code;
  }
  unsigned long kind = 0, width = 640, height = 448;
  bool window = false;
  const char* shotFile = nullptr;
  unsigned long shotFrame = 0;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--widescreen") == 0 && i + 1 < argc) {
      const float aspect = port::parse_widescreen_aspect(argv[++i]);
      if (aspect <= 0.0f) return usage();
      port::set_widescreen_override_for_test(aspect, -1);
      continue;
    }
    if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
      continue;
    }
    if (std::strcmp(argv[i], "--shot") == 0 && i + 2 < argc) {
      shotFile = argv[++i];
      if (!parseUnsigned(argv[++i], 1000, &shotFrame) || shotFrame == 0) return usage();
      continue;
    }
    unsigned long* slots[] = {&kind, &width, &height};
    const unsigned long limits[] = {17, 4096, 4096};
    if (positional > 2 || !parseUnsigned(argv[i], limits[positional], slots[positional])) return usage();
    ++positional;
  }
  if (positional != 1 && positional != 3) return usage();
  if ((!window && kind > 13) || (shotFile != nullptr && !window)) return usage();
  if (window) {
    return runWindow(static_cast<std::int32_t>(kind), static_cast<std::uint32_t>(width),
                     static_cast<std::uint32_t>(height), shotFile, static_cast<long>(shotFrame));
  }
  wipeInit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (kind == 12 || kind == 13) {
    // No disc here: the pictures count as missing resources, not as fallback files.
    wipeSetTexture(nullptr);
    wipeSetSubTexture(nullptr);
  }
  std::printf("kind %lu (%s) on %lu x %lu, widescreen factor %.4f\n", kind,
              wipeKindType(static_cast<std::int32_t>(kind)) != 0 ? "opens" : "closes", width, height,
              static_cast<double>(port::widescreen_factor()));
  wipeStart(static_cast<std::int32_t>(kind), 0);
  constexpr int kLimit = 1000;
  for (int frame = 1; frame <= kLimit; ++frame) {
    const std::uint8_t state = wipeUpdate(30.0f);
    nimbus::gx::fifo::clear_buffer();
    const std::int32_t pause = wipeCheckMarkPause();
    const TWipeProbe p = wipeProbe();
    std::printf("frame %3d: state %u phase %u countdown %3u value %9.4f%s\n", frame, state, p.phase, p.countdown,
                static_cast<double>(p.radius),
                pause == 1 ? "  pause 1 (writing)" : pause == 2 ? "  pause 2 (final fade)" : "");
    if (state == kWipeDone) {
      std::printf("done after %d drawn frames\n", frame);
      return 0;
    }
  }
  std::printf("not done after %d frames\n", kLimit);
  return 1;
}
