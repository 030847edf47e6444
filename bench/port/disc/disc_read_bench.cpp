// Sequential reads of a 64 MiB synthetic disc through the disc source, per image kind, beside the
// codec's own one-shot decompression of the same stored data (or a memcpy for uncompressed kinds).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "port/disc/disc.h"
#include "port/disc/endian.h"
#include "port/disc/kxz_reader.h"
#include "port/disc/tvd_tck_reader.h"
#include "tools/fixtures/disc/disc_fixtures.h"

namespace {

using namespace fixtures::disc;
namespace pd = port::disc;

constexpr std::uint64_t kDiscSize = 64ull << 20;
constexpr std::int32_t kReadSize = 0x40000;  // the read-ahead cache's chunk

const std::string& bench_dir() {
  static const std::string dir = [] {
    const std::string d = "/tmp/kvr_disc_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

const Disc& disc() {
  static const Disc d = make_plain_disc(sample_disc_layout("RQVE5X", kDiscSize));
  return d;
}

struct Image {
  std::string path;
  Bytes bytes;
};

enum Kind { kPlain, kCiso, kKxz, kTvd, kTck };

Bytes write_kind(Kind kind, std::uint32_t compression) {
  switch (kind) {
    case kPlain: return disc().bytes;
    case kCiso: return make_ciso(disc().bytes, 0x8000);
    case kKxz: return make_kxz(disc().bytes, KxzOptions{0x8000, 0});
    case kTvd: return make_tvd(disc(), TvdOptions{false, compression, 0x20000});
    case kTck: return make_tvd(disc(), TvdOptions{true, compression, 0x20000});
  }
  return {};
}

const Image& image(Kind kind, std::uint32_t compression) {
  static std::map<std::pair<int, std::uint32_t>, std::unique_ptr<Image>> images;
  std::unique_ptr<Image>& slot = images[{kind, compression}];
  if (!slot) {
    slot = std::make_unique<Image>();
    slot->bytes = write_kind(kind, compression);
    slot->path = bench_dir() + "/" + std::to_string(kind) + "_" + std::to_string(compression) + ".img";
    write_file(slot->path, slot->bytes);
  }
  return *slot;
}

void BM_SourceRead(benchmark::State& state) {
  const Image& img = image(static_cast<Kind>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  pd::Source source;
  std::string id, message;
  if (pd::open_image(img.path, source, id, message) != pd::kOpened) {
    state.SkipWithError("image did not open");
    return;
  }
  Bytes buffer(kReadSize);
  for (auto _ : state) {
    for (std::uint64_t at = 0; at < kDiscSize; at += kReadSize) {
      if (source.read(at, buffer.data(), kReadSize) != kReadSize) {
        state.SkipWithError("read failed");
        return;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDiscSize));
  state.counters["image_MiB"] = static_cast<double>(img.bytes.size()) / (1 << 20);
}

// The stored groups of a TVD/TCK image with their decoded sizes, as the reader would decode them.
struct StoredGroup {
  const std::uint8_t* data;
  std::uint32_t stored;
  bool compressed;
  std::size_t decoded;
};

std::vector<StoredGroup> stored_groups(const Bytes& f, bool tck) {
  const std::uint8_t* h2 = f.data() + pd::kTvdHeader1Bytes;
  const std::uint32_t type = pd::load_be32(h2 + 4);
  const std::uint32_t chunk = pd::load_be32(h2 + 0x0C);
  const std::uint32_t count = pd::load_be32(h2 + 0xC4);
  const std::size_t entry = tck ? 12 : 8;
  Bytes table(count * entry);
  pd::decompress_group(type, h2 + 0xD5, h2[0xD4], f.data() + pd::load_be64(h2 + 0xC8), pd::load_be32(h2 + 0xD0),
                       table.data(), table.size());
  std::vector<StoredGroup> groups;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = table.data() + i * entry;
    const std::uint32_t stored = pd::load_be32(e + 4);
    const std::uint32_t packed = tck ? pd::load_be32(e + 8) : 0;
    if ((stored & 0x7FFFFFFF) == 0) continue;
    groups.push_back({f.data() + std::uint64_t(pd::load_be32(e)) * 4, tck ? stored & 0x7FFFFFFF : stored,
                      tck ? (stored & 0x80000000) != 0 : type != pd::kTvdNone, packed ? packed : chunk});
  }
  return groups;
}

// The codec alone: every stored group decoded from memory in one call, into its exact size.
void BM_CodecOneShot(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const auto compression = static_cast<std::uint32_t>(state.range(1));
  const Image& img = image(kind, compression);
  Bytes out(0x40000);
  if (kind == kKxz) {
    const std::uint32_t blocks = pd::load_le32(img.bytes.data() + 0x1C);
    const std::uint8_t* data = img.bytes.data() + pd::kKxzHeaderBytes + 12ull * blocks;
    const std::uint64_t total = pd::load_le64(img.bytes.data() + 0x08);
    for (auto _ : state) {
      for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint64_t p = pd::load_le64(img.bytes.data() + 32 + 8ull * b);
        const std::uint64_t start = p & ~pd::kKxzStoredFlag;
        const std::uint64_t end = b + 1 < blocks ? pd::load_le64(img.bytes.data() + 32 + 8ull * (b + 1)) & ~pd::kKxzStoredFlag : total;
        if (p & pd::kKxzStoredFlag) {
          std::memcpy(out.data(), data + start, end - start);
        } else {
          uLongf n = 0x8000;
          uncompress(out.data(), &n, data + start, end - start);
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  } else if (kind == kTvd || kind == kTck) {
    const std::vector<StoredGroup> groups = stored_groups(img.bytes, kind == kTck);
    const std::uint8_t* h2 = img.bytes.data() + pd::kTvdHeader1Bytes;
    for (auto _ : state) {
      for (const StoredGroup& g : groups) {
        if (g.compressed) {
          pd::decompress_group(compression, h2 + 0xD5, h2[0xD4], g.data, g.stored, out.data(), g.decoded);
        } else {
          std::memcpy(out.data(), g.data, std::min<std::size_t>(g.stored, g.decoded));
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  } else {
    // Uncompressed kinds: the floor is copying the disc once.
    for (auto _ : state) {
      for (std::uint64_t at = 0; at < kDiscSize; at += kReadSize) std::memcpy(out.data(), img.bytes.data() + at, kReadSize);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDiscSize));
}

void kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "codec"});
  b->Args({kPlain, 0})->Args({kCiso, 0})->Args({kKxz, 0});
  for (std::int64_t c = pd::kTvdNone; c <= pd::kTvdZstd; ++c) b->Args({kTvd, c});
  b->Args({kTck, pd::kTvdZstd})->Args({kTck, pd::kTvdLzma2});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SourceRead)->Apply(kinds);
BENCHMARK(BM_CodecOneShot)->Apply(kinds);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_dir());
  return 0;
}
