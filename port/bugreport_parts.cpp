// The bug-report recorder's building blocks (see bugreport_parts.h).
#include "port/bugreport_parts.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace port::bugreport {

void LineSplitter::feed(const char* data, std::size_t size) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') continue;
    std::string_view piece(data + start, i - start);
    start = i + 1;
    if (!m_pending.empty()) {
      m_pending.append(piece);
      if (!m_pending.empty() && m_pending.back() == '\r') m_pending.pop_back();
      m_sink(m_pending);
      m_pending.clear();
    } else {
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      m_sink(piece);
    }
  }
  m_pending.append(data + start, size - start);
  if (m_pending.size() > kMaxPendingLine) {
    m_sink(m_pending);
    m_pending.clear();
  }
}

bool redirect_to_pipe(int fd, int& read_end, int& tee) {
  // With a standard descriptor closed, the pipe would take its number (and a later dup2 would
  // destroy it), or a file opened later would receive the program's output.
  for (int standard = 0; standard <= 2; ++standard) {
    if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    if (null != standard) {
      const bool moved = ::dup2(null, standard) == standard;
      ::close(null);
      if (!moved) return false;
    }
  }
  const int target = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // -1 when the stream has no target
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    if (target >= 0) ::close(target);
    return false;
  }
  ::fcntl(ends[1], F_SETPIPE_SZ, 65536);
  if (::dup2(ends[1], fd) < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    if (target >= 0) ::close(target);
    return false;
  }
  ::close(ends[1]);
  read_end = ends[0];
  tee = target;
  return true;
}

void pump_pipe(int read_fd, int tee_fd, const LineSplitter::Sink& sink, const LineSplitter::Sink& partial) {
  // A write to a pipe nobody reads raises SIGPIPE in the writing thread; blocked here, the write
  // fails with EPIPE instead and only the tee stops.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  LineSplitter splitter(sink);
  char buffer[kPipeReadSize];
  for (;;) {
    ssize_t got = ::read(read_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // The console or file behind the stream still sees everything; a short write is resumed, and
    // a non-blocking target is waited for.
    std::size_t done = 0;
    while (tee_fd != -1 && done < static_cast<std::size_t>(got)) {
      ssize_t put = ::write(tee_fd, buffer + done, static_cast<std::size_t>(got) - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        struct pollfd wait_for {tee_fd, POLLOUT, 0};
        ::poll(&wait_for, 1, -1);
      } else if (put < 0 && errno != EPIPE && errno != EBADF) {
        break;  // this piece is lost (a full disk); later ones are tried again
      } else {
        tee_fd = -1;  // the reader went away: nothing more to copy
      }
    }
    const bool had_partial = !splitter.pending().empty();
    splitter.feed(buffer, static_cast<std::size_t>(got));
    if (partial && (had_partial || !splitter.pending().empty())) partial(splitter.pending());
  }
  // The stream's last bytes, without a line feed, are a line too.
  if (!splitter.pending().empty()) {
    sink(splitter.pending());
    if (partial) partial({});
  }
  // SIGPIPE raised while blocked is pending for this thread: take it before unblocking.
  if (sigismember(&before, SIGPIPE) == 0) {
    const struct timespec no_wait {0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::string log_prefix(std::uint32_t ms_of_day, std::uint32_t frame) {
  char text[48];
  std::snprintf(text, sizeof text, "[%02u:%02u:%02u.%03u f%u] ", ms_of_day / 3600000u % 24u, ms_of_day / 60000u % 60u,
                ms_of_day / 1000u % 60u, ms_of_day % 1000u, frame);
  return text;
}

std::uint32_t local_ms_of_day() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return static_cast<std::uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                    now.tv_nsec / 1000000);
}

void LogRing::add(std::int64_t time, std::string line) {
  std::lock_guard<std::timed_mutex> hold(m_lock);
  m_bytes += line.size();
  m_lines.emplace_back(time, std::move(line));
  while (!m_lines.empty() &&
         (m_bytes > kMaxLogBytes || m_lines.back().first - m_lines.front().first > m_keep_ticks)) {
    m_bytes -= m_lines.front().second.size();
    m_lines.pop_front();
  }
}

bool LogRing::try_copy(std::vector<std::string>& out, int tries, std::uint32_t pause_ms) const {
  for (int i = 0; i < tries; ++i) {
    if (m_lock.try_lock()) {
      std::lock_guard<std::timed_mutex> hold(m_lock, std::adopt_lock);
      out.clear();
      for (const auto& entry : m_lines) out.push_back(entry.second);
      for (const std::string& line : m_partial) {
        if (!line.empty()) out.push_back(line);
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  return false;
}

void LogRing::set_partial(std::size_t stream, std::string line) {
  std::lock_guard<std::timed_mutex> hold(m_lock);
  m_partial[stream & 1] = std::move(line);
}

std::uint64_t LogRing::bytes() const {
  std::lock_guard<std::timed_mutex> hold(m_lock);
  return m_bytes;
}

std::size_t LogRing::size() const {
  std::lock_guard<std::timed_mutex> hold(m_lock);
  return m_lines.size();
}

std::string printable_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    // Never half a UTF-8 character: back off over its continuation bytes to its first byte.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

std::string gpu_text(std::string_view device, std::string_view description) {
  // The name comes from the driver and fills one line of log.txt.
  return printable_text(device.empty() ? description : device, 127);
}

VideoSize video_size_for(std::int32_t video_width, std::int32_t setting_height, std::uint32_t source_width,
                         std::uint32_t source_height) {
  if (setting_height != 0) return {video_width, setting_height};
  if (source_width == 0) return {video_width, 2};
  std::int64_t height = static_cast<std::int64_t>(source_height) * video_width / source_width;
  height &= ~std::int64_t{1};
  // An extreme first frame (a window narrowed to a sliver) must not size every frame buffer.
  if (height > kMaxVideoHeight) {
    std::int64_t width = static_cast<std::int64_t>(source_width) * kMaxVideoHeight / source_height;
    width &= ~std::int64_t{1};
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(width, kMinVideoWidth, video_width)), kMaxVideoHeight};
  }
  return {video_width, height < 2 ? 2 : static_cast<std::int32_t>(height)};
}

namespace {

// R, G, B of a pixel read as one little- or big-endian 32-bit word.
template <bool kBgra>
struct Channels {
  static constexpr int shift(int byte) { return std::endian::native == std::endian::little ? 8 * byte : 8 * (3 - byte); }
  static constexpr int kR = shift(kBgra ? 2 : 0), kG = shift(1), kB = shift(kBgra ? 0 : 2);
};

inline std::uint32_t load_pixel(const std::uint8_t* p) {
  std::uint32_t pixel;
  std::memcpy(&pixel, p, sizeof pixel);
  return pixel;
}

// Kept as the low byte, as the formulas' results are.
template <bool kBgra>
inline std::uint8_t luma_of(std::uint32_t pixel) {
  using C = Channels<kBgra>;
  const int r = static_cast<int>((pixel >> C::kR) & 0xFF), g = static_cast<int>((pixel >> C::kG) & 0xFF),
            b = static_cast<int>((pixel >> C::kB) & 0xFF);
  return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

template <bool kBgra>
inline void chroma_of(std::uint32_t pixel, std::uint8_t* uv) {
  using C = Channels<kBgra>;
  const int r = static_cast<int>((pixel >> C::kR) & 0xFF), g = static_cast<int>((pixel >> C::kG) & 0xFF),
            b = static_cast<int>((pixel >> C::kB) & 0xFF);
  uv[0] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  uv[1] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// The rows without branches inside: a luma row, and for the even rows a chroma row from the even
// columns (the video width is even). This is the build for any processor; where the processor has
// AVX2 (a plain test at first use, not an ifunc: a resolver runs before the sanitizers' runtimes
// are up) the vector rows below do the same work in a fraction of the time.
// kStep > 0: the source is exactly kStep times as wide as the video, so that column j is source
// pixel j x kStep, a fixed stride the compiler turns into vector code; 0: through the table.
template <bool kBgra, int kStep>
[[gnu::always_inline]] inline void convert_rows_body(const std::uint8_t* pixels, std::uint32_t height,
                                                     std::int32_t row_bytes, std::int32_t video_width,
                                                     std::int32_t video_height, const std::int32_t* offsets,
                                                     std::uint8_t* out) {
  std::uint8_t* chroma = out + static_cast<std::size_t>(video_width) * static_cast<std::size_t>(video_height);
  const auto at = [offsets](const std::uint8_t* row, std::int32_t j) {
    return load_pixel(row + (kStep > 0 ? j * kStep * 4 : offsets[j]));
  };
  for (std::int32_t i = 0; i < video_height; ++i) {
    const std::int64_t source_row = static_cast<std::int64_t>(height) * i / video_height;
    const std::uint8_t* row = pixels + source_row * row_bytes;
    std::uint8_t* y_row = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(video_width);
    for (std::int32_t j = 0; j < video_width; ++j) y_row[j] = luma_of<kBgra>(at(row, j));
    if ((i & 1) != 0) continue;
    std::uint8_t* uv_row = chroma + static_cast<std::size_t>(i / 2) * static_cast<std::size_t>(video_width);
    for (std::int32_t j = 0; j < video_width; j += 2) chroma_of<kBgra>(at(row, j), uv_row + j);
  }
}

template <bool kBgra, int kStep>
void convert_rows_plain(const std::uint8_t* pixels, std::uint32_t height, std::int32_t row_bytes,
                        std::int32_t video_width, std::int32_t video_height, const std::int32_t* offsets,
                        std::uint8_t* out) {
  convert_rows_body<kBgra, kStep>(pixels, height, row_bytes, video_width, video_height, offsets, out);
}

#if defined(__x86_64__)
// The AVX2 rows, written out: per row the sampled pixels are first gathered into one contiguous
// row (the source row itself when the widths match), then converted 32 pixels at a time; chroma
// takes the even pixels of that row, gathered the same way. Channels are split into 16-bit words
// (bytes 0 and 2, bytes 1 and 3) and weighted with madd, so every result is the integer formula's.
constexpr std::int32_t kMaxGatherWidth = 2048;

// Pixels 0, 2, ..., 14 of the 16 at `p`.
[[gnu::target("avx2")]] inline __m256i even_pixels(const std::uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256 packed = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(packed), _MM_SHUFFLE(3, 1, 2, 0));
}

// (w02 x byte0 + w13 x byte2) + (w1 x byte1) of each pixel, with `round` added, shifted right by 8
// (arithmetic), plus `offset`: 32-bit lanes. `even` holds the weights of bytes 0 and 2 as 16-bit
// pairs, `odd` those of bytes 1 and 3.
[[gnu::target("avx2")]] inline __m256i weigh(__m256i pixels, __m256i even, __m256i odd, __m256i offset) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i lo = _mm256_and_si256(pixels, mask);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), mask);
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(lo, even), _mm256_madd_epi16(hi, odd));
  return _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(128)), 8), offset);
}

// Two 16-bit weights as one 32-bit lane: `first` for the low word.
inline constexpr int pair(int first, int second) {
  return static_cast<int>((static_cast<std::uint32_t>(second) << 16) | (static_cast<std::uint32_t>(first) & 0xFFFF));
}

template <bool kBgra>
struct Weights {
  // Byte 0 and byte 2 of a pixel: B and R (BGRA) or R and B (RGBA).
  static constexpr int even(int r, int b) { return kBgra ? pair(b, r) : pair(r, b); }
  static constexpr int kLumaEven = even(66, 25), kLumaOdd = pair(129, 0);
  static constexpr int kUEven = even(-38, 112), kUOdd = pair(-74, 0);
  static constexpr int kVEven = even(112, -18), kVOdd = pair(-94, 0);
};

// The row's pixels at the video's columns (every other one, or through the table), in `out`.
template <int kStep>
[[gnu::target("avx2")]] void gather_row_avx2(const std::uint8_t* row, std::int32_t video_width,
                                             const std::int32_t* offsets, std::uint8_t* out) {
  std::int32_t j = 0;
  if constexpr (kStep == 2) {
    for (; j + 8 <= video_width; j += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(j) * 4),
                          even_pixels(row + static_cast<std::size_t>(j) * 8));
  } else {
    for (; j + 8 <= video_width; j += 8) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + j));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(j) * 4),
                          _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 1));
    }
  }
  for (; j < video_width; ++j) std::memcpy(out + static_cast<std::size_t>(j) * 4, row + offsets[j], 4);
}

template <bool kBgra, int kStep>
[[gnu::target("avx2")]] void convert_rows_avx2(const std::uint8_t* pixels, std::uint32_t height,
                                               std::int32_t row_bytes, std::int32_t video_width,
                                               std::int32_t video_height, const std::int32_t* offsets,
                                               std::uint8_t* out) {
  using W = Weights<kBgra>;
  const __m256i luma_even = _mm256_set1_epi32(W::kLumaEven), luma_odd = _mm256_set1_epi32(W::kLumaOdd);
  const __m256i u_even = _mm256_set1_epi32(W::kUEven), u_odd = _mm256_set1_epi32(W::kUOdd);
  const __m256i v_even = _mm256_set1_epi32(W::kVEven), v_odd = _mm256_set1_epi32(W::kVOdd);
  const __m256i sixteen = _mm256_set1_epi32(16), mid = _mm256_set1_epi32(128);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  alignas(32) std::uint32_t gathered[kMaxGatherWidth];
  alignas(32) std::uint32_t evens[kMaxGatherWidth / 2];
  std::uint8_t* chroma = out + static_cast<std::size_t>(video_width) * static_cast<std::size_t>(video_height);
  for (std::int32_t i = 0; i < video_height; ++i) {
    const std::int64_t source_row = static_cast<std::int64_t>(height) * i / video_height;
    const std::uint8_t* row = pixels + source_row * row_bytes;
    if constexpr (kStep != 1) {
      gather_row_avx2<kStep>(row, video_width, offsets, reinterpret_cast<std::uint8_t*>(gathered));
      row = reinterpret_cast<const std::uint8_t*>(gathered);
    }
    std::uint8_t* y_row = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(video_width);
    std::int32_t j = 0;
    for (; j + 32 <= video_width; j += 32) {
      const std::uint8_t* p = row + static_cast<std::size_t>(j) * 4;
      __m256i y[4];
      for (int k = 0; k < 4; ++k)
        y[k] = weigh(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k)), luma_even, luma_odd, sixteen);
      const __m256i words = _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(y_row + j), _mm256_permutevar8x32_epi32(words, order));
    }
    for (; j < video_width; ++j) y_row[j] = luma_of<kBgra>(load_pixel(row + static_cast<std::size_t>(j) * 4));
    if ((i & 1) != 0) continue;
    // Chroma of the even columns: U in the low byte, V in the high byte of each 16-bit pair.
    std::uint8_t* uv_row = chroma + static_cast<std::size_t>(i / 2) * static_cast<std::size_t>(video_width);
    const std::int32_t pairs = video_width / 2;
    std::int32_t k = 0;
    for (; k + 8 <= pairs; k += 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(evens + k), even_pixels(row + static_cast<std::size_t>(k) * 8));
    for (; k < pairs; ++k) evens[k] = load_pixel(row + static_cast<std::size_t>(k) * 8);
    k = 0;
    for (; k + 16 <= pairs; k += 16) {
      __m256i uv[2];
      for (int h = 0; h < 2; ++h) {
        const __m256i p = _mm256_load_si256(reinterpret_cast<const __m256i*>(evens + k + 8 * h));
        const __m256i u = weigh(p, u_even, u_odd, mid), v = weigh(p, v_even, v_odd, mid);
        uv[h] = _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi32(0xFF)),
                                _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)), 8));
      }
      const __m256i words = _mm256_packus_epi32(uv[0], uv[1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv_row + 2 * k),
                          _mm256_permute4x64_epi64(words, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; k < pairs; ++k) chroma_of<kBgra>(evens[k], uv_row + 2 * k);
  }
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

template <bool kBgra, int kStep>
void convert_rows(const std::uint8_t* pixels, std::uint32_t height, std::int32_t row_bytes, std::int32_t video_width,
                  std::int32_t video_height, const std::int32_t* offsets, std::uint8_t* out) {
#if defined(__x86_64__)
  if (video_width <= kMaxGatherWidth && has_avx2()) {
    convert_rows_avx2<kBgra, kStep>(pixels, height, row_bytes, video_width, video_height, offsets, out);
    return;
  }
#endif
  convert_rows_plain<kBgra, kStep>(pixels, height, row_bytes, video_width, video_height, offsets, out);
}

template <bool kBgra>
void convert_rows_any(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t row_bytes,
                      std::int32_t video_width, std::int32_t video_height, const std::int32_t* offsets,
                      std::uint8_t* out) {
  const std::uint32_t step = width % static_cast<std::uint32_t>(video_width) == 0 ? width / video_width : 0;
  if (step == 1) {
    convert_rows<kBgra, 1>(pixels, height, row_bytes, video_width, video_height, offsets, out);
  } else if (step == 2) {
    convert_rows<kBgra, 2>(pixels, height, row_bytes, video_width, video_height, offsets, out);
  } else {
    convert_rows<kBgra, 0>(pixels, height, row_bytes, video_width, video_height, offsets, out);
  }
}

}  // namespace

void ColumnTable::fit(std::uint32_t width, std::int32_t video) {
  if (source_width == width && video_width == video) return;
  source_width = width;
  video_width = video;
  offsets.resize(static_cast<std::size_t>(video));
  for (std::int32_t j = 0; j < video; ++j)
    offsets[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(static_cast<std::int64_t>(j) * width / video) * 4;
}

void convert_to_nv12(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t row_bytes,
                     bool bgra, std::int32_t video_width, std::int32_t video_height, ColumnTable& columns,
                     std::uint8_t* out) {
  columns.fit(width, video_width);
  if (bgra) {
    convert_rows_any<true>(pixels, width, height, row_bytes, video_width, video_height, columns.offsets.data(), out);
  } else {
    convert_rows_any<false>(pixels, width, height, row_bytes, video_width, video_height, columns.offsets.data(), out);
  }
}

void copy_sampled_pixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::int32_t row_bytes, std::int32_t video_width, std::int32_t video_height,
                         ColumnTable& columns, std::vector<std::uint8_t>& out) {
  columns.fit(width, video_width);
  const std::size_t row = static_cast<std::size_t>(video_width) * 4;
  out.resize(row * static_cast<std::size_t>(video_height));  // reused buffers keep their capacity
  const std::uint32_t step = width % static_cast<std::uint32_t>(video_width) == 0 ? width / video_width : 0;
#if defined(__x86_64__)
  const bool vector = has_avx2();
#else
  const bool vector = false;
#endif
  for (std::int32_t i = 0; i < video_height; ++i) {
    const std::int64_t source_row = static_cast<std::int64_t>(height) * i / video_height;
    const std::uint8_t* from = pixels + source_row * row_bytes;
    std::uint8_t* to = out.data() + row * static_cast<std::size_t>(i);
    if (step == 1) {
      std::memcpy(to, from, row);
#if defined(__x86_64__)
    } else if (vector && step == 2) {
      gather_row_avx2<2>(from, video_width, columns.offsets.data(), to);
    } else if (vector) {
      gather_row_avx2<0>(from, video_width, columns.offsets.data(), to);
#endif
    } else {
      for (std::int32_t j = 0; j < video_width; ++j)
        std::memcpy(to + static_cast<std::size_t>(j) * 4, from + columns.offsets[static_cast<std::size_t>(j)], 4);
    }
  }
}

void AudioRing::write(const std::int16_t* samples, std::uint32_t frames, std::uint32_t rate, std::int64_t now) {
  if (rate == 0) return;
  std::lock_guard<std::timed_mutex> hold(m_lock);
  if (rate != m_rate.load() || m_ring.empty()) {
    const std::size_t capacity = static_cast<std::size_t>(rate) * static_cast<std::size_t>(m_seconds + 2);
    m_ring.assign(capacity * 2, 0);
    m_rate = rate;
    m_write_pos = 0;
    m_frames_written = 0;
  }
  const std::uint64_t capacity = m_ring.size() / 2;
  for (std::uint32_t f = 0; f < frames; ++f) {
    m_ring[m_write_pos * 2] = samples[f * 2];
    m_ring[m_write_pos * 2 + 1] = samples[f * 2 + 1];
    if (++m_write_pos == capacity) m_write_pos = 0;
  }
  m_frames_written += frames;
  m_last_write_time = now;
}

AudioRing::Snapshot AudioRing::snapshot(std::uint32_t wait_ms) const {
  Snapshot shot;
  // try_lock in steps rather than a timed lock: the thread checker of some toolchains does not see
  // a timed lock taken.
  bool locked = m_lock.try_lock();
  for (std::uint32_t waited = 0; !locked && waited < wait_ms; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    locked = m_lock.try_lock();
  }
  if (!locked) return shot;
  std::lock_guard<std::timed_mutex> hold(m_lock, std::adopt_lock);
  shot.rate = m_rate.load();
  shot.last_write_time = m_last_write_time;
  const std::uint64_t capacity = m_ring.size() / 2;
  const std::uint64_t available = m_frames_written < capacity ? m_frames_written : capacity;
  shot.samples.reserve(available * 2);
  std::uint64_t pos = (m_write_pos + capacity - available) % (capacity == 0 ? 1 : capacity);
  for (std::uint64_t f = 0; f < available; ++f) {
    shot.samples.push_back(m_ring[pos * 2]);
    shot.samples.push_back(m_ring[pos * 2 + 1]);
    if (++pos == capacity) pos = 0;
  }
  return shot;
}

std::uint32_t AudioRing::rate() const { return m_rate.load(); }

void copy_nv12_rows(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t row_bytes,
                    std::vector<std::uint8_t>& out) {
  const std::size_t row = static_cast<std::size_t>(width);
  const std::int32_t rows = height + height / 2;
  out.resize(row * static_cast<std::size_t>(rows));  // reused buffers keep their capacity
  if (static_cast<std::size_t>(row_bytes) == row) {
    std::memcpy(out.data(), pixels, out.size());
    return;
  }
  for (std::int32_t i = 0; i < rows; ++i)
    std::memcpy(out.data() + row * static_cast<std::size_t>(i), pixels + static_cast<std::ptrdiff_t>(row_bytes) * i, row);
}

std::unique_ptr<FrameBuffer> FrameQueue::acquire() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_queue.size() >= kMaxQueuedFrames) {
    ++m_dropped;
    return nullptr;
  }
  if (m_free.empty()) return std::make_unique<FrameBuffer>();
  std::unique_ptr<FrameBuffer> frame = std::move(m_free.back());
  m_free.pop_back();
  return frame;
}

void FrameQueue::push(std::unique_ptr<FrameBuffer> frame) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_queue.push_back(std::move(frame));
}

std::unique_ptr<FrameBuffer> FrameQueue::pop() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_queue.empty()) return nullptr;
  std::unique_ptr<FrameBuffer> frame = std::move(m_queue.front());
  m_queue.pop_front();
  return frame;
}

void FrameQueue::release(std::unique_ptr<FrameBuffer> frame) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_free.push_back(std::move(frame));
}

std::uint32_t FrameQueue::dropped() const { return m_dropped.load(); }

std::size_t FrameQueue::queued() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_queue.size();
}

SignalHandoff::~SignalHandoff() {
  if (m_thread.joinable()) {
    if (!m_used.load()) {
      const char stop = 'q';
      while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
      }
    }
    m_thread.join();
  }
  for (int fd : {m_wake[0], m_wake[1], m_done[0], m_done[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

bool SignalHandoff::start(std::function<void()> work, std::string& error) {
  if (::pipe2(m_wake, O_CLOEXEC) != 0 || ::pipe2(m_done, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  m_work = std::move(work);
  try {
    m_thread = std::thread([this] {
      char what = 0;
      for (;;) {
        const ssize_t got = ::read(m_wake[0], &what, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || what != 'r') return;
        m_work();
        const char done = 'd';
        while (::write(m_done[1], &done, 1) < 0 && errno == EINTR) {
        }
        return;
      }
    });
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool SignalHandoff::run(int timeout_ms) {
  if (m_wake[1] < 0 || m_used.exchange(true)) return false;
  const char go = 'r';
  while (::write(m_wake[1], &go, 1) < 0) {
    if (errno != EINTR) return false;
  }
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= timeout_ms) return false;
    struct pollfd done {m_done[0], POLLIN, 0};
    const int ready = ::poll(&done, 1, static_cast<int>(timeout_ms - spent));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace port::bugreport
