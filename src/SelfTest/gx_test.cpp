// The graphics self-test (see gx_test.h): disc, archive, model loader, GX and presentation, with
// a fixed camera and light and the model turning about y.
#include "port/selftest/gx_test.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "System/GXHooks.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "nimbus/api.h"
#include "nimbus/gx/gx.h"
#include "port/console/dvd/dvd.h"
#include "port/console/mtx/mtx.h"
#include "port/main.h"
#include "port/retrace.h"
#include "port/window_shot.h"

namespace port::gxtest {
namespace {

constexpr std::size_t kMaxPath = 255;
constexpr std::uint32_t kFifoSize = 0x80000;
constexpr std::uint32_t kSystemHeapSize = 0x20000;
constexpr std::uint32_t kLoaderFlags = 0x10100000;
constexpr std::uint32_t kBuckets = 256;
constexpr GXColor kClearColor = {0x30, 0x50, 0x80, 0xFF};
// The largest 24-bit depth, so that anything nearer than the far plane passes the first depth
// comparison at a pixel.
constexpr std::uint32_t kClearDepth = 0xFFFFFF;
constexpr GXColor kLightColor = {0xB0, 0xB0, 0xB0, 0xFF};
constexpr GXColor kAmbient = {0x40, 0x40, 0x40, 0xFF};
constexpr std::uint32_t kChannel0 = 4, kChannel1 = 5;  // colour channels with their alpha
constexpr float kTurnPerFrame = 0.02f;
// Frames a screenshot may take to be read back after the last frame before it counts as failed.
constexpr int kShotGraceFrames = 120;

// Screenshot outcome, set on the graphics layer's read-back thread.
enum ShotState : int { kShotNone, kShotPending, kShotSaved, kShotFailed };
// Shared between threads: the release store in shot_done pairs with the acquire load in
// report_shot.
std::atomic<int> g_shot{kShotNone};

void shot_done(void*, bool saved) { g_shot.store(saved ? kShotSaved : kShotFailed, std::memory_order_release); }

// Prints the screenshot line once its outcome is known; true when it was printed.
bool report_shot(long frame, const std::string& file) {
  const int state = g_shot.load(std::memory_order_acquire);
  // None and pending both mean that there is nothing to print yet.
  if (state != kShotSaved && state != kShotFailed) return false;
  std::fprintf(stderr, "[gxtest] frame %ld: screenshot %s %s\n", frame, file.c_str(),
               state == kShotSaved ? "saved" : "FAILED");
  // Back to none, so one outcome is printed once.
  g_shot.store(kShotNone, std::memory_order_relaxed);
  return true;
}

// Asks for the picture that this frame presents; "FAILED" at once without a window.
void request_shot(const std::string& file) {
  // Pending has to be stored before the request goes out; stored afterwards, it could overwrite an
  // outcome the read-back thread had already delivered.
  g_shot.store(kShotPending, std::memory_order_relaxed);
  if (nimbus_api_get_window() == nullptr) {
    shot_done(nullptr, false);
    return;
  }
  request_window_screenshot(file, &shot_done, nullptr);
}

void dump_display_lists(const Z3DModelInstance& instance, std::uint32_t materials) {
  for (std::uint32_t m = 0; m < materials; ++m) {
    const Z3DDisplayListBuffer* list = instance.mMaterialPackets[m].mDisplayListBuffer;
    const std::uint32_t used = list != nullptr ? list->mUsed : 0;
    const std::uint32_t capacity = list != nullptr ? list->mCapacity : 0;
    std::fprintf(stderr, "[gxtest] material %u DL (%u bytes, capacity %u):", m, used, capacity);
    // Prints 32 bytes to a row. The index is also held below the capacity, so a larger used count
    // cannot lead past the buffer, and with no list both are 0 and mFront is not touched.
    for (std::uint32_t i = 0; i < used && i < capacity; ++i) {
      std::fprintf(stderr, "%s%02x", i % 32 == 0 ? "\n  " : " ", list->mFront[i]);
    }
    std::fprintf(stderr, "\n");
  }
}

void set_frame_state(const Mtx44 projection) {
  GXSetEfbClearValues(kClearColor, kClearDepth);
  GXSetViewportRect(0, 0, 640, 480, 0, 1);
  GXSetScissorRect(0, 0, 640, 480);
  // Type 0 is perspective and has to agree with the way the matrix was built; an orthographic one
  // takes 1.
  GXSetProjectionMatrix(projection, 0);
}

void set_light(const Mtx view) {
  GXLightObject light{};
  const Vec world = {3000.0f, 5000.0f, 8000.0f};
  Vec position;
  // GX lights work in view space, so the world position goes through the view matrix first.
  // Without this the light would move along with the camera.
  MTXTransformPoint(view, &world, &position);
  GXSetupLightPos(&light, position.x, position.y, position.z);
  GXSetupLightDir(&light, 0.0f, 0.0f, -1.0f);
  GXSetupLightColor(&light, kLightColor);
  // Constant terms of 1 with zero linear and quadratic terms: the light neither narrows with angle
  // nor fades with distance.
  GXSetupLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  GXUploadLightObj(&light, 1);
  GXSetChannelAmbient(kChannel0, kAmbient);
  GXSetChannelAmbient(kChannel1, kAmbient);
}

}  // namespace

// Starts from the defaults in Options and replaces just what the environment supplies, so an unset
// variable changes nothing.
Options options_from_environment() {
  Options options;
  if (const char* value = std::getenv("KVR_PORT_GXTEST_MODEL"); value != nullptr) {
    const char* colon = std::strchr(value, ':');
    // Splits at the first colon: "a.szs:/b.bmd" gives the archive "a.szs" and the model "/b.bmd".
    // An archive path above 255 characters leaves both defaults in place, while a longer model
    // path is cut to 255.
    if (colon != nullptr && static_cast<std::size_t>(colon - value) <= kMaxPath) {
      options.archive.assign(value, colon);
      options.model.assign(colon + 1, strnlen(colon + 1, kMaxPath));
    }
  }
  if (const char* value = std::getenv("KVR_PORT_GXTEST_CAM"); value != nullptr) {
    // Reading stops at the first field that is not a number, so "200,900" sets the eye's height
    // and distance and keeps the default target height.
    std::sscanf(value, "%f,%f,%f", &options.eye_height, &options.eye_distance, &options.target_height);
  }
  if (const char* value = std::getenv("KVR_PORT_GXTEST_FRAMES"); value != nullptr) {
    // Text that does not begin with a number gives 0; the loop in run then draws nothing and asks
    // for no screenshot.
    options.frames = std::strtol(value, nullptr, 10);
  }
  if (const char* value = std::getenv("KVR_PORT_GXTEST_SHOT"); value != nullptr && value[0] != '\0') {
    options.shot = value;
  }
  // Its presence alone counts: a value of 0 turns the dump on as well.
  options.dump = std::getenv("KVR_PORT_GXTEST_DUMP") != nullptr;
  return options;
}

// Returns 1 when a setup step fails and 0 once the frame loop is through. A failed screenshot
// shows in the log but does not change the result.
int run() {
  std::fprintf(stderr, "[gxtest] start\n");
  const Options options = options_from_environment();

  ZCODvdRipper::setReadBufferSize(0x1000);
  ZCOHeap* root = ZCOExpHeap::buildRootHeap(1, false);
  if (root == nullptr) {
    std::fprintf(stderr, "[gxtest] no root heap\n");
    return 1;
  }
  ZCOHeap::makeSystemHeap(ZCOExpHeap::create(kSystemHeapSize, root, false));
  ZCOHeap::makeCurrentHeap(root);
  DVDPrepareEntryTable();

  // GX requires its FIFO to be aligned to 32 bytes.
  void* fifo = ZCOHeap::alloc(kFifoSize, 32, nullptr);
  if (fifo == nullptr || !ZMathInitSinCosTable(12)) {
    std::fprintf(stderr, "[gxtest] out of memory for the GX FIFO or the sine table\n");
    return 1;
  }
  GXStartup(fifo, kFifoSize);
  // Recorded display lists run through the layer's GX path, as the game's do.
  installModelDisplayLists();

  const char* archive_path = options.archive.c_str();
  const char* model_path = options.model.c_str();
  // Looks for the text anywhere in the path; without it the file is read with no expansion.
  const std::int32_t expand = options.archive.find(".szs") != std::string::npos ? kZCORipExpand : 0;
  std::uint32_t archive_size = 0;
  void* image = ZCODvdRipper::readPathToMemory(archive_path, nullptr, expand, 0, root, 1, 0, nullptr, &archive_size);
  if (image == nullptr) {
    std::fprintf(stderr, "[gxtest] could not load %s\n", archive_path);
    return 1;
  }
  // The archive must be mounted before the model can be looked up by its path below.
  auto* archive = new ZCOMemArchive(image, archive_size, 0);
  if (!archive->mMounted) {
    std::fprintf(stderr, "[gxtest] %s is not an archive\n", archive_path);
    return 1;
  }
  void* file = ZCOFileLoader::getResourceByPath(model_path);
  if (file == nullptr) {
    std::fprintf(stderr, "[gxtest] %s not found in %s\n", model_path, archive_path);
    return 1;
  }
  const std::uint32_t file_size = ZCOFileLoader::getResourceSize(file, nullptr);
  // 0xFFFFFFFF stands for no known size. The loader is then skipped, and the null model takes the
  // same exit as a failed load.
  Z3DModelResource* model = file_size == 0xFFFFFFFFu
                                ? nullptr
                                : Z3DModelLoaderDataBase::load(file, file_size, kLoaderFlags, model_path);
  if (model == nullptr) {
    std::fprintf(stderr, "[gxtest] Z3DModelLoaderDataBase::load failed\n");
    return 1;
  }
  auto* instance = new Z3DModelInstance();
  auto* opaque = new Z3DPacketBuffer();
  auto* translucent = new Z3DPacketBuffer();
  if (!instance->setup(model, 0, 1) || !opaque->setup(kBuckets) || !translucent->setup(kBuckets)) {
    std::fprintf(stderr, "[gxtest] out of memory for the model instance\n");
    return 1;
  }
  std::fprintf(stderr, "[gxtest] %s: %u joints, %u materials, %u shapes, %u vertices, %u textures\n", model_path,
               model->mJointCount, model->mMaterialCount, model->mShapeCount, model->mVertexData.mPositionCount,
               model->mTextures != nullptr ? model->mTextures->mCount : 0u);

  Mtx44 projection;
  MTXMakePerspectiveProjection(projection, 45.0f, 1.3333334f, 10.0f, 100000.0f);
  Mtx view;
  const Vec eye = {0.0f, options.eye_height, options.eye_distance};
  const Vec up = {0.0f, 1.0f, 0.0f};
  const Vec target = {0.0f, options.target_height, 0.0f};
  MTXMakeViewMatrix(view, &eye, &up, &target);

  // The middle frame: 60 frames give frame 30, a single frame gives frame 0.
  const long shot_frame = options.frames / 2;
  bool shot_open = false;
  for (long i = 0; i < options.frames; ++i) {
    set_frame_state(projection);
    Mtx turn;
    // The angle follows the frame index and not the clock, so frame 50 stands at 50 * 0.02 = 1.0
    // on every run.
    MTXMakeRotation(turn, 'y', static_cast<float>(i) * kTurnPerFrame);
    MTXCopyMatrix(turn, instance->mBaseMatrix);
    MTXCopyMatrix(view, gZ3DSys.mViewMatrix);
    gZ3DSys.resetDrawState();
    set_light(view);
    // The buffers are emptied and installed before submit queues into them; otherwise the previous
    // frame's packets would still be there to draw.
    opaque->clear();
    translucent->clear();
    gZ3DSys.mOpaqueBuffer = opaque;
    gZ3DSys.mTranslucentBuffer = translucent;
    // The turn and the view matrix have to be in place by now, or the model would be computed with
    // the last frame's.
    instance->calcJointsAlt();
    instance->submit();
    instance->calcView();
    // Opaque packets go first, because the translucent ones blend with what is already in the
    // frame.
    gZ3DSys.mDrawMode = 3;
    opaque->drawAll();
    gZ3DSys.mDrawMode = 4;
    translucent->drawAll();
    // Asked for before the retrace wait: the capture is of the picture this frame presents.
    if (i == shot_frame) {
      request_shot(options.shot);
      shot_open = true;
    }
    VIAwaitRetrace();
    // Once, and after the first frame has been drawn, so the dump shows the lists as that frame
    // left them.
    if (i == 0 && options.dump) dump_display_lists(*instance, model->mMaterialCount);
    // The outcome may come some frames later, so it is asked for after each retrace until it has
    // been printed. The line names the captured frame, not the current one.
    if (shot_open && report_shot(shot_frame, options.shot)) shot_open = false;
  }
  // The read-back ends a frame or two after the one it shows.
  for (int wait = 0; shot_open && wait < kShotGraceFrames; ++wait) {
    VIAwaitRetrace();
    if (report_shot(shot_frame, options.shot)) shot_open = false;
  }
  if (shot_open) std::fprintf(stderr, "[gxtest] frame %ld: screenshot %s FAILED\n", shot_frame, options.shot.c_str());
  std::fprintf(stderr, "[gxtest] done (%ld frames)\n", options.frames);
  return 0;
}

}  // namespace port::gxtest
