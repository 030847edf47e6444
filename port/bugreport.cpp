// The bug-report recorder of the running program: it captures standard output and standard error,
// presented frames and the mixed audio, encodes the video on its own thread and saves reports on
// F9, from the menu, on a crash and at the test switches' frames.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <SDL3/SDL_video.h>

#include "nimbus/present.h"
#include "port/audio/audio_output.h"
#include "port/bugreport_game.h"
#include "port/bugreport_parts.h"
#include "port/bugreport_save.h"
#include "port/bugreport_video.h"
#include "port/crash.h"
#include "port/later_subsystems.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/malloc_scope.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "port/replay.h"
#include "port/retrace.h"
#include "port/settings.h"

namespace port::bugreport {

namespace {

constexpr std::uint32_t kFormatBGRA8 = 0x17, kFormatBGRA8Srgb = 0x18;
// A crash report waits this long for its video; the crashed thread waits for the whole save (the
// video wait and the pauses for the pipes around it) a little longer, under the crash deadline.
constexpr std::uint32_t kCrashVideoWaitMs = 8000;
constexpr int kCrashSaveWaitMs = 8750;
// At exit a report saved just before gets this long for its video.
constexpr std::uint32_t kExitVideoWaitMs = 2000;

std::int64_t now_ticks() { return static_cast<std::int64_t>(platform::perf_counter()); }

// Lives until the process ends: its threads never stop, so it is never destroyed.
struct Recorder {
  std::int32_t seconds, fps;
  // The size is final once the height is not 0 (set under size_lock, the width first): a height
  // left to the first frame's shape may narrow the width too.
  std::atomic<std::int32_t> width, height;
  std::mutex size_lock;
  std::int64_t frequency, start;
  LogRing log;
  AudioRing audio;
  FrameQueue frames;
  SaveQueue saves;
  std::mutex wake_lock;
  std::condition_variable wake;
  bool woken = false;  // guarded by wake_lock
  std::atomic<bool> encoder_ok{false}, encoder_tried{false};
  std::atomic<bool> crashing{false}, crash_on_recorder{false}, crash_taken{false};
  std::atomic<const char*> crash_text{nullptr};
  pthread_t recorder_thread{};
  SignalHandoff crash_handoff;
  std::atomic<std::uint32_t> encoded{0}, keys{0};
  std::atomic<std::size_t> held{0};
  std::array<std::atomic<std::int64_t>, 512> presents{};
  std::atomic<std::uint32_t> present_count{0};
  std::int64_t last_request = 0;  // main thread
  std::string base, base_note;
  std::unique_ptr<Saver> saver;
  std::mutex gpu_lock;
  std::string gpu;  // guarded by gpu_lock; empty until the graphics layer names its adapter

  Recorder(const Settings::BugReport& s)
      : seconds(s.seconds),
        fps(s.fps),
        width(s.video_width & ~1),
        height(s.video_height & ~1),
        frequency(static_cast<std::int64_t>(platform::perf_frequency())),
        start(now_ticks()),
        log((s.seconds + 2) * static_cast<std::int64_t>(platform::perf_frequency())),
        audio(s.seconds) {}

  void signal() {
    {
      std::lock_guard<std::mutex> hold(wake_lock);
      woken = true;
    }
    wake.notify_one();
  }
};

std::atomic<Recorder*> g_recorder{nullptr};
bool (*g_request_capture)(CaptureCallback, void*, std::uint32_t, std::uint32_t) = nullptr;
void (*g_show_message)(const char*) = nullptr;
const char* (*g_backend_status)() = nullptr;
std::string (*g_gpu_name)() = nullptr;
void (*g_exit_program)(int) = nullptr;

void add_line(std::string_view text) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr) return;
  r->log.add(now_ticks(), log_prefix(local_ms_of_day(), frame_count()) + std::string(text));
}

// The stream's unfinished last line, as a report saved now shows it.
void set_partial(std::size_t stream, std::string_view text) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr) return;
  r->log.set_partial(stream,
                     text.empty() ? std::string() : log_prefix(local_ms_of_day(), frame_count()) + std::string(text));
}

// Sends the stream's descriptor through a pipe whose reader copies everything to the original
// target and keeps the lines.
struct StreamTap {
  int fd = -1, tee = -1;                   // guarded by g_release_lock once tapped
  std::atomic<bool> running{false}, drained{false};
};
StreamTap g_taps[2];
std::mutex g_release_lock;

void tap_stream(FILE* stream, int fd, StreamTap& tap, std::size_t index) {
  std::fflush(stream);
  int read_end = -1, tee = -1;
  if (!redirect_to_pipe(fd, read_end, tee)) return;
  std::setvbuf(stream, nullptr, _IONBF, 0);
  tap.fd = fd;
  tap.tee = tee;
  tap.running = true;
  std::thread([read_end, tee, &tap, index] {
    pump_pipe(read_end, tee, [](std::string_view line) { add_line(line); },
              [index](std::string_view text) { set_partial(index, text); });
    ::close(read_end);
    tap.drained.store(true);
  }).detach();
}

}  // namespace

// The streams go back to their targets, which ends the pipes; the readers get up to half a second
// to copy what is left (a child process that inherited a pipe would keep it open longer).
void release_streams() {
  std::lock_guard<std::mutex> hold(g_release_lock);
  std::fflush(stdout);
  std::fflush(stderr);
  for (StreamTap& tap : g_taps) {
    if (tap.fd < 0) continue;
    if (tap.tee >= 0) ::dup2(tap.tee, tap.fd);
    else ::close(tap.fd);
    tap.fd = -1;
  }
  const auto done = [](const StreamTap& tap) { return !tap.running.load() || tap.drained.load(); };
  for (int i = 0; i < 100 && !(done(g_taps[0]) && done(g_taps[1])); ++i) platform::sleep_ns(5000000);
}

namespace {

std::int64_t to_video_time(const Recorder& r, std::int64_t ticks) {
  return static_cast<std::int64_t>(static_cast<__int128>(ticks - r.start) * kTicks / r.frequency);
}

void serve(Recorder& r, EncodedRing& ring, SaveRequest& request) {
  std::string status;
  bool ok = false;
  if (!r.encoder_ok.load() || ring.samples().empty()) {
    char text[160];
    // The encoder starts with the first captured picture: a back end that presents none (Null)
    // never asks for it.
    const char* encoder = r.encoder_ok.load()      ? "encoder ok"
                          : r.encoder_tried.load() ? "encoder unavailable"
                                                   : "no picture captured";
    std::snprintf(text, sizeof text, "no video (%s, %zu samples)", encoder, ring.samples().size());
    status = text;
  } else {
    const AudioRing::Snapshot shot = r.audio.snapshot();
    ReportAudio audio;
    audio.rate = shot.rate;
    audio.samples = shot.samples;
    audio.end_time = to_video_time(r, shot.last_write_time);
    status = write_mp4(request.video_path(), ring.samples(), r.seconds, r.width.load(), r.height.load(), r.fps, audio, ok);
  }
  std::fprintf(stderr, "[port] bugreport: %s\n", status.c_str());
  request.finish(status, ok);
}

void recorder_thread(Recorder* r) {
  // Encoding yields to the game, its render worker and the audio: a busy machine drops frames of
  // the recording (counted) rather than the game's.
  platform::set_current_thread_name("kvr-bugreport");
  platform::set_current_thread_priority(platform::ThreadPriority::Lowest);
  EncodedRing ring(r->seconds);
  H264Encoder encoder;
  ColumnTable columns;
  ConvertedFrames nv12;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(r->wake_lock);
      r->wake.wait_for(hold, std::chrono::milliseconds(1000), [r] { return r->woken; });
      r->woken = false;
    }
    while (std::unique_ptr<FrameBuffer> frame = r->frames.pop()) {
      if (!r->encoder_tried.exchange(true)) {
        std::string error;
        if (encoder.open(r->width.load(), r->height.load(), r->fps, error)) {
          r->encoder_ok = true;
          std::fprintf(stderr, "[port] bugreport: capturing %dx%d at %d fps, last %d s (H.264 %d kbit/s)\n", r->width.load(),
                       r->height.load(), r->fps, r->seconds, encoder.bit_rate() / 1000);
        } else {
          std::fprintf(stderr, "[port] bugreport: no H.264 encoder (%s): reports have no video\n", error.c_str());
        }
      }
      if (r->encoder_ok.load()) {
        encode_captured(*frame, r->width.load(), r->height.load(), to_video_time(*r, frame->time), columns, nv12, encoder,
                        ring);
        r->encoded = encoder.frames_encoded();
        r->keys = encoder.key_frames();
        r->held = ring.samples().size();
      }
      r->frames.release(std::move(frame));
    }
    // A report that stopped waiting for its video was saved without it.
    while (std::shared_ptr<SaveRequest> request = r->saves.take()) {
      if (!request->abandoned()) serve(*r, ring, *request);
    }
  }
}

// A picture the graphics device converted to NV12 at the video's size, which it asks for once the
// size is final: the presenting thread copies its rows, the recorder thread only encodes.
void capture_nv12(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t row_bytes) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr || pixels == nullptr || r->height.load() != static_cast<std::int32_t>(height) ||
      r->width.load() != static_cast<std::int32_t>(width)) {
    return;
  }
  std::unique_ptr<FrameBuffer> frame = r->frames.acquire();
  if (!frame) return;
  frame->time = now_ticks();
  frame->nv12 = true;
  copy_nv12_rows(pixels, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                 static_cast<std::int32_t>(row_bytes), frame->pixels);
  r->frames.push(std::move(frame));
  r->signal();
}

void on_captured(void*, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t bytes_per_row, std::uint32_t format) {
  if (format == kNimbusCaptureNV12) {
    capture_nv12(pixels, width, height, bytes_per_row);
    return;
  }
  capture_frame(pixels, width, height, static_cast<std::int32_t>(bytes_per_row),
                format == kFormatBGRA8 || format == kFormatBGRA8Srgb);
}

std::string local_time(const char* pattern) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

// The first window's size; 0 x 0 without one, or from a crashing thread, which must not call into
// the window system.
void window_size(bool crashing, int& w, int& h) {
  w = h = 0;
  if (crashing) return;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  if (windows != nullptr && count > 0) SDL_GetWindowSize(windows[0], &w, &h);
  SDL_free(windows);
}

ReportFacts facts(Recorder& r, bool crashing) {
  ReportFacts f;
  f.saved_at = local_time("%Y-%m-%d %H:%M:%S");
  f.build_date = __DATE__;
  f.build_time = __TIME__;
  struct utsname name {};
  f.system = ::uname(&name) == 0 ? std::string(name.sysname) + " " + name.release + " " + name.machine : "Linux";
  f.backend_status = g_backend_status != nullptr ? g_backend_status() : "";
  {
    std::lock_guard<std::mutex> hold(r.gpu_lock);
    f.gpu = r.gpu;
  }
  const Settings& s = settings_record;
  char line[512];
  int w, h;
  window_size(crashing, w, h);
  std::snprintf(line, sizeof line,
                "window: %dx%d%s%s, aspect mode %d, internal scale %.2f (0 = window size), frame rate setting %d", w, h,
                s.fullscreen ? " fullscreen" : "", s.maximized ? " maximized" : "", s.aspect, s.internal_scale,
                s.frame_rate);
  f.window_line = line;
  std::snprintf(line, sizeof line,
                "settings: msaa %d, anisotropy %d, trilinear %d, fxaa %d, vsync %d, backend %d, behaviour %d, audio "
                "output %d, keyboard %d, mouse %d, record %d",
                s.msaa, s.anisotropy, s.trilinear, s.fxaa, s.vsync, s.backend, s.behaviour, s.main_mix, s.keyboard,
                s.mouse, s.record);
  f.settings_line = line;
  f.presented = frame_count();
  if (GameStateReader read = game_state_reader()) {
    GameStateFacts game;
    read(game);
    f.game_state = game_state_text(game);
  } else {
    f.game_state = "game state: none (no game running)\n";
  }
  std::int64_t times[512];
  for (std::size_t i = 0; i < 512; ++i) times[i] = r.presents[i].load(std::memory_order_relaxed);
  const std::int64_t now = now_ticks();
  f.fps_5s = presented_rate(times, 512, now, 5 * r.frequency, r.frequency);
  f.fps_20s = presented_rate(times, 512, now, 20 * r.frequency, r.frequency);
  // The height first: once it is known the width is final (capture_frame stores the width first).
  f.height = r.height.load();
  f.width = r.width.load();
  f.fps = r.fps;
  f.seconds = r.seconds;
  f.frames_encoded = r.encoded.load();
  f.key_frames = r.keys.load();
  f.dropped = r.frames.dropped();
  f.audio_rate = r.audio.rate();
  return f;
}

std::string no_video_reason(Recorder& r) {
  if (r.crash_on_recorder.load()) return "no video (crash on the capture thread)";
  if (r.encoder_tried.load() && !r.encoder_ok.load()) return "no video (encoder unavailable, 0 samples)";
  return {};
}

bool env_on(const char* name, bool otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr) return otherwise;
  return v[0] != '\0' && v[0] != '0';
}

std::uint32_t env_frame(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : 0;
}

// The crash report's save, on the crash saver thread: the crashed thread waits in its handler.
void save_crash_report(Recorder& r) {
  std::fflush(stdout);
  std::fflush(stderr);
  platform::sleep_ns(150000000);
  save("crash", r.crash_text.load(), kCrashVideoWaitMs);
  std::fflush(stderr);
  platform::sleep_ns(100000000);
}

}  // namespace

static void settle_pending_reports() {
  if (Recorder* r = g_recorder.load(std::memory_order_acquire)) r->saver->settle_pending(kExitVideoWaitMs);
}

void set_program_hooks(bool (*request_capture)(CaptureCallback, void*, std::uint32_t, std::uint32_t),
                       void (*show_message)(const char*),
                       const char* (*backend_status)(), std::string (*gpu_name)(),
                       void (*exit_program)(int code)) {
  g_exit_program = exit_program;
  g_request_capture = request_capture;
  g_gpu_name = gpu_name;
  g_show_message = show_message;
  g_backend_status = backend_status;
}

void start() {
  if (g_recorder.load() != nullptr) return;
  const Settings::BugReport& s = settings_record.bugreport;
  if (!env_on("KVR_PORT_BUGREPORT", s.enabled) || std::getenv("KVR_PORT_NULLGFX") != nullptr) return;
  auto* r = new Recorder(s);
  std::string why;
  r->base = reports_folder(platform::executable_dir(), platform::user_dir(), why);
  if (!why.empty() && !r->base.empty()) r->base_note = "reports folder: " + r->base + " (" + why + ")";
  // A save takes seconds; one untouched for ten minutes belongs to a process that ended during it.
  if (!r->base.empty()) remove_stale_hidden_folders(r->base, 600);
  Saver::Hooks hooks;
  hooks.stamp = [] { return local_time("%Y-%m-%d_%H-%M-%S"); };
  hooks.write_replay = [](const std::string& folder, const char* name) {
    return replay::write_file(name, folder.c_str());
  };
  hooks.facts = [r] { return facts(*r, r->crashing.load()); };
  hooks.print = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
  hooks.log = &r->log;
  hooks.queue = &r->saves;
  hooks.no_video_reason = [r] { return no_video_reason(*r); };
  hooks.wake_recorder = [r] { r->signal(); };
  r->saver = std::make_unique<Saver>(std::move(hooks));
  std::thread worker(recorder_thread, r);
  r->recorder_thread = worker.native_handle();
  worker.detach();
  std::string error;
  if (!r->crash_handoff.start([r] { save_crash_report(*r); }, error)) {
    std::fprintf(stderr, "[port] bugreport: no crash saver thread (%s): a crash saves no report\n", error.c_str());
  }
  g_recorder.store(r, std::memory_order_release);
  tap_stream(stdout, STDOUT_FILENO, g_taps[0], 0);
  tap_stream(stderr, STDERR_FILENO, g_taps[1], 1);
  // The crash deadline's last words go straight to the console: the pipe's reader may be gone.
  crash::set_console_descriptor(g_taps[1].tee);
  std::atexit(release_streams);
  // The game's own reset ends the process without the exit handlers: its last lines still go out.
  std::at_quick_exit(release_streams);
  // Registered last, so run first: a report still waiting for its video is named before the
  // process ends, with the video when the recorder finishes it soon.
  std::atexit(settle_pending_reports);
  std::at_quick_exit(settle_pending_reports);
  crash::set_bug_report_saver(save_on_crash);
  audio::set_mix_tap(capture_audio);
  std::fprintf(stderr, "[port] bugreport: on (F9 or the settings menu saves the last %d s; a crash saves them too)\n",
               r->seconds);
  if (!r->base_note.empty()) std::fprintf(stderr, "[port] bugreport: %s\n", r->base_note.c_str());
}

bool enabled() { return g_recorder.load(std::memory_order_acquire) != nullptr; }

void capture_frame(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t row_bytes,
                   bool bgra) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr || pixels == nullptr || width == 0 || height == 0) return;
  std::int32_t h = r->height.load();
  if (h == 0) {
    std::lock_guard<std::mutex> hold(r->size_lock);
    h = r->height.load();
    if (h == 0) {
      const VideoSize size = video_size_for(r->width.load(), 0, width, height);
      r->width.store(size.width);
      r->height.store(size.height);
      h = size.height;
    }
  }
  const std::int32_t w = r->width.load();
  std::unique_ptr<FrameBuffer> frame = r->frames.acquire();
  if (!frame) return;
  frame->time = now_ticks();
  frame->bgra = bgra;
  frame->nv12 = false;
  // A capture already at the video's size (sampled on the graphics device) is copied row by row.
  copy_sampled_pixels(pixels, width, height, row_bytes, w, h, frame->columns, frame->pixels);
  r->frames.push(std::move(frame));
  r->signal();
}

void capture_audio(const std::int16_t* samples, std::uint32_t frames, std::uint32_t rate) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr) return;
  r->audio.write(samples, frames, rate, now_ticks());
}

bool save(const char* name, const char* crash_text, std::uint32_t wait_ms) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr) return false;
  // F9 and the menu save from the game thread: the request's names and lists outlive the call
  // and are freed on the saving thread, so they must not come from the game's current heap (a
  // stage's solid heap gives no single block back).
  const platform::MallocScope host_memory;
  std::string folder;
  return r->saver->save(r->base, r->base_note, name, crash_text, wait_ms, folder);
}

bool toast_saved(const char* name) {
  if (!save(name, nullptr, 0)) return false;
  char text[96];
  std::snprintf(text, sizeof text, "Bug report saved to bug_reports/ (%s)", name);
  if (g_show_message != nullptr) g_show_message(text);
  return true;
}

// Runs inside a signal handler: only atomics, the crash log's write(2) and the hand-off's pipes.
void save_on_crash(const char* crash_text) {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr || r->crash_taken.exchange(true)) return;
  r->crashing.store(true);
  r->crash_on_recorder.store(pthread_equal(pthread_self(), r->recorder_thread) != 0);
  r->crash_text.store(crash_text);
  crash::log("[port] bugreport: crash: saving a report\n");
  r->crash_handoff.run(kCrashSaveWaitMs);
}

void frame_tick() {
  Recorder* r = g_recorder.load(std::memory_order_acquire);
  if (r == nullptr) return;
  // The game thread ticks with a stage's heap current: what a tick keeps (the device's name, a
  // save's request) and the shutdown's own memory come from the process heap.
  const platform::MallocScope host_memory;
  const std::int64_t now = now_ticks();
  r->presents[r->present_count.fetch_add(1) % 512].store(now, std::memory_order_relaxed);
  static bool gpu_known = false;
  if (!gpu_known && g_gpu_name != nullptr) {
    std::string name = g_gpu_name();
    if (!name.empty()) {
      gpu_known = true;
      std::lock_guard<std::mutex> hold(r->gpu_lock);
      r->gpu = std::move(name);
    }
  }
  static const std::uint32_t f9_at = env_frame("KVR_PORT_TEST_F9");
  static const std::uint32_t crash_at = env_frame("KVR_PORT_TEST_CRASH");
  static bool f9_done = false, crash_done = false;
  const std::uint32_t frame = frame_count();
  if (f9_at != 0 && frame >= f9_at && !f9_done) {
    f9_done = true;
    toast_saved("f9");
  }
  if (f9_at != 0 && frame >= f9_at + 300) {
    std::fprintf(stderr, "[port] bugreport: KVR_PORT_TEST_F9 done, exiting\n");
    std::fflush(stderr);
    platform::sleep_ns(300000000);
    // Through the program's own exit, which stops the graphics worker before the exit handlers
    // destroy what it uses.
    if (g_exit_program != nullptr) g_exit_program(0);
    std::exit(0);
  }
  if (crash_at != 0 && frame >= crash_at && !crash_done) {
    crash_done = true;
    std::fprintf(stderr, "[port] bugreport: KVR_PORT_TEST_CRASH: crashing now\n");
    ::raise(SIGSEGV);
  }
  const std::int64_t interval = static_cast<std::int64_t>(0.9 / r->fps * static_cast<double>(r->frequency));
  if (now - r->last_request >= interval && g_request_capture != nullptr) {
    r->last_request = now;
    // The picture at the video's size once that is known (the first capture gives the height when
    // the settings leave it to the window's shape): the presenting thread then reads back no more.
    const std::int32_t height = r->height.load();
    g_request_capture(on_captured, nullptr, height == 0 ? 0u : static_cast<std::uint32_t>(r->width.load()),
                      static_cast<std::uint32_t>(height));
  }
}

}  // namespace port::bugreport
