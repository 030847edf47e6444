// Yaz0 and Yay0 decoding throughput beside zlib's inflate and memcpy of the same 4 MiB of mixed data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "Zcore/ZCODecompService.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

// 4 MiB, or 4,194,304 bytes, of unpacked data. It sizes the output buffers and the reported byte
// rate, so the packed forms and the plain copy are all measured in unpacked bytes.
constexpr size_t kSize = 4u << 20;

// The same contents in every form, made once for all benchmarks of the run.
struct Inputs {
  // Must stay the first member: members are initialised in declaration order, and the three packed
  // forms below are made from it.
  std::vector<uint8_t> plain = kvr::fixtures::mixedData(kSize, 20240);
  std::vector<uint8_t> yaz0 = kvr::fixtures::encodeYaz0(plain);
  std::vector<uint8_t> yay0 = kvr::fixtures::encodeYay0(plain);
  std::vector<uint8_t> zlib = deflated(plain);

  static std::vector<uint8_t> deflated(const std::vector<uint8_t>& in) {
    // The length goes in as the buffer's capacity, zlib's worst case for this input, and comes
    // back as the bytes written; the resize below cuts off the rest.
    uLongf length = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, in.data(), uLong(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
      std::abort();
    out.resize(length);
    return out;
  }
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so encoding is not
// measured.
const Inputs& inputs() {
  static const Inputs kInputs;
  return kInputs;
}

void report(benchmark::State& state, const std::vector<uint8_t>& packed) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.counters["ratio"] = double(packed.size()) / double(kSize);
}

using Decoder = decltype(&ZCODecompService::decodeSZS);

// The packed form is named by member pointer, so registering a benchmark does not yet build the
// inputs.
void BM_Decode(benchmark::State& state, Decoder decoder, std::vector<uint8_t> Inputs::*packed) {
  const Inputs& in = inputs();
  const std::vector<uint8_t>& src = in.*packed;
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    if (!decoder(src.data(), uint32_t(src.size()), out.data(), uint32_t(kSize), 0, nullptr, nullptr))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once, after timing, so this checks what the last iteration left in the buffer.
  if (out != in.plain)
    state.SkipWithError("decoded output differs");
  report(state, src);
}

void BM_ZlibInflate(benchmark::State& state) {
  const Inputs& in = inputs();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    // Set afresh each time, because uncompress overwrites the capacity with the size it produced.
    uLongf length = uLongf(kSize);
    if (uncompress(out.data(), &length, in.zlib.data(), uLong(in.zlib.size())) != Z_OK || length != kSize)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != in.plain)
    state.SkipWithError("inflate output differs");
  report(state, in.zlib);
}

void BM_Memcpy(benchmark::State& state) {
  const Inputs& in = inputs();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), in.plain.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  report(state, in.plain);
}

BENCHMARK_CAPTURE(BM_Decode, Yaz0, &ZCODecompService::decodeSZS, &Inputs::yaz0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Yay0, &ZCODecompService::decodeSZP, &Inputs::yay0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
