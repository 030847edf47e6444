// The load side of texture replacement without a GPU: worker counts and queues, reads through a
// virtual reader, the per-frame upload and its budget, failed loads, the loaded-texture cache, and
// dumps with their missing-key reports. Textures made here are records of sizes only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <webgpu/webgpu.h>

#include "nimbus/config.h"
#include "nimbus/gx/objects.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/texture_replacement/dump.h"
#include "nimbus/texture_replacement/gpu_cache.h"
#include "nimbus/texture_replacement/lookup.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/upload.h"
#include "nimbus/texture_replacement/wiring.h"
#include "nimbus/texture_replacement/workers.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

namespace tr = nimbus::texture_replacement;
namespace tp = fixtures::texture_pack;
using texture_replacement_test::kHangGuardMs;
using texture_replacement_test::LogCapture;
using texture_replacement_test::LogLine;
using texture_replacement_test::texture_texts;

constexpr uint64_t kMiB = 1 << 20;

// Virtual files served from memory; optionally the first call blocks until released.
struct MemoryFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  std::mutex mutex;
  std::condition_variable changed;
  // The block applies to one call: it is decided under the mutex together with the increment of
  // calls, so exactly one thread can see calls at 0.
  bool blockFirst = false;
  bool released = false;
  int calls = 0;
  // Threads now between entering and leaving read, blocked time included; mostInside keeps the
  // highest value this reached, which shows whether two reads ever overlapped.
  int inside = 0;
  int mostInside = 0;
  // Set as the last act of the blocked read, after its extra sleep. A caller that finds it false
  // has returned before that read was over.
  bool firstEnded = false;

  // Static, since the reader is a plain function pointer plus a user pointer. The mutex is not
  // held while the first call waits or sleeps, so a second read can still enter and be counted;
  // holding it would hide the overlap these tests look for.
  static bool read(void* user, const char* name, std::vector<uint8_t>& out) {
    auto* self = static_cast<MemoryFiles*>(user);
    bool block = false;
    {
      std::lock_guard lock(self->mutex);
      block = self->blockFirst && self->calls == 0;
      ++self->calls;
      self->mostInside = std::max(self->mostInside, ++self->inside);
      // Wakes wait_for_calls. The blocked call has counted itself by now but has not returned, so
      // a test woken here knows that a read is in progress.
      self->changed.notify_all();
    }
    if (block) {
      std::unique_lock lock(self->mutex);
      // The predicate also covers a release that came before this wait: released stays true, so
      // the wait then ends at once.
      self->changed.wait(lock, [&] { return self->released; });
      // Unlocked for the sleep, so that a clear or stop that returned too early could take the
      // mutex and see firstEnded still false.
      lock.unlock();
      // A wider window for a caller that does not wait for this read to end.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lock.lock();
      self->firstEnded = true;
    }
    std::lock_guard lock(self->mutex);
    --self->inside;
    const auto it = self->files.find(name);
    if (it == self->files.end()) return false;
    out = it->second;
    return true;
  }
  // The reader carries a bare pointer to this object, so the object has to outlive each read made
  // through it.
  tr::VirtualReader reader() { return {&MemoryFiles::read, this}; }
  // Counts entries and not finished reads. The count never goes down, so a call that came earlier
  // satisfies the wait too. There is no timeout.
  void wait_for_calls(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// An RGBA8 DDS of one level in one colour.
std::vector<uint8_t> flat_dds(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
  std::vector<uint8_t> texels(size_t{width} * height * 4);
  for (size_t i = 0; i < texels.size(); i += 4) std::memcpy(&texels[i], rgba, 4);
  return tp::dds_bytes(tp::dds_header(tp::DdsKind::Rgba8, width, height, 1), texels);
}

// A key without a palette: the second hash is 0 and the last flag false. The default format 6 is
// the number that ends the file names in these tests, so a key built here can match one parsed
// from such a name.
tr::TextureKey key_of(uint32_t width, uint32_t height, uint64_t hash, uint32_t format = 6) {
  return tr::TextureKey{hash, 0, width, height, format, false};
}

// Only the fields that the size arithmetic needs are set. One RGBA8 level of 64 x 64 counts as 64
// * 64 * 4 = 16384 bytes against the loaded budget.
nimbus::gfx::TextureRefPtr fake_texture(uint32_t width, uint32_t height) {
  auto t = std::make_shared<nimbus::gfx::TextureRef>();
  t->width = width;
  t->height = height;
  t->format = WGPUTextureFormat_RGBA8Unorm;
  t->mipCount = 1;
  return t;
}

class TextureLoadTest : public ::testing::Test {
 protected:
  // The replacement state is shared by the whole process, so reset runs here as well as in
  // TearDown; a test then does not depend on what ran before it.
  void SetUp() override {
    nimbus::InitConfig config{};
    config.cachePath = mCache.path().c_str();
    config.logLevel = 0;
    nimbus::set_config(config);
    mLog = std::make_unique<LogCapture>();
    tr::install_texture_replacement();
    reset();
  }
  void TearDown() override {
    // Reset goes first so that the workers are gone before the log capture is destroyed.
    reset();
    // The dump tests turn this on in the global configuration, which outlives the fixture.
    nimbus::config().dumpTextures = false;
    mLog.reset();
  }
  static void reset() {
    // Shutdown has to come before the worker count is set, because a new count is ignored while
    // workers run.
    tr::shutdown();
    tr::set_hardware_threads_for_test(0);
    // A count of 0 means that none is configured, and the pool then derives its size from the
    // hardware threads.
    tr::set_worker_count(0);
    tr::set_loaded_budget_for_test(tr::kLoadedTextureBudget);
    // Tests plant entries in this index by hand, so it is emptied by hand too.
    nimbus::gfx::registration_index().clear();
  }
  // Takes the lines captured so far. Tests also call it for that effect alone, to discard what
  // their setup logged before the part they check.
  std::vector<LogLine> lines() { return mLog->take(); }

  platform::test::ScratchDir mCache;
  std::unique_ptr<LogCapture> mLog;
};

// ---- Workers ------------------------------------------------------------------------------------

TEST(WorkerCount, HalfTheHardwareThreadsBetweenOneAndFour) {
  struct Case {
    uint32_t configured, hardware, expected;
  };
  // Halving rounds down and is then clamped: 5 gives 2, 16 gives 8 and is cut to 4, and 0 or 1
  // gives 0 and is raised to 1. A configured count skips both steps, so 7 stands above the cap and
  // also with an unknown hardware count of 0.
  for (const Case& c : {Case{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 5, 2}, {0, 6, 3}, {0, 8, 4}, {0, 16, 4},
                        {7, 16, 7}, {7, 0, 7}}) {
    EXPECT_EQ(tr::worker_count_for(c.configured, c.hardware), c.expected)
        << "configured " << c.configured << ", hardware " << c.hardware;
  }
}

TEST_F(TextureLoadTest, PoolStartsTheCountOfItsMachineAndKeepsItWhileRunning) {
  struct Case {
    uint32_t hardware;
    size_t expected;
  };
  for (const Case& c : {Case{5, 2}, {16, 4}, {1, 1}}) {
    // The fixture left the configured count at 0, so the hardware number alone decides here: 5
    // threads give 2 workers.
    tr::set_hardware_threads_for_test(c.hardware);
    tr::start_workers();
    EXPECT_EQ(tr::worker_thread_count(), c.expected) << c.hardware << " hardware threads";
    tr::stop_workers();
    EXPECT_EQ(tr::worker_thread_count(), 0u);
  }
  tr::set_worker_count(7);
  tr::start_workers();
  EXPECT_EQ(tr::worker_thread_count(), 7u);
  tr::set_worker_count(6);  // ignored while workers run
  // A restart still gives 7, which shows that the refused 6 was dropped and not kept for the next
  // start. Setting it between a stop and a start does take effect.
  tr::stop_workers();
  tr::start_workers();
  EXPECT_EQ(tr::worker_thread_count(), 7u);
  tr::stop_workers();
  tr::set_worker_count(6);
  tr::start_workers();
  EXPECT_EQ(tr::worker_thread_count(), 6u);
}

TEST_F(TextureLoadTest, QueuesRenewRequestsAndCancelOnlyTheirId) {
  // With the pool paused, jobs stay in their queues, where the test can inspect them.
  tr::set_paused(true);
  tr::ReplacementState& s = tr::replacement_state();
  tr::LoadRequest a;
  a.registrationId = 11;
  a.kind = tr::RegistrationKind::VirtualFile;
  a.name = "a/tex1_4x4_01_6.png";
  tr::LoadRequest b = a;
  b.registrationId = 12;
  // The upper-case extension is deliberate: this file must still count as a DDS and get a preview
  // job.
  b.name = "b/tex1_4x4_02_6.DDS";
  tr::queue_full_load(a);
  tr::queue_full_load(b);
  tr::queue_full_load(a);
  tr::queue_preview_load(a);  // PNG: no preview
  tr::queue_preview_load(b);
  tr::queue_preview_load(b);  // already queued
  {
    std::lock_guard lock(s.poolMutex);
    ASSERT_EQ(s.fullQueue.size(), 2u);
    EXPECT_EQ(s.fullQueue[0].request.registrationId, 11u);
    // Each full request takes the next number, a repeated one included: a gets 1, b gets 2, then a
    // is renewed to 3. The renewal adds no second entry, and a keeps its place at the front of the
    // queue.
    EXPECT_EQ(s.requested.at(11), 3u);
    EXPECT_EQ(s.requested.at(12), 2u);
    ASSERT_EQ(s.previewQueue.size(), 1u);
    EXPECT_EQ(s.previewQueue[0].request.registrationId, 12u);
  }
  // One call has to clear all four places that know the id: both queues, the request number and
  // the set of queued previews. An id left in one of the sets could make a later request look as
  // if it were already queued.
  tr::cancel_jobs(12);
  {
    std::lock_guard lock(s.poolMutex);
    ASSERT_EQ(s.fullQueue.size(), 1u);
    EXPECT_EQ(s.fullQueue[0].request.registrationId, 11u);
    EXPECT_TRUE(s.previewQueue.empty());
    EXPECT_FALSE(s.requested.contains(12));
    EXPECT_FALSE(s.previewIds.contains(12));
    EXPECT_TRUE(s.finished.empty()) << "a paused pool ran a job";
  }
  tr::stop_workers();
  // Paused before queueing, so that no worker can run b's job before its request number is read.
  tr::set_paused(true);
  tr::queue_full_load(b);
  std::lock_guard lock(s.poolMutex);
  EXPECT_EQ(s.requested.at(12), 1u) << "the request counter starts again after a stop";
}

// Two reads through one registration's gate (its preview and its full load, on two workers) never
// run inside the reader at once; clear returns only after the running read has ended.
TEST_F(TextureLoadTest, ReadsOfOneGateAreSerialisedAndClearWaitsForThem) {
  // More than one worker is essential. With a single worker the preview and the full load would
  // run one after the other even without a gate, and the test would prove nothing.
  tr::set_worker_count(3);
  MemoryFiles files;
  files.blockFirst = true;
  const uint8_t red[4] = {255, 0, 0, 255};
  const std::string name = "pack/tex1_8x8_00000000000000aa_6.dds";
  files.files[name] = flat_dds(8, 8, red);
  // Registering a file queues its preview by itself, which is why a read can be awaited before any
  // lookup has been made.
  const tr::RegistrationHandle handle = tr::register_file(name, files.reader(), 0);
  ASSERT_NE(handle.id, 0u);
  files.wait_for_calls(1);  // the preview is inside the reader
  {
    tr::ReplacementState& s = tr::replacement_state();
    std::lock_guard lock(s.registryMutex);
    // The lookup queues the full load, the second job for the same gate. The result has a value
    // but a null texture: the key is registered and nothing is loaded for it yet. The registry
    // mutex is held around the call.
    const tr::LookupResult r = tr::get_replacement(handle.key);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texture, nullptr);
  }
  // Shared ownership keeps the gate alive after clear has removed the registration it came from,
  // so the loop below can still look at it.
  std::shared_ptr<tr::VirtualReadState> gate;
  {
    tr::ReplacementState& s = tr::replacement_state();
    std::lock_guard lock(s.registryMutex);
    gate = tr::find_registration(handle.key, handle.id)->readGate;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a second read to enter
  std::atomic<bool> endedBeforeClearReturned{false};
  // Clear blocks until the running read ends, and that read ends only after release, so the two
  // calls need different threads.
  std::thread clearer([&] {
    tr::clear();
    std::lock_guard lock(files.mutex);
    endedBeforeClearReturned = files.firstEnded;
  });
  // Waits until clear has marked the gate as cancelled. If the read were released earlier, it
  // could end before clear began, and the check would pass without testing the wait. The loop also
  // relies on the gate's mutex being free while a read is inside the reader.
  for (;;) {
    std::lock_guard lock(gate->mutex);
    if (gate->cancelled) break;
  }
  files.release();
  clearer.join();
  EXPECT_TRUE(endedBeforeClearReturned) << "clear returned while a read was still inside the reader";
  std::lock_guard lock(files.mutex);
  EXPECT_EQ(files.mostInside, 1) << "two reads of one gate ran at once";
}

// A stop while a worker is inside the reader returns once that job has ended, and its result is
// dropped; the load side is empty afterwards.
TEST_F(TextureLoadTest, StopWaitsForTheRunningJobAndDropsItsResult) {
  MemoryFiles files;
  files.blockFirst = true;
  const uint8_t red[4] = {255, 0, 0, 255};
  const std::string name = "tex1_8x8_00000000000000ab_6.dds";
  files.files[name] = flat_dds(8, 8, red);
  const tr::RegistrationHandle handle = tr::register_file(name, files.reader(), 0);
  ASSERT_NE(handle.id, 0u);
  files.wait_for_calls(1);
  std::atomic<bool> endedBeforeStopReturned{false};
  // The stop waits for a job that cannot end before release, so it needs a thread of its own.
  std::thread stopper([&] {
    tr::stop_workers();
    std::lock_guard lock(files.mutex);
    endedBeforeStopReturned = files.firstEnded;
  });
  while (tr::worker_thread_count() != 0) std::this_thread::yield();  // the stop has begun
  // The worker count was already 0 while the job still sat in the reader, so that count says that
  // a stop has begun and not that the threads have ended.
  files.release();
  stopper.join();
  EXPECT_TRUE(endedBeforeStopReturned) << "the stop returned while a job was still running";
  tr::ReplacementState& s = tr::replacement_state();
  std::lock_guard lock(s.poolMutex);
  EXPECT_TRUE(s.finished.empty()) << "a result that ended after the stop was kept";
  EXPECT_TRUE(s.previewIds.empty());
  EXPECT_TRUE(s.requested.empty());
}

TEST_F(TextureLoadTest, WaitingForCompletions) {
  // Id 5 has no registration here; a count of 0 is met even by an id that never completed
  // anything.
  EXPECT_TRUE(tr::wait_for_completions(5, 0, kHangGuardMs)) << "a count of 0 is reached at once";
  EXPECT_FALSE(tr::wait_for_completions(5, 1, 0)) << "a timeout of 0 checks once";
}

// ---- Per-frame upload ---------------------------------------------------------------------------

TEST(UploadSize, RowsOfWholeBlocksPaddedTo256Bytes) {
  struct Case {
    uint32_t format, width, height, mips;
    uint64_t expected;
  };
  // A 2-pixel RGBA8 row is 8 bytes and pads to 256, so 2 rows take 512. BC1 counts rows of 4 x 4
  // blocks at 8 bytes a block: 8 x 8 has 2 rows and its 4 x 4 level has 1, which makes 3 * 256. A
  // row of 200 R16 pixels is 400 bytes and pads to 512.
  for (const Case& c : {Case{WGPUTextureFormat_RGBA8Unorm, 2, 2, 1, 2 * 256},
                        {WGPUTextureFormat_RGBA8Unorm, 1024, 2048, 1, 8 * kMiB},
                        {WGPUTextureFormat_RGBA8Unorm, 4, 4, 3, 4 * 256 + 2 * 256 + 256},
                        {WGPUTextureFormat_BC1RGBAUnorm, 8, 8, 2, 2 * 256 + 256},
                        {WGPUTextureFormat_BC1RGBAUnorm, 4096, 4096, 1, 1024 * 8192},
                        {WGPUTextureFormat_R16Sint, 200, 1, 1, 512}}) {
    // The image holds no pixel data: the upload size follows from format, dimensions and level
    // count alone.
    nimbus::gfx::TextureImage image;
    image.format = c.format;
    image.width = c.width;
    image.height = c.height;
    image.mipCount = c.mips;
    EXPECT_EQ(tr::upload_size(image), c.expected) << c.format << " " << c.width << "x" << c.height << " " << c.mips;
  }
}

// Two 8 MiB images finished in one frame: the later request first, the other in the next frame.
TEST_F(TextureLoadTest, TwoEightMiBImagesGoOverTwoFramesNewestRequestFirst) {
  MemoryFiles files;
  const uint8_t colours[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
  std::vector<tr::RegistrationHandle> handles;
  for (int i = 0; i < 2; ++i) {
    // The key is parsed from this name: width x height, the hash as 16 hex digits, then the
    // format. The two files differ only in the hash, a0 and a1.
    const std::string name = fmt::format("tex1_1024x2048_{:016x}_6.dds", 0xa0 + i);
    files.files[name] = flat_dds(1024, 2048, colours[i]);
    handles.push_back(tr::register_file(name, files.reader(), 0));
    ASSERT_NE(handles.back().id, 0u);
  }
  tr::ReplacementState& s = tr::replacement_state();
  {
    std::lock_guard lock(s.registryMutex);
    // The order of the lookups is the order of the requests, so handles[1] holds the newer one.
    for (const auto& h : handles) ASSERT_TRUE(tr::get_replacement(h.key).has_value());
  }
  // Completions are counted per registration, and a preview counts as one. Waiting for 2 ensures
  // that both full images are ready before the first frame, so the order of uploading does not
  // depend on which worker finished first.
  for (const auto& h : handles) ASSERT_TRUE(tr::wait_for_completions(h.id, 2, kHangGuardMs));  // preview, full
  // One level of 1024 x 2048 RGBA8 has rows of 4096 bytes, already a multiple of 256, so it costs
  // 4096 * 2048 = 8 MiB. One such image uses up the frame, and the other stays pending without
  // being lost.
  const tr::UploadStats first = tr::upload_completed();
  EXPECT_EQ(first.uploaded, 1u);
  EXPECT_EQ(first.bytes, 8 * kMiB);
  EXPECT_EQ(first.pending, 1u);
  {
    std::lock_guard lock(s.registryMutex);
    EXPECT_EQ(tr::find_loaded(handles[0].key), nullptr) << "the older request was uploaded first";
    const tr::LoadedTexture* b = tr::find_loaded(handles[1].key);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->complete);
    EXPECT_EQ(b->registrationId, handles[1].id);
    EXPECT_EQ(b->texture->width, 1024u);
    EXPECT_TRUE(b->texture->isReplacement);
  }
  EXPECT_EQ(tr::pending_upload_count(), 1u);
  const tr::UploadStats second = tr::upload_completed();
  EXPECT_EQ(second.uploaded, 1u);
  EXPECT_EQ(second.bytes, 8 * kMiB);
  EXPECT_EQ(second.pending, 0u);
  {
    std::lock_guard lock(s.registryMutex);
    EXPECT_NE(tr::find_loaded(handles[0].key), nullptr);
    // Complete now: a lookup asks for nothing more.
    const tr::LookupResult r = tr::get_replacement(handles[0].key);
    ASSERT_TRUE(r.has_value());
    EXPECT_NE(r->texture, nullptr);
  }
  // An upload ends its request, and the lookup just above found a complete texture and so started
  // no new one.
  EXPECT_EQ(tr::requested_count(), 0u);
  const tr::UploadStats third = tr::upload_completed();
  EXPECT_EQ(third.uploaded, 0u);
  EXPECT_EQ(third.bytes, 0u);
}

// A texture larger than the device can make is a failed load: never uploaded or counted, and
// lookups stop asking for it.
TEST_F(TextureLoadTest, ImageAboveTheDeviceLimitIsAFailedLoad) {
  MemoryFiles files;
  const uint8_t grey[4] = {90, 90, 90, 255};
  // The width of 16384 is past the limit of 8192 that TexturesTheDeviceCannotMakeAreRefused pins
  // down. The file itself is well formed, so reading it succeeds and the failure comes at the
  // upload.
  const std::string name = "tex1_16384x4_00000000000000b1_6.dds";
  files.files[name] = flat_dds(16384, 4, grey);
  const tr::RegistrationHandle h = tr::register_file(name, files.reader(), 0);
  tr::ReplacementState& s = tr::replacement_state();
  {
    std::lock_guard lock(s.registryMutex);
    ASSERT_TRUE(tr::get_replacement(h.key).has_value());
  }
  ASSERT_TRUE(tr::wait_for_completions(h.id, 2, kHangGuardMs));
  const tr::UploadStats stats = tr::upload_completed();
  EXPECT_EQ(stats.uploaded, 0u);
  EXPECT_EQ(stats.bytes, 0u);
  // The refused image is dropped in this frame; left pending, it would be tried again in each
  // later one.
  EXPECT_EQ(stats.pending, 0u);
  {
    std::lock_guard lock(s.registryMutex);
    EXPECT_EQ(tr::find_loaded(h.key), nullptr);
    // The failure is remembered by registration id. The registration itself stays, so a lookup
    // still finds the key, returns a null texture and queues no further load.
    EXPECT_TRUE(s.failedIds.contains(h.id));
    const tr::LookupResult r = tr::get_replacement(h.key);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texture, nullptr);
  }
  EXPECT_EQ(tr::requested_count(), 0u) << "a failed load was asked for again";
}

// A stored preview of the current registration makes the texture cache let go of what it made
// for that registration; a result whose registration went before the frame makes nothing.
TEST_F(TextureLoadTest, PreviewsAnnounceThemselvesAndStaleResultsAreDropped) {
  MemoryFiles files;
  const uint8_t red[4] = {255, 0, 0, 255};
  const std::string small = "tex1_32x32_00000000000000d1_6.dds";
  const std::string large = "tex1_128x128_00000000000000d2_6.dds";
  files.files[small] = flat_dds(32, 32, red);
  files.files[large] = flat_dds(128, 128, red);
  const tr::RegistrationHandle a = tr::register_file(small, files.reader(), 0);
  const tr::RegistrationHandle b = tr::register_file(large, files.reader(), 0);
  // Only the preview is awaited for a, as no lookup has asked for its full load.
  ASSERT_TRUE(tr::wait_for_completions(a.id, 1, kHangGuardMs));
  {
    tr::ReplacementState& s = tr::replacement_state();
    std::lock_guard lock(s.registryMutex);
    ASSERT_TRUE(tr::get_replacement(b.key).has_value());  // a full load of b
  }
  ASSERT_TRUE(tr::wait_for_completions(b.id, 2, kHangGuardMs));
  auto& index = nimbus::gfx::registration_index();
  // Stands in for the texture cache having made something for each registration. The upload must
  // drop the entry of a, whose preview is stored, and leave that of b alone.
  index[a.id] = {1};
  index[b.id] = {2};
  // Removed after both of its jobs finished and before the frame, so its results are waiting with
  // no registration left to receive them.
  tr::unregister(b);
  const tr::UploadStats stats = tr::upload_completed();
  // Previews are not counted as uploads, and the only full image belonged to the removed b.
  EXPECT_EQ(stats.uploaded, 0u);
  EXPECT_EQ(stats.pending, 0u);
  EXPECT_FALSE(index.contains(a.id)) << "the texture cache kept what it made before the preview";
  EXPECT_TRUE(index.contains(b.id)) << "a removed registration's result dropped textures";
  EXPECT_EQ(tr::pending_upload_count(), 0u);
  tr::ReplacementState& s = tr::replacement_state();
  std::lock_guard lock(s.registryMutex);
  EXPECT_EQ(tr::find_loaded(b.key), nullptr);
  const tr::Registration* r = tr::find_registration(a.key, a.id);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->preview.has_value());
  // An image of 32 x 32 is small enough for its preview to be the entire image, so the preview
  // keeps the width of 32.
  EXPECT_TRUE(r->previewFull);
  EXPECT_EQ(r->preview->width, 32u);
}

TEST_F(TextureLoadTest, TexturesTheDeviceCannotMakeAreRefused) {
  struct Case {
    const char* what;
    uint32_t format, width, height, mips;
    int64_t dataBytes;  // -1: exactly what the levels need
    bool made;
  };
  // Each refused case breaks one rule while the rest fits. A 4 x 4 image has 3 levels (4, 2, 1),
  // so a fourth is refused although its 88 bytes are supplied; a BC1 width of 6 is no multiple of
  // 4; and 63 bytes fall one short of the 64 that a 4 x 4 RGBA8 level needs.
  const Case cases[] = {
      {"plain", WGPUTextureFormat_RGBA8Unorm, 4, 4, 3, -1, true},
      {"at the limit", WGPUTextureFormat_RGBA8Unorm, 8192, 1, 1, -1, true},
      {"past the limit", WGPUTextureFormat_RGBA8Unorm, 8193, 1, 1, -1, false},
      {"zero height", WGPUTextureFormat_RGBA8Unorm, 4, 0, 1, 0, false},
      {"no levels", WGPUTextureFormat_RGBA8Unorm, 4, 4, 0, 64, false},
      {"chain past 1x1", WGPUTextureFormat_RGBA8Unorm, 4, 4, 4, 4 * 4 * 4 + 2 * 2 * 4 + 4 + 4, false},
      {"partial blocks", WGPUTextureFormat_BC1RGBAUnorm, 6, 8, 1, 32, false},
      {"short data", WGPUTextureFormat_RGBA8Unorm, 4, 4, 1, 63, false},
  };
  for (const Case& c : cases) {
    nimbus::gfx::TextureImage image;
    image.format = c.format;
    image.width = c.width;
    image.height = c.height;
    image.mipCount = c.mips;
    const uint64_t n = c.dataBytes >= 0 ? uint64_t(c.dataBytes) : nimbus::gfx::texture_data_size(c.format, c.width, c.height, c.mips);
    // At least one byte is reserved even when n is 0. The size is then set by hand, so that a case
    // can state fewer bytes than its levels need.
    image.data.reserve(n == 0 ? 1 : n, true);
    image.data.size = n;
    tr::LoadRequest request;
    request.registrationId = 42;
    const nimbus::gfx::TextureRefPtr t = tr::create_gpu_texture(request, image);
    EXPECT_EQ(t != nullptr, c.made) << c.what;
    if (t != nullptr) {
      EXPECT_TRUE(t->isReplacement);
      EXPECT_EQ(t->gxFormat, 0xFFFFFFFFu);
      EXPECT_EQ(t->mipCount, c.mips);
      EXPECT_FALSE(t->mipsDiffer);
    }
  }
}

// ---- Loaded textures ----------------------------------------------------------------------------

TEST_F(TextureLoadTest, LoadedTexturesTrimTheLeastRecentlyUsedPastTheBudget) {
  // 64 * 64 * 4 = 16384 bytes, so the budget of three such textures is 49152.
  const uint64_t one = 64 * 64 * 4;
  tr::set_loaded_budget_for_test(3 * one);
  tr::ReplacementState& s = tr::replacement_state();
  // Held for the whole test, as the other tests hold it around their calls to find_loaded.
  std::lock_guard lock(s.registryMutex);
  const tr::ReplacementKey a{key_of(64, 64, 1)}, b{key_of(64, 64, 2)}, c{key_of(64, 64, 3)}, d{key_of(64, 64, 4)};
  // Planted for registration 2, which b is stored under, to show that trimming b also clears the
  // index entry of its registration.
  nimbus::gfx::registration_index()[2] = {77};
  tr::put_loaded(a, 1, fake_texture(64, 64), true);
  tr::put_loaded(b, 2, fake_texture(64, 64), true);
  tr::put_loaded(c, 3, fake_texture(64, 64), true);
  EXPECT_EQ(s.loaded.bytes, 3 * one);
  // Makes a the most recently used, so the order from oldest to newest is now b, c, a.
  tr::touch_loaded(*tr::find_loaded(a));
  // A fourth texture brings the total to 65536 bytes, 16384 over the budget, and dropping b alone
  // is enough.
  tr::put_loaded(d, 4, fake_texture(64, 64), false);
  EXPECT_EQ(tr::find_loaded(b), nullptr) << "the least recently used goes first";
  EXPECT_FALSE(nimbus::gfx::registration_index().contains(2)) << "the texture cache still holds what b made";
  for (const auto& k : {a, c, d}) EXPECT_NE(tr::find_loaded(k), nullptr);
  EXPECT_EQ(s.loaded.count, 3u);
  EXPECT_EQ(s.loaded.bytes, 3 * one);
  EXPECT_FALSE(tr::find_loaded(d)->complete);

  // The old size of c must be taken off before the new one is added: a and d give 32768 and the 32
  // x 64 texture 8192, together 40960. Replacing also changes the registration id from 3 to 5.
  tr::put_loaded(c, 5, fake_texture(32, 64), true);  // replaces c's entry
  EXPECT_EQ(s.loaded.count, 3u);
  EXPECT_EQ(s.loaded.bytes, 2 * one + one / 2);
  EXPECT_EQ(tr::find_loaded(c)->registrationId, 5u);

  // 128 * 128 * 4 = 65536 is more than the budget of 49152. The trim goes from the oldest entry
  // on, so it removes the other three first, is still over, and then removes the new one as well.
  tr::put_loaded(b, 6, fake_texture(128, 128), true);  // larger than the whole budget
  EXPECT_EQ(tr::find_loaded(b), nullptr);
  EXPECT_EQ(s.loaded.count, 0u) << "the trim took everything older too";
  EXPECT_EQ(s.loaded.bytes, 0u);
  EXPECT_TRUE(s.loaded.recency.empty());

  // A null texture is not stored, so no entry can exist without something to draw.
  tr::put_loaded(a, 7, nullptr, true);
  EXPECT_EQ(tr::find_loaded(a), nullptr);
}

// ---- Dumps --------------------------------------------------------------------------------------

// A GX RGBA8 texture of one colour: 4 x 4 tiles of 16 A/R pairs, then 16 G/B pairs.
std::vector<uint8_t> gx_rgba8(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
  const uint32_t tiles = ((width + 3) / 4) * ((height + 3) / 4);
  std::vector<uint8_t> out;
  for (uint32_t t = 0; t < tiles; ++t) {
    for (int i = 0; i < 16; ++i) out.insert(out.end(), {rgba[3], rgba[0]});
    for (int i = 0; i < 16; ++i) out.insert(out.end(), {rgba[1], rgba[2]});
  }
  return out;
}

GXTextureObject texture_object(void* data, uint32_t width, uint32_t height, uint32_t format, uint32_t tlut = 0) {
  GXTextureObject t{};
  // Packs width - 1 from bit 0, height - 1 from bit 10 and the format from bit 20. For 2 x 2 in
  // format 6 that is 1 | 1 << 10 | 6 << 20 = 0x600401.
  t.image0 = (width - 1) | (height - 1) << 10 | format << 20;
  t.imageData = data;
  // With this field at all ones, the format stands only in image0.
  // FormatsWithoutADumpAreReportedButNotWritten overwrites the field to give a format of its own.
  t.format = 0xFFFFFFFF;
  t.tlutName = tlut;
  return t;
}


TEST(NearMiss, ReasonsFollowSizeHashAndWidth) {
  const tr::TextureKey missing{0x11, 0x22, 16, 8, 9, true};
  struct Case {
    tr::TextureKey registered;
    const char* expected;  // nullptr: no candidate
  };
  // Format and palette flag have to agree before anything else counts: the last two cases share
  // the texture hash and size and are still no candidates. Among the rest, the reason names the
  // closest match, and equal width is the least that counts, so 16 x 4 qualifies for 16 x 8 while
  // 32 x 8 with another hash does not.
  const Case cases[] = {
      {{0x11, 0x99, 16, 8, 9, true}, "same texture/dimensions"},
      {{tr::kAnyTexture, 0x22, 16, 8, 9, true}, "same dimensions"},
      {{0x11, 0x22, 32, 4, 9, true}, "same texture hash"},
      {{0x55, 0x22, 16, 4, 9, true}, "same width/format"},
      {{0x55, 0x22, 32, 8, 9, true}, nullptr},
      {{0x11, 0x22, 16, 8, 8, true}, nullptr},
      {{0x11, 0, 16, 8, 9, false}, nullptr},
  };
  for (const Case& c : cases) {
    const auto reason = tr::near_miss_reason(missing, c.registered);
    if (c.expected == nullptr) {
      EXPECT_FALSE(reason.has_value()) << tr::key_text(c.registered) << ": " << reason.value_or("");
    } else {
      EXPECT_EQ(reason.value_or("(none)"), c.expected) << tr::key_text(c.registered);
    }
  }
}

TEST_F(TextureLoadTest, MissingKeyIsReportedOnceWithNearMissesAndDumped) {
  nimbus::config().dumpTextures = true;
  const uint8_t colour[4] = {10, 200, 30, 255};
  std::vector<uint8_t> texels = gx_rgba8(2, 2, colour);
  const GXTextureObject texture = texture_object(texels.data(), 2, 2, 6);
  const tr::TextureKey missing{0xabc, 0, 2, 2, 6, false};
  // Ten near misses of the same width and format with other heights and hashes, and one of another
  // format, which is no candidate.
  std::vector<uint8_t> raw(64);
  // Heights run from 4 to 13 and hashes from 0x100 to 0x109, so width and format are all that
  // these share with the missing key.
  for (uint32_t i = 0; i < 10; ++i) {
    const tr::TextureKey k{0x100 + i, 0, 2, 4 + i, 6, false};
    ASSERT_NE(tr::register_memory(tr::ReplacementKey{k}, {raw.data(), raw.size(), 2, 2, 1, 6, "raw"}, 0).id, 0u);
  }
  // Has the hash and size of the missing key, but format 4 in place of 6 rules it out.
  ASSERT_NE(tr::register_memory(tr::ReplacementKey{key_of(2, 2, 0xabc, 4)}, {raw.data(), raw.size(), 2, 2, 1, 4, ""}, 0).id, 0u);
  // Discards whatever the registrations logged, so that only the lines of the lookups are counted.
  lines();

  // The same key is missed in three frames, and the later two must neither log nor dump again.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(tr::find_for_palette_texture(texture, missing).has_value());
  const std::vector<std::string> got = texture_texts(lines());
  // One line for the missing key, eight candidates, and one line for the rest: 10 candidates less
  // the 8 listed leaves 2 omitted.
  ASSERT_EQ(got.size(), 10u) << fmt::format("{}", fmt::join(got, "\n"));
  EXPECT_EQ(got[0], "texture_replacement: missing runtime key 2x2 tex=0000000000000abc fmt=6");
  for (int i = 1; i <= 8; ++i) {
    EXPECT_TRUE(got[i].starts_with("texture_replacement: candidate (same width/format) 2x")) << got[i];
    EXPECT_TRUE(got[i].ends_with(" fmt=6 path=")) << got[i];
  }
  EXPECT_EQ(got[9], "texture_replacement: omitted 2 additional candidate(s) for missing key 2x2 tex=0000000000000abc fmt=6");

  const std::filesystem::path dumps = std::filesystem::path(mCache.path()) / "texture_dumps";
  const std::filesystem::path file = dumps / "tex1_2x2_0000000000000abc_6.dds";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dumps), {}), 1) << "one dump, not one per frame";
  // A header of 128 bytes and 2 * 2 * 4 = 16 bytes of pixels.
  ASSERT_EQ(std::filesystem::file_size(file), 144u);
  std::vector<uint8_t> bytes(144);
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  EXPECT_EQ(std::memcmp(bytes.data(), "DDS ", 4), 0);
  // Pixel p starts at byte 128 + 4p, so the last one covers 140 to 143. Comparing in RGBA order
  // shows that the dump undid the split into A/R and G/B pairs.
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128 + p * 4, bytes.begin() + 132 + p * 4),
              std::vector<uint8_t>(colour, colour + 4))
        << "pixel " << p;
  }
  // The dump parses back to the key it was reported under.
  EXPECT_EQ(tr::parse_replacement_file_name(file.filename().string()), missing);

  // After a clear the key is reported again.
  tr::clear();
  lines();
  // The clear removed the ten registrations too, so the new report is a single line without
  // candidates.
  tr::find_for_palette_texture(texture, missing);
  EXPECT_EQ(texture_texts(lines()).size(), 1u);
}

TEST_F(TextureLoadTest, FormatsWithoutADumpAreReportedButNotWritten) {
  nimbus::config().dumpTextures = true;
  std::vector<uint8_t> texels(8 * 8 * 4, 7);
  // Slot 3 of the shared GX state is emptied, so the first case names a slot that exists but holds
  // no palette.
  nimbus::gx::decoded_state().tluts[3] = nimbus::gx::TlutBinding{};  // empty slot
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t tlut;
    bool hasPalette;
  };
  for (const Case& c : {Case{"C8 with an empty palette slot", 9, 3, true}, {"C8 naming no slot", 9, 20, true},
                        {"RGBA8 passed through", 70, 0, false}}) {
    const GXTextureObject texture = texture_object(texels.data(), 8, 8, 0);
    GXTextureObject t = texture;
    t.format = c.format;
    t.tlutName = c.tlut;
    // Adding format and slot gives each case its own hash (0x1240, 0x1251, 0x127a). With equal
    // hashes, the rule of one report per key could silence a later case.
    const tr::TextureKey key{0x1234 + c.format + c.tlut, c.hasPalette ? 0x77u : 0u, 8, 8, c.format, c.hasPalette};
    lines();
    tr::find_for_palette_texture(t, key);
    const std::vector<std::string> got = texture_texts(lines());
    ASSERT_EQ(got.size(), 1u) << c.what;
    // The report must come even though no dump can be written: the two do not depend on each
    // other.
    EXPECT_TRUE(got[0].starts_with("texture_replacement: missing runtime key 8x8")) << c.what << ": " << got[0];
    EXPECT_FALSE(tr::dump_texture(key, t)) << c.what;
  }
  // 0x1234 + 70 is 0x127a, so this is the name that a dump of the last case would have had.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mCache.path()) / "texture_dumps" /
                                       "tex1_8x8_000000000000127a_70.dds"));
}

}  // namespace

namespace {

// Readers that serve, refuse, throw or stall, all behind names that parse.
struct HostileFiles {
  static bool read(void* user, const char* name, std::vector<uint8_t>& out) {
    auto* self = static_cast<HostileFiles*>(user);
    self->calls.fetch_add(1);
    const std::string_view n(name);
    // Runs on a worker, where an exception that left the thread would end the whole process, so
    // the load has to catch it and count as failed.
    if (n.find("_00000000000000c1_") != std::string_view::npos) throw std::runtime_error("a reader that throws");
    if (n.find("_00000000000000c2_") != std::string_view::npos) return false;
    // The delay makes it likely that a clear, unregister or shutdown meets a read still in
    // progress. The read then goes on and serves the file.
    if (n.find("_00000000000000c3_") != std::string_view::npos) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint8_t green[4] = {0, 255, 0, 255};
    out = flat_dds(8, 8, green);
    // Half of the bytes are gone, so the header describes more pixels than the file holds,
    // although the read itself reports success.
    if (n.find("_00000000000000c4_") != std::string_view::npos) out.resize(out.size() / 2);  // cut short
    return true;
  }
  // Atomic, because several workers count here without a shared lock.
  std::atomic<int> calls{0};
};

// The GX thread looks up and ends frames (and now and then shuts the layer down, as the graphics
// shutdown does) while another thread registers, unregisters and clears; nothing hangs, crashes or
// (in a thread-sanitised build) races, and a final stop leaves the load side empty.
TEST_F(TextureLoadTest, LookupsAndFramesRaceWithRegistrationsClearsAndShutdowns) {
  tr::set_worker_count(3);
  HostileFiles files;
  const tr::VirtualReader reader{&HostileFiles::read, &files};
  const uint64_t hashes[] = {0xc0, 0xc1, 0xc2, 0xc3, 0xc4};
  std::atomic<bool> hostDone{false};
  std::atomic<int> frames{0};
  auto gx = std::async(std::launch::async, [&] {
    // An empty object is enough, since the lookups go by the key passed beside it.
    const GXTextureObject texture{};
    // Must go on until the host has finished, because the host waits for frames to advance. The
    // lower bound of 50 gives a fair number of frames even if the host is done early.
    for (int frame = 0; !hostDone.load() || frame < 50; ++frame) {
      for (const uint64_t h : hashes) (void)tr::find_for_palette_texture(texture, key_of(8, 8, h));
      (void)tr::has_replacements();
      (void)tr::upload_completed();
      // Hits frames 96, 193 and so on. Workers and queues have to come back by themselves after
      // it, as nothing here starts them again.
      if (frame % 97 == 96) tr::shutdown();
      frames.fetch_add(1);
    }
  });
  auto host = std::async(std::launch::async, [&] {
    for (int round = 0; round < 60; ++round) {
      std::vector<tr::RegistrationHandle> handles;
      for (const uint64_t h : hashes) {
        handles.push_back(tr::register_file(fmt::format("p/tex1_8x8_{:016x}_6.dds", h), reader, round % 3));
      }
      // Room for the GX thread to request loads of these before they go.
      const int seen = frames.load();
      while (frames.load() < seen + 2) std::this_thread::yield();
      // The rounds take turns between three ways of removing: of every four, one clears, one
      // unregisters by handle and two go key by key.
      if (round % 4 == 0) {
        tr::clear();
      } else if (round % 4 == 1) {
        tr::unregister_all(handles);
      } else {
        for (const auto& h : handles) tr::unregister_key(h.key);
      }
    }
    hostDone.store(true);
  });
  ASSERT_EQ(host.wait_for(std::chrono::milliseconds(kHangGuardMs)), std::future_status::ready) << "the host hung";
  ASSERT_EQ(gx.wait_for(std::chrono::milliseconds(kHangGuardMs)), std::future_status::ready) << "the GX thread hung";
  // Rethrows on the test thread anything that either task threw, which would otherwise go
  // unnoticed.
  host.get();
  gx.get();
  // Shows that reads really took place; otherwise the race would have had no loads in it.
  EXPECT_GT(files.calls.load(), 0);
  // Workers hold a pointer to files, so they must be stopped before it goes out of scope.
  tr::shutdown();
  tr::ReplacementState& s = tr::replacement_state();
  {
    std::lock_guard lock(s.registryMutex);
    EXPECT_TRUE(s.registrations.empty());
    EXPECT_EQ(s.contentKeyCount, 0u);
    EXPECT_TRUE(s.loaded.entries.empty());
  }
  // Taken after the registry mutex was released with its block, so the test never holds both and
  // sets no lock order of its own.
  std::lock_guard lock(s.poolMutex);
  EXPECT_TRUE(s.workers.empty());
  EXPECT_TRUE(s.fullQueue.empty());
  EXPECT_TRUE(s.previewQueue.empty());
  EXPECT_TRUE(s.finished.empty());
  EXPECT_TRUE(s.requested.empty());
  EXPECT_TRUE(s.previewIds.empty());
  EXPECT_TRUE(s.pendingUploads.empty());
}

}  // namespace
