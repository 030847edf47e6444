// The Bluetooth side of the haptics engine: the schedule of the output reports, the 64-byte
// actuator sample block, report 0x32 and the dump's WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace port::haptics {

// One report per 32 samples at 3000 Hz: 93.75 reports a second.
inline constexpr double kReportPeriod = 0.010666666666666666;
// A report thread further behind than this skips the missed reports.
inline constexpr double kMaxLateness = 0.042666666666666665;
inline constexpr std::size_t kReport32Size = 142;
inline constexpr std::size_t kSampleBlockSize = 64;

// Due times t0 + n x period, so no drift builds up from one report to the next.
struct ReportSchedule {
  double t0 = 0.0;
  std::uint64_t n = 0;
  double due() const { return t0 + static_cast<double>(n) * kReportPeriod; }
  // For now >= due(): false when more than four periods late, after moving n to the current
  // period (the missed reports are not sent).
  bool on_time(double now);
};

// Synthesises one block at the due time: 32 stereo frames at 3000 Hz interleaved, or in the mono
// layout 64 frames at 6000 Hz, each the mean of the two actuators. Each value is sample x 127
// rounded. With `dump`, the samples are appended to it (in the mono layout each one twice).
void render_sample_block(bool mono6k, double due, std::int8_t block[kSampleBlockSize], std::vector<float>* dump);

// Report 0x32 with the sequence number in the upper four bits of byte 1 and the CRC in its last
// four bytes.
void build_report_32(std::uint8_t report[kReport32Size], const std::int8_t block[kSampleBlockSize],
                     std::uint8_t sequence, std::uint8_t counter);

// A value -1..1 as s16: limited, x 32767, rounded half away from zero.
std::int16_t to_s16(float value);
// A 16-bit PCM RIFF WAVE file of interleaved frames; false when it cannot be written whole.
bool write_wav16(const std::string& path, int channels, std::uint32_t rate, const std::vector<std::int16_t>& samples);

}  // namespace port::haptics
