// DualSense haptics over Bluetooth: the report thread, report 0x32, its CRC, the dump files and
// the tear-down of the stream.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_hidapi.h>

#include "port/haptics.h"
#include "port/disc/endian.h"
#include "port/haptics_report.h"
#include "port/haptics_state.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "port/speaker.h"

namespace port::haptics {
namespace {

// Paces, builds and delivers a DualSense's actuator stream, and tears that stream down. A
// dedicated thread waits for each due time, has render synthesise the block that starts there,
// wraps the block in a report with a trailing CRC, and writes it to the HID device or the dump
// file. The shared Engine holds the handles, the counters and the stop flag through which another
// thread ends the loop. Whatever the loop uses must be set before the thread starts and released
// only after it is joined; the actuator WAV is written after that join.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

// The clamp comes before the cast because converting an out-of-range float to an integer is
// undefined. Full scale is symmetric: -1 gives -127, never -128, and 0.5 gives 63.5, rounded to
// 64.
std::int8_t to_s8(float value) { return static_cast<std::int8_t>(std::round(std::clamp(value, -1.0f, 1.0f) * 127.0f)); }

void put_le16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void report_loop(bool dump) {
  Engine& e = engine();
  // Samples are kept for the WAV files only while the report file is being written.
  std::vector<float>* samples = dump && e.reportFile != nullptr ? &e.dumpSamples : nullptr;
  ReportSchedule schedule{now(), 0};
  std::uint8_t sequence = 0, counter = 0;
  // Sized for the larger speaker report, so either report kind fits; length tells how much of it
  // is valid this time.
  std::array<std::uint8_t, speaker::kReport36Size> report{};
  std::int8_t block[kSampleBlockSize];
  while (!e.stop.load()) {
    const double due = schedule.due();
    double t = now();
    if (t < due) {
      // Sleep only to about 1 ms before the due time, then yield until it arrives, since a sleep
      // may overrun. With 10 ms left, it sleeps 9 ms.
      if (due - t > 0.0015) {
        platform::sleep_ns(static_cast<std::uint64_t>(std::min(due - t - 0.001, 0.05) * 1e9));
      }
      while ((t = now()) < due) std::this_thread::yield();
    }
    // A late thread sends nothing here: on_time has moved n forward, and the next pass starts from
    // the new due time. Sequence and counter don't advance for skipped periods.
    if (!schedule.on_time(t)) continue;
    render_sample_block(e.switches.mono6k, due, block, samples);
    std::size_t length = 0;
    // When the speaker code supplies no report, the same block goes out in the haptics-only report
    // 0x32.
    if (!speaker::build_report(report.data(), block, sequence, counter, &length)) {
      build_report_32(report.data(), block, sequence, counter);
      length = kReport32Size;
    }
    if (dump) {
      if (e.reportFile != nullptr) std::fwrite(report.data(), 1, length, e.reportFile);
    } else if (SDL_hid_write(e.hid, report.data(), length) < 0) {
      // Every failure is counted but only the first five are printed, so a lost connection doesn't
      // flood the log. The loop carries on either way.
      if (e.errors.fetch_add(1) < 5) {
        std::fprintf(stderr, "[haptics] Bluetooth: report 0x%02x write failed: %s\n", report[0], SDL_GetError());
      }
    }
    e.reports.fetch_add(1);
    ++schedule.n;
    // The sequence has four bits and wraps from 15 to 0, while the counter uses the whole byte and
    // wraps after 255.
    sequence = static_cast<std::uint8_t>((sequence + 1) & 15);
    counter = static_cast<std::uint8_t>(counter + 1);
  }
}

}  // namespace

bool ReportSchedule::on_time(double now) {
  if (now - due() <= kMaxLateness) return true;
  // Example: 0.1 s after t0 with n = 0, 0.1 / 0.010667 is 9.375, so n becomes 9. That period was
  // due at 0.096 s, only 4 ms ago, so the next check passes.
  n = static_cast<std::uint64_t>(std::floor((now - t0) / kReportPeriod));
  return false;
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length) {
  // This is the loop's step already done for the seed byte 0xA2, so callers pass the report
  // without it.
  std::uint32_t c = kCrcTable[(0xFFFFFFFFu ^ 0xA2u) & 0xFF] ^ (0xFFFFFFFFu >> 8);
  for (std::size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Synthesis starts at the due time, not the current time, so thread jitter leaves no gaps or
// overlaps between blocks. Both layouts fill 64 bytes and last one period: 32 / 3000 = 64 / 6000
// s.
void render_sample_block(bool mono6k, double due, std::int8_t block[kSampleBlockSize], std::vector<float>* dump) {
  float frames[2 * kSampleBlockSize];
  if (mono6k) {
    render(frames, 64, 6000.0, due);
    for (std::size_t i = 0; i < 64; ++i) {
      const float mono = (frames[2 * i] + frames[2 * i + 1]) * 0.5f;
      block[i] = to_s8(mono);
      if (dump != nullptr) {
        // Pushed twice because the WAV file always has two channels.
        dump->push_back(mono);
        dump->push_back(mono);
      }
    }
    return;
  }
  render(frames, 32, 3000.0, due);
  for (std::size_t i = 0; i < 64; ++i) block[i] = to_s8(frames[i]);
  if (dump != nullptr) dump->insert(dump->end(), frames, frames + 64);
}

void build_report_32(std::uint8_t report[kReport32Size], const std::int8_t block[kSampleBlockSize],
                     std::uint8_t sequence, std::uint8_t counter) {
  std::memset(report, 0, kReport32Size);
  report[0] = 0x32;
  report[1] = static_cast<std::uint8_t>((sequence & 15) << 4);
  report[2] = 0x91;
  report[3] = 0x07;
  report[4] = 0xFE;
  report[9] = 0xFF;
  report[10] = counter;
  report[11] = 0x92;
  report[12] = 0x40;
  std::memcpy(report + 13, block, kSampleBlockSize);
  // Must come last: the CRC covers bytes 0 to 137, including the zeros after the block, and fills
  // bytes 138 to 141.
  port::disc::store_le32(report + 138, crc32(report, 138));
}

std::int16_t to_s16(float value) {
  return static_cast<std::int16_t>(std::round(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

std::FILE* create_dump_file(const std::string& path) {
  std::string error;
  const int fd = platform::open_regular_file(path, "wb", error);
  if (fd < 0) {
    std::fprintf(stderr, "[haptics] dump: %s\n", error.c_str());
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  // fdopen takes over the descriptor only on success; after a failure it still has to be closed
  // here.
  if (file == nullptr) ::close(fd);
  return file;
}

bool write_wav16(const std::string& path, int channels, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
  std::FILE* file = create_dump_file(path);
  if (file == nullptr) return false;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  port::disc::store_le32(h + 4, dataBytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  port::disc::store_le32(h + 16, 16);
  put_le16(h + 20, 1);
  put_le16(h + 22, static_cast<std::uint32_t>(channels));
  port::disc::store_le32(h + 24, rate);
  port::disc::store_le32(h + 28, rate * static_cast<std::uint32_t>(channels) * 2);
  put_le16(h + 32, static_cast<std::uint32_t>(channels) * 2);
  put_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  port::disc::store_le32(h + 40, dataBytes);
  std::vector<std::uint8_t> data(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) put_le16(data.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
  bool ok = std::fwrite(h, 1, sizeof h, file) == sizeof h;
  ok = ok && std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose is the left operand so that it runs even after a failed write; it also reports errors
  // from flushing buffered data.
  return std::fclose(file) == 0 && ok;
}

bool start_report_thread(bool dump) {
  Engine& e = engine();
  // Reset before the thread exists, as a stop flag left set would end the loop at once.
  e.stop = false;
  e.reports = 0;
  e.errors = 0;
  std::string error;
  if (!e.thread.start("haptics reports", platform::ThreadPriority::Highest, [dump] { report_loop(dump); }, error)) {
    std::fprintf(stderr, "[haptics] cannot start the report thread: %s\n", error.c_str());
    return false;
  }
  return true;
}

void start_dump(const std::string& prefix) {
  Engine& e = engine();
  e.dumpPrefix = prefix;
  // Opened before the thread starts, because the loop decides once, at its start, whether to keep
  // samples. If opening fails, the stream still runs and counts reports, but records nothing.
  e.reportFile = create_dump_file(prefix + "_bt.bin");
  e.dumpSamples.clear();
  e.recording = e.reportFile != nullptr;
  e.transport = kDump;
  if (!start_report_thread(true)) {
    // No stream: nothing may count on one (the speaker would take its sounds out of the main mix).
    e.transport = kNone;
    e.recording = false;
    if (e.reportFile != nullptr) std::fclose(e.reportFile);
    e.reportFile = nullptr;
    return;
  }
  std::fprintf(stderr, "[haptics] HD: dumping the DualSense stream to %s_*\n", prefix.c_str());
}

void stop_report_thread_and_files() {
  Engine& e = engine();
  // Joining comes first, since the loop may still be using the HID handle, the report file and the
  // sample vector.
  if (e.thread.joinable()) {
    e.stop = true;
    e.thread.join();
    e.stop = false;
  }
  if (e.hid != nullptr) {
    SDL_hid_close(e.hid);
    e.hid = nullptr;
  }
  if (e.usbStream != nullptr) {
    SDL_DestroyAudioStream(e.usbStream);
    e.usbStream = nullptr;
  }
  e.recording = false;
  // Clearing the pointer makes a second call skip the dump output.
  if (e.reportFile != nullptr) {
    std::fclose(e.reportFile);
    e.reportFile = nullptr;
    std::vector<std::int16_t> pcm(e.dumpSamples.size());
    std::transform(e.dumpSamples.begin(), e.dumpSamples.end(), pcm.begin(), to_s16);
    write_wav16(e.dumpPrefix + "_hd.wav", 2, e.switches.mono6k ? 6000 : 3000, pcm);
    std::fprintf(stderr, "[haptics] dump: %u reports in %s_bt.bin, actuator stream in %s_hd.wav\n", e.reports.load(),
                 e.dumpPrefix.c_str(), e.dumpPrefix.c_str());
    speaker::write_dump(e.dumpPrefix);
    e.dumpSamples.clear();
  }
}

}  // namespace port::haptics
