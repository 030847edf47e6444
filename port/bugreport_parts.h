// The bug-report recorder's building blocks, free of threads and of the program: the log line
// splitter of the captured streams, the log ring, the NV12 conversion of presented frames, the
// audio ring and the bounded frame queue. port/bugreport.cpp puts them together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace port::bugreport {

// Lines longer than this without a line feed are stored in pieces.
inline constexpr std::size_t kMaxPendingLine = 65536;
// The pipe reader's read size.
inline constexpr std::size_t kPipeReadSize = 8192;
// The log ring keeps at most this many bytes of lines.
inline constexpr std::uint64_t kMaxLogBytes = 4194304;
// Frames waiting for the encoder; more are dropped.
inline constexpr std::size_t kMaxQueuedFrames = 3;

// Splits the bytes of a captured stream into lines: a line feed ends a line, a carriage return
// just before it is dropped, a line that spans reads is joined, and more than kMaxPendingLine
// bytes without a line feed become a line of their own.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit LineSplitter(Sink sink) : m_sink(std::move(sink)) {}
  void feed(const char* data, std::size_t size);
  // Bytes after the last line feed, kept for the next read.
  const std::string& pending() const { return m_pending; }

 private:
  Sink m_sink;
  std::string m_pending;
};

// Points descriptor `fd` at a new pipe: `read_end` receives what is written to it and `tee` is a
// duplicate of its earlier target. Closed standard descriptors are first opened on /dev/null, so
// neither the pipe nor a file opened later can take their numbers. False when it fails (nothing
// changed but that).
bool redirect_to_pipe(int fd, int& read_end, int& tee);

// Reads `read_fd` until end of file or a failed read, writes every byte unchanged to `tee_fd`
// (when it is not -1) and hands the lines to `sink`. Runs on a pipe reader thread. A target that
// went away (a closed pipe) is dropped, and the reading goes on: SIGPIPE is blocked for the
// calling thread meanwhile.
// `partial`, when given, receives the bytes after the last line feed whenever they change (empty
// once a line feed ends them); at end of file they go to `sink` as a last line.
void pump_pipe(int read_fd, int tee_fd, const LineSplitter::Sink& sink, const LineSplitter::Sink& partial = {});

// "[hh:mm:ss.mmm fN] " for a local time of day in milliseconds and a game-frame number.
std::string log_prefix(std::uint32_t ms_of_day, std::uint32_t frame);
// The local time of day, in milliseconds since midnight.
std::uint32_t local_ms_of_day();

// The last seconds of captured log lines. Thread-safe; `try_copy` serves the saver, which must not
// wait long on a lock a crashed thread may hold.
class LogRing {
 public:
  // `keep_ticks`: lines older than this before the newest are dropped.
  explicit LogRing(std::int64_t keep_ticks) : m_keep_ticks(keep_ticks) {}
  void add(std::int64_t time, std::string line);
  // Copies the lines, oldest first, then the unfinished lines of the streams; false when the lock
  // stayed busy for every try.
  bool try_copy(std::vector<std::string>& out, int tries, std::uint32_t pause_ms) const;
  // The unfinished last line of stream `stream` (0 or 1), as a report would show it now; empty
  // when the stream's last byte was a line feed.
  void set_partial(std::size_t stream, std::string line);
  std::uint64_t bytes() const;
  std::size_t size() const;

 private:
  mutable std::timed_mutex m_lock;
  std::int64_t m_keep_ticks;
  std::deque<std::pair<std::int64_t, std::string>> m_lines;  // guarded by m_lock
  std::uint64_t m_bytes = 0;                                  // guarded by m_lock
  std::string m_partial[2];                                   // guarded by m_lock
};

// Outside text made fit for one line of a log or the console: at most `max_bytes`, cut before a
// UTF-8 character rather than inside it, control bytes and DEL shown as '?'.
std::string printable_text(std::string_view text, std::size_t max_bytes);

// The GPU text of a report: the adapter's device name, else its description, cut to 127 bytes
// (never inside a UTF-8 character), control bytes shown as '?'.
std::string gpu_text(std::string_view device, std::string_view description);

// The largest video height (also the setting's largest value) and the smallest width.
inline constexpr std::int32_t kMaxVideoHeight = 1080;
inline constexpr std::int32_t kMinVideoWidth = 160;

struct VideoSize {
  std::int32_t width, height;
};
// The video's size: the settings' when the height is not 0, else the width and source height x
// width / source width with the low bit cleared, at least 2. A height above kMaxVideoHeight is cut
// to it and the width narrowed to keep the source's shape (even, at least kMinVideoWidth), so a
// wide video of a 4:3 window is not squashed.
VideoSize video_size_for(std::int32_t video_width, std::int32_t setting_height, std::uint32_t source_width,
                         std::uint32_t source_height);

// Source byte offset of each output column, rebuilt when either width changes.
struct ColumnTable {
  std::uint32_t source_width = 0;
  std::int32_t video_width = 0;
  std::vector<std::int32_t> offsets;
  // Entry j = (j x source width / video width) x 4, unless already built for these widths.
  void fit(std::uint32_t source, std::int32_t video);
};

// Nearest-neighbour scale of a 32-bit RGBA or BGRA image into NV12 (video_width x video_height
// luma, then interleaved U V at half resolution taken from the even rows and columns). `out` must
// hold video_width x video_height x 3 / 2 bytes; both video sizes are even.
void convert_to_nv12(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t row_bytes,
                     bool bgra, std::int32_t video_width, std::int32_t video_height, ColumnTable& columns,
                     std::uint8_t* out);

// The mixed audio of the last seconds: interleaved stereo s16, rate x (seconds + 2) sample frames.
// Written by the audio output thread, read by the saver.
class AudioRing {
 public:
  explicit AudioRing(std::int32_t seconds) : m_seconds(seconds) {}
  // A new rate (or the first write) empties the ring first.
  void write(const std::int16_t* samples, std::uint32_t frames, std::uint32_t rate, std::int64_t now);
  struct Snapshot {
    std::uint32_t rate = 0;
    std::int64_t last_write_time = 0;
    std::vector<std::int16_t> samples;  // the available audio, oldest first, interleaved stereo
  };
  // Empty when the lock stays busy for `wait_ms`: a writer that crashed inside the ring holds it
  // for good, and a crash report must not wait for it.
  Snapshot snapshot(std::uint32_t wait_ms = 500) const;
  // Takes no lock.
  std::uint32_t rate() const;

 private:
  mutable std::timed_mutex m_lock;
  std::int32_t m_seconds;
  std::vector<std::int16_t> m_ring;  // guarded by m_lock
  std::atomic<std::uint32_t> m_rate{0};  // written under m_lock
  std::uint64_t m_write_pos = 0, m_frames_written = 0;
  std::int64_t m_last_write_time = 0;
};

// The pixels that a video of video_width x video_height samples from a presented frame (source
// row height x i / video_height, the table's columns: nearest neighbour), copied into `out` as an
// unpadded video_width x video_height image of 32-bit pixels in the frame's own order: the
// presenting thread's only work on a captured frame, a copy of no more than the video needs, so
// that the colour conversion runs on the recorder thread, on an image of the video's own size.
void copy_sampled_pixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::int32_t row_bytes, std::int32_t video_width, std::int32_t video_height,
                         ColumnTable& columns, std::vector<std::uint8_t>& out);

// An NV12 picture of width x height whose rows lie `row_bytes` apart (the luma rows, then the
// height / 2 chroma rows) copied into `out` without the padding: width x height x 3 / 2 bytes.
void copy_nv12_rows(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t row_bytes,
                    std::vector<std::uint8_t>& out);

// One captured frame: the sampled pixels (see copy_sampled_pixels), waiting for conversion, or a
// picture the graphics device already converted (nv12, see copy_nv12_rows).
struct FrameBuffer {
  std::vector<std::uint8_t> pixels;
  ColumnTable columns;  // the presenting side's, reused with the buffer
  bool bgra = false;
  bool nv12 = false;
  std::int64_t time = 0;
};

// Presented frames waiting for the encoder, at most kMaxQueuedFrames, and the buffers returned for
// reuse. Only the queue and the free list are locked; conversion and encoding happen outside.
class FrameQueue {
 public:
  // A buffer to fill, or null when the queue is full (the frame is counted as dropped).
  std::unique_ptr<FrameBuffer> acquire();
  void push(std::unique_ptr<FrameBuffer> frame);
  // The oldest waiting frame, or null.
  std::unique_ptr<FrameBuffer> pop();
  void release(std::unique_ptr<FrameBuffer> frame);
  // Takes no lock: the crash report reads it whatever thread crashed.
  std::uint32_t dropped() const;
  std::size_t queued() const;

 private:
  mutable std::mutex m_lock;
  std::deque<std::unique_ptr<FrameBuffer>> m_queue;  // guarded by m_lock
  std::vector<std::unique_ptr<FrameBuffer>> m_free;  // guarded by m_lock
  std::atomic<std::uint32_t> m_dropped{0};
};

// Hands one piece of work from a signal handler to a thread started beforehand: the handler only
// writes to a pipe and polls another, both async-signal-safe, while the thread may take locks and
// the heap. The work runs at most once.
class SignalHandoff {
 public:
  SignalHandoff() = default;
  SignalHandoff(const SignalHandoff&) = delete;
  SignalHandoff& operator=(const SignalHandoff&) = delete;
  // Stops the thread, or waits for the work when it runs (a program never destroys it).
  ~SignalHandoff();
  // Starts the thread that waits for `run`. False (with the reason) when pipes or thread fail.
  bool start(std::function<void()> work, std::string& error);
  // Async-signal-safe. Wakes the thread and waits up to `timeout_ms` for the work to finish: true
  // when it did. Later calls return false at once.
  bool run(int timeout_ms);

 private:
  std::function<void()> m_work;
  std::thread m_thread;
  int m_wake[2] = {-1, -1};
  int m_done[2] = {-1, -1};
  std::atomic<bool> m_used{false};
};

}  // namespace port::bugreport
