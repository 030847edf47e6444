// Sequential reads of a 64 MiB synthetic disc through the disc source, per image kind, beside a
// baseline that makes the same disc bytes from the image held in memory with the codec's one-shot
// decoders: the work any reader of that kind must do (copies and zero fill for the uncompressed
// kinds, decoding, TCK unpacking with its junk, and the zeros between ranges). Both sides first
// check one whole pass against the disc, so a side that produces wrong bytes cannot look fast.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "port/disc/disc.h"
#include "port/disc/endian.h"
#include "port/disc/kxz_reader.h"
#include "port/disc/tvd_tck_reader.h"
#include "tools/fixtures/disc/disc_fixtures.h"

namespace {

using namespace fixtures::disc;
namespace pd = port::disc;

// 64 MiB unless --disc-mib=N (4 to 1024) says otherwise: a quick run of every case takes a small disc.
std::uint64_t g_disc_size = 64ull << 20;
// A disc size is a whole number of MiB and 1 MiB is four of these reads, so the loops that step by
// it end exactly at the disc's end and need no short last read.
constexpr std::int32_t kReadSize = 0x40000;  // the read-ahead cache's chunk
// Group size for both sides: write_kind makes the TVD and TCK images with it, and tvd_baseline
// steps by it without reading a size from the image. The two uses must stay equal.
constexpr std::uint32_t kChunk = 0x20000;

// The process id in the name keeps concurrent runs apart. The directory is made on the first call,
// and main removes it at the end.
const std::string& bench_dir() {
  static const std::string dir = [] {
    const std::string d = "/tmp/kvr_disc_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Built once, on first use, from the g_disc_size of that moment, so the size option has to be
// parsed before anything calls this.
const Disc& disc() {
  static const Disc d = make_plain_disc(sample_disc_layout("RQVE5X", g_disc_size));
  return d;
}

// One image in two forms: the source opens the file at `path`, while the baseline decodes `bytes`
// from memory.
struct Image {
  std::string path;
  Bytes bytes;
};

// The values travel as benchmark arguments and form part of the image cache's key and file names.
// A new kind needs a case in write_kind and in BM_CodecOneShot, and a row in kinds().
enum Kind { kPlain, kCiso, kKxz, kTvd, kTck };

// `compression` matters only for the TVD and TCK kinds; the others ignore it.
Bytes write_kind(Kind kind, std::uint32_t compression) {
  switch (kind) {
    case kPlain: return disc().bytes;
    case kCiso: return make_ciso(disc().bytes, 0x8000);
    case kKxz: return make_kxz(disc().bytes, KxzOptions{0x8000, 0});
    case kTvd: return make_tvd(disc(), TvdOptions{false, compression, kChunk});
    case kTck: return make_tvd(disc(), TvdOptions{true, compression, kChunk});
  }
  return {};
}

// Makes each kind and codec pair once and keeps it for the whole run. The baselines hold
// references and raw pointers into `bytes`, so an entry must not be dropped or changed while one
// is in use.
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

// The range test comes first, so a piece that runs past the disc's end counts as different and is
// never compared out of bounds.
bool same_as_disc(std::uint64_t at, const std::uint8_t* bytes, std::size_t n) {
  return at + n <= disc().bytes.size() && std::memcmp(bytes, disc().bytes.data() + at, n) == 0;
}

// Opening the image and the checking pass both happen before the timed loop, so neither counts
// towards the time.
void BM_SourceRead(benchmark::State& state) {
  const Image& img = image(static_cast<Kind>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
  pd::Source source;
  std::string id, message;
  if (pd::open_image(img.path, source, id, message) != pd::kOpened) {
    state.SkipWithError("image did not open");
    return;
  }
  Bytes buffer(kReadSize);
  for (std::uint64_t at = 0; at < g_disc_size; at += kReadSize) {
    if (source.read(at, buffer.data(), kReadSize) != kReadSize || !same_as_disc(at, buffer.data(), kReadSize)) {
      state.SkipWithError("the reads differ from the disc");
      return;
    }
  }
  for (auto _ : state) {
    for (std::uint64_t at = 0; at < g_disc_size; at += kReadSize) {
      // Only the returned length is tested here, because comparing the bytes would add a memcmp of
      // the whole disc to the measured time.
      if (source.read(at, buffer.data(), kReadSize) != kReadSize) {
        state.SkipWithError("read failed");
        return;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts disc bytes, not image bytes, so the rates of compressed and plain kinds can be set side
  // by side.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_disc_size));
  state.counters["image_MiB"] = static_cast<double>(img.bytes.size()) / (1 << 20);
}

// Makes the disc bytes in pieces into `out`; with `check`, compares each piece with the disc.
// False when a piece is wrong or a decoder fails.
using Baseline = std::function<bool(Bytes& out, bool check)>;

Baseline plain_baseline(const Bytes& f) {
  return [&f](Bytes& out, bool check) {
    for (std::uint64_t at = 0; at < g_disc_size; at += kReadSize) {
      std::memcpy(out.data(), f.data() + at, kReadSize);
      if (check && !same_as_disc(at, out.data(), kReadSize)) return false;
    }
    return true;
  };
}

// Present blocks are copied from the image, absent ones are zeros.
Baseline ciso_baseline(const Bytes& f) {
  return [&f](Bytes& out, bool check) {
    const std::uint32_t block = pd::load_le32(f.data() + 4);
    const std::uint8_t* map = f.data() + 8;
    // Counts the present blocks passed so far, since only those take up room after the 0x8000-byte
    // header. With a map of 1, 0, 1, block 2 is the second stored one and lies at 0x8000 + 1 *
    // block.
    std::uint64_t stored = 0;
    for (std::uint64_t b = 0; b * block < g_disc_size; ++b) {
      // The map fills the header after its first 8 bytes, 0x8000 - 8 = 0x7FF8 entries; a block
      // beyond it counts as absent.
      if (b < 0x7FF8 && map[b] != 0) {
        std::memcpy(out.data(), f.data() + 0x8000 + stored++ * block, block);
      } else {
        std::memset(out.data(), 0, block);
      }
      if (check && !same_as_disc(b * block, out.data(), block)) return false;
    }
    return true;
  };
}

Baseline kxz_baseline(const Bytes& f) {
  return [&f](Bytes& out, bool check) {
    const std::uint32_t blocks = pd::load_le32(f.data() + 0x1C);
    const std::uint32_t block = pd::load_le32(f.data() + 0x18);
    // The data follows 12 bytes of tables per block; of these only the 8-byte pointers are read
    // here.
    const std::uint8_t* data = f.data() + pd::kKxzHeaderBytes + 12ull * blocks;
    const std::uint64_t total = pd::load_le64(f.data() + 0x08);
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const std::uint64_t p = pd::load_le64(f.data() + 32 + 8ull * b);
      const std::uint64_t start = p & ~pd::kKxzStoredFlag;
      // The table gives only starts, so a block ends where the next begins and the last ends at
      // `total`. Starts 0 and 0x5000 with a total of 0x9000 give lengths 0x5000 and 0x4000. The
      // flag bit must be masked off both pointers before subtracting.
      const std::uint64_t end = b + 1 < blocks ? pd::load_le64(f.data() + 32 + 8ull * (b + 1)) & ~pd::kKxzStoredFlag : total;
      if (p & pd::kKxzStoredFlag) {
        std::memcpy(out.data(), data + start, end - start);
      } else {
        // In and out value: zlib takes it as the room in `out` and replaces it with the decoded
        // length.
        uLongf n = block;
        if (uncompress(out.data(), &n, data + start, end - start) != Z_OK) return false;
      }
      if (check && !same_as_disc(std::uint64_t(b) * block, out.data(), block)) return false;
    }
    return true;
  };
}

// A TVD or TCK image's ranges and groups, read once from its tables.
struct TvdLayout {
  struct Range {
    // `aligned` is `start` rounded down to 0x8000, the disc position where the range's first group
    // begins.
    std::uint64_t start, end, aligned;
    std::uint32_t first_group;
  };
  // `data` points into the image. A `stored` of 0 means a group of zeros, and a nonzero `packed`
  // is the length of the form that still has to be unpacked after decoding.
  struct Group {
    const std::uint8_t* data;
    std::uint32_t stored;
    bool compressed;
    std::uint32_t packed;
  };
  std::uint32_t type = 0;
  const std::uint8_t* props = nullptr;
  std::size_t props_length = 0;
  std::vector<Range> ranges;
  std::vector<Group> groups;
};

TvdLayout tvd_layout(const Bytes& f, bool tck) {
  TvdLayout l;
  const std::uint8_t* h2 = f.data() + pd::kTvdHeader1Bytes;
  l.type = pd::load_be32(h2 + 4);
  l.props = h2 + 0xD5;
  l.props_length = h2[0xD4];
  // Decodes one table from its descriptor in the second header: entry count at `field`, 64-bit
  // file offset at +4, stored size at +12.
  auto table = [&](std::size_t field, std::size_t entry) {
    Bytes t(pd::load_be32(h2 + field) * entry);
    pd::decompress_group(l.type, l.props, l.props_length, f.data() + pd::load_be64(h2 + field + 4),
                         pd::load_be32(h2 + field + 12), t.data(), t.size());
    return t;
  };
  const Bytes raw = table(0xB4, pd::kTvdRawEntryBytes);
  for (std::size_t i = 0; i < raw.size(); i += pd::kTvdRawEntryBytes) {
    const std::uint64_t start = pd::load_be64(raw.data() + i);
    const std::uint64_t size = pd::load_be64(raw.data() + i + 8);
    // Empty entries are dropped. A start of 0x50080 gives an aligned start of 0x50000.
    if (size != 0) l.ranges.push_back({start, start + size, start / 0x8000 * 0x8000, pd::load_be32(raw.data() + i + 16)});
  }
  // tvd_baseline only moves forward through the disc, so the ranges must be in disc order.
  std::sort(l.ranges.begin(), l.ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  const std::size_t entry = tck ? pd::kTckGroupEntryBytes : pd::kTvdGroupEntryBytes;
  const Bytes groups = table(0xC4, entry);
  for (std::size_t i = 0; i < groups.size(); i += entry) {
    const std::uint32_t stored = pd::load_be32(groups.data() + i + 4);
    // Offsets are kept in units of 4 bytes: 0x100 means byte 0x400. In a TCK entry the top bit of
    // the size marks compression, so 0x80001234 is 0x1234 compressed bytes; in a TVD the codec
    // decides for every group alike.
    l.groups.push_back({f.data() + std::uint64_t(pd::load_be32(groups.data() + i)) * 4, tck ? stored & 0x7FFFFFFF : stored,
                        tck ? (stored & 0x80000000) != 0 : l.type != pd::kTvdNone,
                        tck ? pd::load_be32(groups.data() + i + 8) : 0});
  }
  return l;
}

// Group by group as the ranges lay them out, zeros between ranges; packed groups are unpacked.
Baseline tvd_baseline(const Bytes& f, bool tck) {
  // The tables are parsed here, outside the returned function, so the timed passes do not pay for
  // them.
  auto layout = std::make_shared<TvdLayout>(tvd_layout(f, tck));
  auto packed = std::make_shared<Bytes>(2 * kChunk);
  return [layout, packed](Bytes& out, bool check) {
    const TvdLayout& l = *layout;
    std::uint64_t p = 0;
    // Writes zeros from p up to `to` and leaves p there; does nothing when p has already reached
    // it.
    auto zeros = [&](std::uint64_t to) {
      for (; p < to; p += std::min<std::uint64_t>(to - p, kChunk)) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to - p, kChunk));
        std::memset(out.data(), 0, n);
        if (check && !same_as_disc(p, out.data(), n)) return false;
      }
      return true;
    };
    for (const TvdLayout::Range& r : l.ranges) {
      if (!zeros(r.aligned)) return false;
      for (std::uint32_t g = r.first_group; p < r.end; ++g) {
        const TvdLayout::Group& group = l.groups[g];
        // The last group of a range may be short: at p = 0x40000 with an end of 0x50000, n is
        // 0x10000.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(r.end, p + kChunk) - p);
        if (group.stored == 0) {
          std::memset(out.data(), 0, n);
        } else {
          // A packed group is decoded to its packed length in the scratch buffer and then unpacked
          // into `out`; any other goes straight to `out` at its disc length.
          const std::size_t decoded = group.packed != 0 ? group.packed : n;
          std::uint8_t* target = group.packed != 0 ? packed->data() : out.data();
          if (group.compressed) {
            if (!pd::decompress_group(l.type, l.props, l.props_length, group.data, group.stored, target, decoded)) {
              return false;
            }
          } else {
            std::memcpy(target, group.data, decoded);
          }
          std::string why;
          if (group.packed != 0 && !pd::unpack_tck_group(target, decoded, p, out.data(), n, why)) return false;
        }
        if (check && !same_as_disc(p, out.data(), n)) return false;
        p += n;
      }
    }
    // Covers the disc after the last range, so a pass makes every byte up to g_disc_size.
    return zeros(g_disc_size);
  };
}

void BM_CodecOneShot(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const Image& img = image(kind, static_cast<std::uint32_t>(state.range(1)));
  Baseline baseline;
  switch (kind) {
    case kPlain: baseline = plain_baseline(img.bytes); break;
    case kCiso: baseline = ciso_baseline(img.bytes); break;
    case kKxz: baseline = kxz_baseline(img.bytes); break;
    case kTvd: baseline = tvd_baseline(img.bytes, false); break;
    case kTck: baseline = tvd_baseline(img.bytes, true); break;
  }
  // Large enough for the biggest piece a baseline makes; each piece overwrites the one before it.
  Bytes out(kReadSize);
  if (!baseline(out, true)) {
    state.SkipWithError("the baseline's bytes differ from the disc");
    return;
  }
  for (auto _ : state) {
    if (!baseline(out, false)) {
      state.SkipWithError("a decoder failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_disc_size));
}

// Applied to both benchmarks, so each source row has a baseline row with the same arguments.
void kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "codec"});
  b->Args({kPlain, 0})->Args({kCiso, 0})->Args({kKxz, 0});
  // Relies on the codec values being consecutive from kTvdNone to kTvdZstd.
  for (std::int64_t c = pd::kTvdNone; c <= pd::kTvdZstd; ++c) b->Args({kTvd, c});
  b->Args({kTck, pd::kTvdZstd})->Args({kTck, pd::kTvdLzma2});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SourceRead)->Apply(kinds);
BENCHMARK(BM_CodecOneShot)->Apply(kinds);

// --disc-mib=N: from 4 MiB up to 1024, whose images and decoded copies take about ten times that in
// memory; anything else is refused rather than measured on a size nobody asked for.
bool parse_disc_mib(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long mib = std::strtol(text, &end, 10);
  // Refuses text without digits, trailing characters such as "64M", and numbers that overflow a
  // long.
  if (end == text || *end != '\0' || errno != 0 || mib < 4 || mib > 1024) {
    std::fprintf(stderr, "bench_disc_images: --disc-mib=%s is not a whole number of MiB from 4 to 1024.\n", text);
    return false;
  }
  g_disc_size = std::uint64_t(mib) << 20;
  return true;
}

}  // namespace

// Takes out --disc-mib before the library sees the arguments, as ReportUnrecognizedArguments would
// otherwise reject it. Both early returns come before any image or directory is made.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--disc-mib=", 11) == 0) {
      if (!parse_disc_mib(argv[i] + 11)) return 1;
    } else {
      rest.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_dir());
  return 0;
}
