// Random valid shader keys.
#include "tests/nimbus/gx/shader_keys.h"

#include "nimbus/gx/decode.h"

namespace gxtest {
namespace {

using nimbus::gx::ShaderKey;
using nimbus::gx::TevStageKey;

// Gives a value from 0 to n - 1, so n must be at least 1: at 0 the upper bound wraps to the
// largest uint32_t. Keys follow from the seed and the order of draws, so adding or moving a draw
// changes the keys that come after it.
uint32_t pick(std::mt19937& rng, uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
bool chance(std::mt19937& rng, uint32_t percent) { return pick(rng, 100) < percent; }
// Entries are equally likely, so a value listed twice in a table comes up twice as often.
template <size_t N>
uint32_t one_of(std::mt19937& rng, const uint32_t (&values)[N]) {
  return values[pick(rng, N)];
}

// Component type 5 is drawn for attributes 11 and 12 alone; the size computation in
// random_shader_key relies on that.
uint32_t comp_type(std::mt19937& rng, uint32_t attr) {
  if (attr == 11 || attr == 12) return pick(rng, 6);
  return pick(rng, 5);
}

}  // namespace

ShaderKey random_shader_key(std::mt19937& rng) {
  ShaderKey k;
  static constexpr uint32_t kFogTypes[] = {0, 0, 2, 4, 5, 6, 7, 10, 12, 13, 14, 15};
  k.fogType = static_cast<uint8_t>(one_of(rng, kFogTypes));
  const uint32_t expansion = chance(rng, 70) ? 0 : 1 + pick(rng, 3);
  k.drawFlags = static_cast<uint8_t>(expansion | (k.fogType != 0 && chance(rng, 40) ? nimbus::gx::kDrawFogRange : 0));

  // Vertex layout: a position always; the rest by chance.
  uint32_t offset = 0;
  // Drawn once and applied only if attribute 10 turns out present, which is why hasNbt is worked
  // out again from the finished layout.
  const bool nbt = chance(rng, 30);
  for (uint32_t a = 0; a <= 20; ++a) {
    const bool wanted = a == 9 || (a == 0 ? chance(rng, 30) : a <= 8 ? chance(rng, 10) : chance(rng, a == 10 ? 60 : 45));
    if (!wanted) continue;
    nimbus::gx::VertexAttrKey& e = k.attributes[a];
    e.type = static_cast<uint8_t>(a <= 8 ? 1 : 1 + pick(rng, 3));
    e.compType = static_cast<uint8_t>(a <= 8 ? 0 : comp_type(rng, a));
    if (a <= 8 || a == 11 || a == 12) {
      e.count = 1;
    } else if (a == 9) {
      e.count = static_cast<uint8_t>(2 + pick(rng, 2));
    } else if (a == 10) {
      e.count = nbt ? 9 : 3;
      // Three separate indices make sense only for indexed data, so type 1 never gets them.
      e.nbt3 = nbt && e.type != 1 && chance(rng, 50) ? 1 : 0;
    } else {
      e.count = static_cast<uint8_t>(1 + pick(rng, 2));
    }
    // Taken before this attribute's own size is added, so attributes lie packed in ascending
    // number.
    e.offset = static_cast<uint8_t>(offset);
    e.frac = static_cast<uint8_t>(pick(rng, 16));
    e.littleEndian = 0;
    if (e.type == 1) {
      const uint32_t size = e.compType == 5 ? 4 : nimbus::gx::comp_type_size(a, e.compType);
      // Matrix indices and colours count their size once; the others multiply it by their
      // components, so a position of three 4-byte components moves the offset by 12.
      offset += a == 11 || a == 12 || a <= 8 ? size : size * e.count;
    } else {
      e.stride = static_cast<uint8_t>(4 + pick(rng, 60));
      e.littleEndian = static_cast<uint8_t>(pick(rng, 2));
      // An indexed attribute occupies only its index in the vertex: one byte for type 2, two for
      // type 3, and three times that with nbt3, so at most 6.
      offset += (e.type == 2 ? 1u : 2u) * (e.nbt3 != 0 ? 3u : 1u);
    }
  }
  k.vertexStride = static_cast<uint8_t>(offset);
  const bool hasNbt = k.attributes[10].type != 0 && k.attributes[10].count == 9;

  for (auto& t : k.tevSwapTables) t = {pick(rng, 4), pick(rng, 4), pick(rng, 4), pick(rng, 4)};

  k.indirectStageCount = chance(rng, 35) ? 1 + pick(rng, 4) : 0;
  for (uint32_t i = 0; i < k.indirectStageCount; ++i) {
    k.indirectStages[i] = {pick(rng, 8), pick(rng, 8), pick(rng, 9), pick(rng, 9)};
  }

  static constexpr uint32_t kOps[] = {0, 0, 0, 1, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr uint32_t kColorChannels[] = {4, 5, 4, 5, 6, 7, 8, 255, 0, 1, 2, 3};
  static constexpr uint32_t kIndMatrices[] = {0, 0, 1, 2, 3, 5, 6, 7, 9, 10, 11};
  k.tevStageCount = 1 + pick(rng, 16);
  for (uint32_t s = 0; s < k.tevStageCount; ++s) {
    TevStageKey& st = k.tevStages[s];
    st.colorA = pick(rng, 16);
    st.colorB = pick(rng, 16);
    st.colorC = pick(rng, 16);
    st.colorD = pick(rng, 16);
    st.alphaA = pick(rng, 8);
    st.alphaB = pick(rng, 8);
    st.alphaC = pick(rng, 8);
    st.alphaD = pick(rng, 8);
    st.colorOp = one_of(rng, kOps);
    st.alphaOp = one_of(rng, kOps);
    // Bias and scale are drawn for operations 0 and 1 only; the operations from 8 up keep both at
    // zero.
    st.colorBias = st.colorOp <= 1 ? pick(rng, 3) : 0;
    st.alphaBias = st.alphaOp <= 1 ? pick(rng, 3) : 0;
    st.colorScale = st.colorOp <= 1 ? pick(rng, 4) : 0;
    st.alphaScale = st.alphaOp <= 1 ? pick(rng, 4) : 0;
    st.colorReg = pick(rng, 4);
    st.alphaReg = pick(rng, 4);
    st.colorClamp = static_cast<uint8_t>(pick(rng, 2));
    st.alphaClamp = static_cast<uint8_t>(pick(rng, 2));
    // Selectors 8 to 11 are skipped here, and 8 to 15 for alpha below.
    st.konstColorSel = pick(rng, 2) ? pick(rng, 8) : 12 + pick(rng, 20);
    st.konstAlphaSel = pick(rng, 2) ? pick(rng, 8) : 16 + pick(rng, 16);
    const bool textured = chance(rng, 60);
    // 255 stands for none. A textured stage always gets a coordinate, while about 12% of stages
    // (40% untextured, 30% of those) get a coordinate without a map.
    st.texCoord = textured || chance(rng, 30) ? pick(rng, 8) : 255;
    st.texMap = textured && st.texCoord != 255 ? pick(rng, 8) : 255;
    st.channel = one_of(rng, kColorChannels);
    st.rasSwap = pick(rng, 4);
    st.texSwap = pick(rng, 4);
    if (chance(rng, 40)) {
      st.indStage = pick(rng, 4);
      st.indFormat = pick(rng, 4);
      st.indBias = pick(rng, 8);
      st.indAlphaSel = pick(rng, 4);
      st.indMatrix = one_of(rng, kIndMatrices);
      st.indWrapS = pick(rng, 7);
      st.indWrapT = pick(rng, 7);
      st.indUtcLod = static_cast<uint8_t>(pick(rng, 2));
      st.indAddPrev = static_cast<uint8_t>(pick(rng, 2));
    }
  }

  for (auto& c : k.colorChannels) {
    c.matSrc = pick(rng, 2);
    if (chance(rng, 50)) {
      c.lightingEnabled = 1;
      c.ambSrc = pick(rng, 2);
      c.diffuseFn = pick(rng, 3);
      c.attnFn = pick(rng, 3);
    }
  }

  static constexpr uint32_t kSources[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 19, 20, 21};
  static constexpr uint32_t kTypes[] = {0, 1, 10};
  for (uint32_t n = 0; n < 8; ++n) {
    nimbus::gx::TexGenKey& g = k.texGens[n];
    if (chance(rng, 15)) continue;  // left at the default: source 21
    g.type = one_of(rng, kTypes);
    g.source = one_of(rng, kSources);
    // Sources 2 and 3 are missing from kSources because they are drawn only when the normal
    // carries nine components.
    if (hasNbt && chance(rng, 20)) g.source = 2 + pick(rng, 2);
    g.matrix = chance(rng, 50) ? 60 : chance(rng, 50) ? 30 + 3 * pick(rng, 10) : 3 * pick(rng, 10);
    g.postMatrix = chance(rng, 60) ? 125 : 64 + 3 * pick(rng, 20);
    g.normalize = static_cast<uint8_t>(chance(rng, 20));
    // A bump generator starts from an earlier plain one.
    if (hasNbt && n > 0 && chance(rng, 20)) {
      // Picking below n means the base generator has already been filled in by this loop.
      const uint32_t source = pick(rng, n);
      // If the earlier generator is itself a bump one (types 2 to 9), this generator keeps the
      // plain type drawn above.
      if (k.texGens[source].type < 2 || k.texGens[source].type == 10) {
        g.type = 2 + pick(rng, 8);
        g.embossSource = static_cast<uint8_t>(source);
      }
    }
  }

  // Braced initialisers evaluate left to right, so the draw order is fixed. The first reference is
  // forced to 0 in a quarter of cases and to 255 in 3/16, which makes the extremes common.
  k.alphaCompare = {pick(rng, 8), pick(rng, 4) == 0 ? 0 : pick(rng, 4) == 0 ? 255 : pick(rng, 256), pick(rng, 4),
                    pick(rng, 8), pick(rng, 4) == 0 ? 0 : pick(rng, 256)};
  if (chance(rng, 20)) k.alphaCompare = {};
  return k;
}

}  // namespace gxtest
