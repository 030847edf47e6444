// The largest material the file formats allow (sixteen TEV stages over eight paletted textures,
// eight lights, eight texture matrices, indirect stages, fog) recorded into its display list,
// beside a plain writer of the same bytes: the same BP, CP and XF commands, one after the other,
// each with its room check and its big-endian stores, then the padding to 32 bytes. The plain
// writer has every register word worked out beforehand (read once from the engine's list, and its
// output checked equal to that list before timing), so the ratio is what the material's blocks
// spend deriving the words from their fields and dispatching to their writers. CPU time per
// repetition, after a warm-up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/stream.h"
#include "tools/fixtures/model/mat_writer.h"
#include "tools/fixtures/model/tex_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// Built once, outside every timing; lives for the whole run.
struct Largest {
  Largest() {
    block = fx::mat3_block(fx::largest_material_spec(), fx::ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    ZCOErrorText error;
    material = reader.makeMaterial(nullptr, 0, 0x55100000, &error);
    if (material == nullptr) {
      std::fprintf(stderr, "largest material refused: %s\n", error.text());
      return;
    }
    std::vector<kvr::fixtures::TextureImageSpec> specs(
        8, {.format = 9, .width = 32, .height = 32, .paletteFlag = 1, .paletteCount = 256, .imageBytes = 1024});
    textures = fx::texture_headers(specs);
    for (int k = 0; k < 8; ++k) ZCOArcTables::swapLoadedResource("image.bti", textures.data() + 32 * k, 32, &error);
    table = Z3DTextureTable(8, reinterpret_cast<const ZTLImageHeader*>(textures.data()));
    for (Z3DLightObj& l : lights) l = {{1, 2, 3}, {0, -1, 0}, {9, 9, 9, 9}, {1, 0, 0}, {1, 0, 0}};
    for (std::uint32_t k = 0; k < 8; ++k) material->mChannelBlock->setLight(k, &lights[k]);
    packet.mDisplayListBuffer = material->makeDisplayListBuffer(material->displayListSize());
    record();
  }
  void record() {
    gZ3DSys.mTextureSet = &table;
    gZ3DSys.mCurrentMaterialPacket = &packet;
    material->recordDisplayList();
  }
  std::uint32_t bytes() const { return packet.mDisplayListBuffer->mUsed; }

  std::vector<std::uint8_t> block;
  std::vector<std::uint8_t> textures;
  Z3DTextureTable table;
  Z3DLightObj lights[8];
  Z3DMaterial* material = nullptr;
  Z3DMaterialPacket packet;
};

Largest& largest() {
  static Largest l;
  return l;
}

void BM_RecordLargestMaterial(benchmark::State& state) {
  Largest& l = largest();
  if (l.material == nullptr) {
    state.SkipWithError("no material");
    return;
  }
  for (auto _ : state) {
    l.record();
    benchmark::DoNotOptimize(l.packet.mDisplayListBuffer->mFront);
  }
  state.counters["bytes"] = l.bytes();
}

// The recorded list as a sequence of commands: opcode, then its fixed bytes (BP: register and
// 24-bit value in one word; CP: register byte and a word; XF: count-and-address word and the
// payload words; indexed XF loads: one word; the graphics layer's texture and palette loads: a
// 16-bit id and their fields, the 64-bit address first; no-ops and padding: nothing).
struct Command {
  std::uint8_t op;
  std::uint16_t head;   // CP register byte, or the graphics layer's subcommand id
  std::uint16_t words;  // big-endian words after the opcode and head
  std::uint16_t tail;   // bytes of the graphics layer's fields after the address
  std::uint32_t first;  // index of the command's first word in the word table
  std::uint64_t address;
  std::uint32_t tailFirst;  // index of the first of those bytes in the byte table
};

std::uint32_t big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct PlainList {
  // False for a list holding a command this writer does not know.
  bool parse(const std::uint8_t* p, std::uint32_t size) {
    std::uint32_t at = 0;
    while (at < size) {
      const std::uint8_t op = p[at];
      Command c{op, 0, 0, 0, static_cast<std::uint32_t>(wordTable.size()), 0,
                static_cast<std::uint32_t>(byteTable.size())};
      std::uint32_t headBytes = 0;
      if (op == 0x61 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) {
        c.words = 1;
      } else if (op == 0x08) {
        headBytes = 1;
        c.words = 1;
      } else if (op == 0x10) {
        if (at + 5 > size) return false;
        c.words = static_cast<std::uint16_t>(2 + (big32(p + at + 1) >> 16 & 0xFFFF));
      } else if (op == 0x50 && at + 3 <= size) {
        headBytes = 2;
        const std::uint32_t id = std::uint32_t{p[at + 1]} << 8 | p[at + 2];
        // The map byte, then the address, then the fields (texture: sizes, format, palette name,
        // mipmap flag, id, generation; palette: format, entries, id, generation).
        if (id == nimbus::gx::GX_NIMBUS_LOAD_TEXOBJ) {
          c.tail = 1 + 8 + 16 + 1 + 8;
        } else if (id == nimbus::gx::GX_NIMBUS_LOAD_TLUT) {
          c.tail = 1 + 8 + 4 + 2 + 8;
        } else {
          std::fprintf(stderr, "material list: unknown subcommand 0x%04X at byte %u\n", id, at);
          return false;
        }
      } else if (op != 0x00) {
        std::fprintf(stderr, "material list: unknown command 0x%02X at byte %u\n", op, at);
        return false;
      }
      const std::uint32_t bytes = 1 + headBytes + 4u * c.words + c.tail;
      if (at + bytes > size) return false;
      if (headBytes == 1) c.head = p[at + 1];
      if (headBytes == 2) c.head = static_cast<std::uint16_t>(p[at + 1] << 8 | p[at + 2]);
      const std::uint8_t* q = p + at + 1 + headBytes;
      for (std::uint32_t w = 0; w < c.words; ++w, q += 4) wordTable.push_back(big32(q));
      if (c.tail != 0) {
        // The map byte and the fields go to the byte table, the 64-bit address between them is kept
        // as its eight bytes, as recorded.
        byteTable.push_back(q[0]);
        std::memcpy(&c.address, q + 1, 8);
        byteTable.insert(byteTable.end(), q + 9, q + c.tail);
      }
      at += bytes;
      commands.push_back(c);
    }
    out.assign(size + 32, 0);
    return true;
  }

  // Writes every command into `out` by hand; returns the bytes written, padded to 32.
  std::uint32_t write() {
    std::uint8_t* p = out.data();
    std::uint8_t* const end = out.data() + out.size();
    const std::uint32_t* words = wordTable.data();
    const std::uint8_t* tails = byteTable.data();
    for (const Command& c : commands) {
      const std::uint32_t bytes = 1u + (c.op == 0x08) + 2u * (c.op == 0x50) + 4u * c.words + c.tail;
      if (static_cast<std::size_t>(end - p) < bytes) return 0;
      *p++ = c.op;
      if (c.op == 0x08) *p++ = static_cast<std::uint8_t>(c.head);
      for (std::uint32_t w = 0; w < c.words; ++w) {
        const std::uint32_t v = __builtin_bswap32(words[c.first + w]);
        std::memcpy(p, &v, 4);
        p += 4;
      }
      if (c.op == 0x50) {
        *p++ = static_cast<std::uint8_t>(c.head >> 8);
        *p++ = static_cast<std::uint8_t>(c.head);
        *p++ = tails[c.tailFirst];
        std::memcpy(p, &c.address, 8);
        p += 8;
        std::memcpy(p, tails + c.tailFirst + 1, c.tail - 9u);
        p += c.tail - 9u;
      }
    }
    while (((p - out.data()) & 31) != 0) *p++ = 0;
    return static_cast<std::uint32_t>(p - out.data());
  }

  std::vector<Command> commands;
  std::vector<std::uint32_t> wordTable;
  std::vector<std::uint8_t> byteTable;
  std::vector<std::uint8_t> out;
};

PlainList& plainList() {
  static PlainList l;
  return l;
}

// Reads the engine's list into the plain writer and checks that the writer gives the same bytes.
bool plainListMatches() {
  Largest& l = largest();
  if (l.material == nullptr) return false;
  const std::uint8_t* engine = l.packet.mDisplayListBuffer->mFront;
  const std::uint32_t n = l.bytes();
  PlainList& plain = plainList();
  if (!plain.parse(engine, n)) return false;
  return plain.write() == n && std::memcmp(plain.out.data(), engine, n) == 0;
}

void BM_PlainWriterOfTheSameBytes(benchmark::State& state) {
  PlainList& plain = plainList();
  if (plain.commands.empty()) {
    state.SkipWithError("the plain writer does not give the engine's list");
    return;
  }
  std::uint32_t n = 0;
  for (auto _ : state) {
    n = plain.write();
    benchmark::DoNotOptimize(plain.out.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = n;
  state.counters["commands"] = static_cast<double>(plain.commands.size());
}

BENCHMARK(BM_RecordLargestMaterial)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.05);
BENCHMARK(BM_PlainWriterOfTheSameBytes)->Unit(benchmark::kNanosecond)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  largest();
  const bool same = plainListMatches();
  std::printf("plain writer against the engine's list: %s\n", same ? "the same bytes" : "DIFFERENT");
  if (!same) plainList().commands.clear();
  kvr::bench::RatioReporter reporter(
      {{"CPU time ratio largest material recorded / the same commands written plainly", "BM_RecordLargestMaterial",
        "BM_PlainWriterOfTheSameBytes"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
