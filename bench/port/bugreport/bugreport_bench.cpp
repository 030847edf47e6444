// The bug-report recorder's processor time for one presented frame at the default settings (a
// 1280 x 960 window recorded as 640 x 480 at 30 fps), counted on every thread it runs on: the
// presenting thread's copy of the sampled pixels (from the full frame, or from a frame the graphics
// device sampled down or converted to NV12), and the recorder thread's conversion to NV12 and
// H.264 encoding, on a thread of the bench's own as in the program. The baseline of the same run
// is a plain copy of the presented frame. Times are processor time (all of the process's threads
// for the whole recorder, the calling thread's for the presenting side), not wall time.
#include <time.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "port/bugreport_parts.h"
#include "port/bugreport_video.h"

namespace {

using namespace port::bugreport;

constexpr int kWidth = 1280, kHeight = 960, kVideoWidth = 640, kVideoHeight = 480, kFps = 30;

double cpu_seconds(clockid_t clock) {
  struct timespec t {};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A picture that changes every frame, so that the encoder has work like a game's.
std::vector<std::uint8_t> frame_pixels(int n) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
      p[0] = static_cast<std::uint8_t>(x + n * 3);
      p[1] = static_cast<std::uint8_t>(y * 2 + n);
      p[2] = static_cast<std::uint8_t>((x ^ y) + n * 5);
      p[3] = 255;
    }
  return pixels;
}

const std::vector<std::vector<std::uint8_t>>& frames() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (int n = 0; n < 8; ++n) out.push_back(frame_pixels(n));
    return out;
  }();
  return all;
}

void BM_CopyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> copy(frames()[0].size());
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::memcpy(copy.data(), frames()[n++ % 8].data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - before);
  }
}

// The presenting thread's share: what capture_frame does with a delivered frame.
void BM_PresentingThread(benchmark::State& state) {
  FrameQueue queue;
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    std::unique_ptr<FrameBuffer> frame = queue.acquire();
    frame->bgra = true;
    copy_sampled_pixels(frames()[n++ % 8].data(), kWidth, kHeight, kWidth * 4, kVideoWidth, kVideoHeight,
                        frame->columns, frame->pixels);
    queue.push(std::move(frame));
    state.SetIterationTime(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    queue.release(queue.pop());
  }
}

// The frames sampled down to the video's size, as a capture asked for at that size delivers them.
const std::vector<std::vector<std::uint8_t>>& sampled_frames() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> out(8);
    ColumnTable columns;
    for (int n = 0; n < 8; ++n)
      copy_sampled_pixels(frames()[n].data(), kWidth, kHeight, kWidth * 4, kVideoWidth, kVideoHeight, columns, out[n]);
    return out;
  }();
  return all;
}

// The same with a capture that the graphics device already sampled down to the video's size.
void BM_PresentingThreadSampled(benchmark::State& state) {
  FrameQueue queue;
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    std::unique_ptr<FrameBuffer> frame = queue.acquire();
    frame->bgra = true;
    copy_sampled_pixels(sampled_frames()[n++ % 8].data(), kVideoWidth, kVideoHeight, kVideoWidth * 4, kVideoWidth,
                        kVideoHeight, frame->columns, frame->pixels);
    queue.push(std::move(frame));
    state.SetIterationTime(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    queue.release(queue.pop());
  }
}

// The frames as the graphics device converts them to NV12 at the video's size (rows of whole
// words: 640 needs no padding).
const std::vector<std::vector<std::uint8_t>>& nv12_frames() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> out(8);
    ColumnTable columns;
    for (int n = 0; n < 8; ++n) {
      out[n].resize(static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 3 / 2);
      convert_to_nv12(sampled_frames()[n].data(), kVideoWidth, kVideoHeight, kVideoWidth * 4, true, kVideoWidth,
                      kVideoHeight, columns, out[n].data());
    }
    return out;
  }();
  return all;
}

// The same with a capture that the graphics device converted to NV12.
void BM_PresentingThreadNV12(benchmark::State& state) {
  FrameQueue queue;
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    std::unique_ptr<FrameBuffer> frame = queue.acquire();
    frame->nv12 = true;
    copy_nv12_rows(nv12_frames()[n++ % 8].data(), kVideoWidth, kVideoHeight, kVideoWidth, frame->pixels);
    queue.push(std::move(frame));
    state.SetIterationTime(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    queue.release(queue.pop());
  }
}

// The recorder thread's conversion of the sampled pixels to NV12, apart from the encoding.
void BM_ConvertFrame(benchmark::State& state) {
  const std::vector<std::vector<std::uint8_t>>& sampled = sampled_frames();
  ColumnTable columns;
  std::vector<std::uint8_t> nv12(kVideoWidth * kVideoHeight * 3 / 2);
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    convert_to_nv12(sampled[n++ % 8].data(), kVideoWidth, kVideoHeight, kVideoWidth * 4, true, kVideoWidth,
                    kVideoHeight, columns, nv12.data());
    benchmark::DoNotOptimize(nv12.data());
    state.SetIterationTime(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
  }
}

// The whole recorder per frame: the presenting side on the bench thread, conversion and encoding on
// a recorder thread, each frame handed over through the frame queue and waited for. `still`: the
// same picture every frame (a title or pause screen), which the encoder finds cheapest. `nv12`:
// the frames as the graphics device converts them, so the recorder thread only encodes.
void record_frames(benchmark::State& state, bool still, bool nv12 = false) {
  H264Encoder encoder;
  std::string error;
  if (!encoder.open(kVideoWidth, kVideoHeight, kFps, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  FrameQueue queue;
  std::mutex lock;
  std::condition_variable wake;
  int sent = 0, done = 0;  // guarded by lock
  bool stop = false;       // guarded by lock
  std::thread recorder([&] {
    EncodedRing ring(20);
    ColumnTable columns;
    ConvertedFrames nv12;
    std::int64_t time = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [&] { return stop || done < sent; });
        if (stop) return;
      }
      std::unique_ptr<FrameBuffer> frame = queue.pop();
      encode_captured(*frame, kVideoWidth, kVideoHeight, time, columns, nv12, encoder, ring);
      time += kTicks / kFps;
      queue.release(std::move(frame));
      {
        std::lock_guard<std::mutex> hold(lock);
        ++done;
      }
      wake.notify_all();
    }
  });
  int n = 0;
  for (auto _ : state) {
    const double before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::unique_ptr<FrameBuffer> frame = queue.acquire();
    frame->bgra = true;
    frame->nv12 = nv12;
    const int picture = still ? 0 : n++ % 8;
    if (nv12) {
      copy_nv12_rows(nv12_frames()[picture].data(), kVideoWidth, kVideoHeight, kVideoWidth, frame->pixels);
    } else {
      copy_sampled_pixels(frames()[picture].data(), kWidth, kHeight, kWidth * 4, kVideoWidth, kVideoHeight,
                          frame->columns, frame->pixels);
    }
    queue.push(std::move(frame));
    {
      std::unique_lock<std::mutex> hold(lock);
      ++sent;
      wake.notify_all();
      wake.wait(hold, [&] { return done == sent; });
    }
    state.SetIterationTime(cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - before);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_all();
  recorder.join();
}

void BM_RecordFrame(benchmark::State& state) { record_frames(state, false); }
void BM_RecordStillFrame(benchmark::State& state) { record_frames(state, true); }
void BM_RecordNV12Frame(benchmark::State& state) { record_frames(state, false, true); }

// Warm-up: the encoder's first frames (a key frame, its start-up) are not a steady frame's cost.
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_PresentingThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_PresentingThreadSampled)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_PresentingThreadNV12)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_ConvertFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_RecordStillFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_RecordNV12Frame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinWarmUpTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=7", "--benchmark_min_time=2")) return 1;
  kvr::bench::RatioReporter reporter;  // processor us per frame
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::vector<double> copy = reporter.times("BM_CopyFrame");
  const std::vector<double> presenting = reporter.times("BM_PresentingThread");
  const std::vector<double> record = reporter.times("BM_RecordFrame");
  std::printf("\n%dx%d presented, %dx%d H.264 at %d fps; processor time\n", kWidth, kHeight, kVideoWidth,
              kVideoHeight, kFps);
  const std::vector<double> still = reporter.times("BM_RecordStillFrame");
  kvr::bench::print_spread("recorder per frame, all threads", record, " us");
  kvr::bench::print_spread("recorder per frame of a still picture, all threads", still, " us");
  kvr::bench::print_spread("presenting thread per frame", presenting, " us");
  kvr::bench::print_spread("presenting thread per frame sampled on the device", reporter.times("BM_PresentingThreadSampled"),
                           " us");
  kvr::bench::print_spread("presenting thread per frame converted on the device",
                           reporter.times("BM_PresentingThreadNV12"), " us");
  const std::vector<double> record_nv12 = reporter.times("BM_RecordNV12Frame");
  kvr::bench::print_spread("recorder per frame converted on the device, all threads", record_nv12, " us");
  kvr::bench::print_spread("conversion on the recorder thread per frame", reporter.times("BM_ConvertFrame"), " us");
  kvr::bench::print_frame_share("recorder, share of a core at 30 fps", reporter.seconds("BM_RecordFrame"), kFps, 3);
  kvr::bench::print_frame_share("recorder of a still picture, share of a core at 30 fps",
                                reporter.seconds("BM_RecordStillFrame"), kFps, 3);
  kvr::bench::print_frame_share("presenting thread, share of a core at 30 fps",
                                reporter.seconds("BM_PresentingThread"), kFps, 3);
  kvr::bench::print_frame_share("presenting thread sampled on the device, share of a core at 30 fps",
                                reporter.seconds("BM_PresentingThreadSampled"), kFps, 3);
  kvr::bench::print_spread("ratio recorder / copy of the frame", kvr::bench::ratios(record, copy), "", 1);
  kvr::bench::print_spread("ratio recorder of a still picture / copy of the frame", kvr::bench::ratios(still, copy),
                           "", 1);
  kvr::bench::print_spread("ratio recorder of frames converted on the device / recorder",
                           kvr::bench::ratios(record_nv12, record), "", 2);
  kvr::bench::print_spread("ratio presenting thread / copy of the frame", kvr::bench::ratios(presenting, copy), "",
                           2);
  return 0;
}
