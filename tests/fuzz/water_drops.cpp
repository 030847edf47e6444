// Fuzz target: bytes as the drop manager's outside data, in chunks led by a kind byte: an emit
// record file (then emitWater), a drop-type file (read over one of the 17 types, then their checks),
// a remote spray record with its count and pre-steps (then addRemoteDrops), or a frame (the
// movement pass, the bounding box and a view pass, a logic or a blended display frame). Whatever
// the data, the drops stay within their arrays and every position drawn stays finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Map/Map.h"
#include "Player/ModelWater.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/fuzz_flat_world.h"

namespace {
TDropInterpFrame gFrame;
TDropInterpFrame fuzzFrame() { return gFrame; }

struct Reader {
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::size_t left() const { return static_cast<std::size_t>(end - at); }
  template <class T>
  T get() {
    T v{};
    if (left() >= sizeof v) std::memcpy(&v, at, sizeof v), at += sizeof v;
    else at = end;
    return v;
  }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "water_drops: %s\n", what);
  __builtin_trap();
}

void check(const TModelWaterManager& m) {
  if (m.count() < 0 || m.count() > TModelWaterManager::kMaxDrops) fail("count out of range");
  if (m.remoteCount() < 0 || m.remoteCount() > TModelWaterManager::kMaxRemote) fail("remote count out of range");
  if (m.localCount() > m.mLocalLimit) fail("local count over the limit");
  for (std::int32_t i = 0; i < m.count(); ++i)
    if (m.mType[i] >= TModelWaterManager::kTypeCount) fail("type out of range");
  for (std::int32_t q = 0; q < m.mQuadCount; ++q)
    for (const auto& corner : m.mQuadCorners[q])
      for (float c : corner)
        if (!std::isfinite(c)) fail("a drawn corner is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  fuzz_world::installFlatMap();
  TModelWaterManager::sInterpFrame = &fuzzFrame;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x8000) return 0;
  auto m = std::make_unique<TModelWaterManager>();
  TWaterEmitParams emit;
  Reader r{data, data + size};
  while (r.left() > 0) {
    const std::uint8_t kind = r.get<std::uint8_t>();
    switch (kind % 4) {
      case 0: {  // an emit record file of up to 255 bytes
        const std::size_t n = std::min<std::size_t>(r.get<std::uint8_t>(), r.left());
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n + 1]);
        std::memcpy(bytes.get(), r.at, n);
        r.at += n;
        ZSPMemoryInputStream stream(bytes.get(), static_cast<std::int32_t>(n));
        emit.readValues(stream);
        m->emitWater(emit);
        break;
      }
      case 1: {  // a drop-type file
        const std::uint8_t type = r.get<std::uint8_t>() % TModelWaterManager::kTypeCount;
        const std::size_t n = std::min<std::size_t>(r.get<std::uint8_t>(), r.left());
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n + 1]);
        std::memcpy(bytes.get(), r.at, n);
        r.at += n;
        ZSPMemoryInputStream stream(bytes.get(), static_cast<std::int32_t>(n));
        m->mTypes[type]->readValues(stream);
        m->mTypes[type]->checkValues();
        break;
      }
      case 2: {  // a remote spray record as the session relays it
        TWaterRemoteSpray s;
        for (float& f : s.mPos) f = r.get<float>();
        for (float& f : s.mDir) f = r.get<float>();
        for (float& f : s.mV) f = r.get<float>();
        s.mDirTremble = r.get<float>();
        s.mPow = r.get<float>();
        s.mPowTremble = r.get<float>();
        s.mSize = r.get<float>();
        s.mSizeTremble = r.get<float>();
        s.mAlive = r.get<std::int16_t>();
        s.mFlag = r.get<std::uint16_t>();
        s.mType = r.get<std::uint8_t>();
        const std::int32_t n = r.get<std::int16_t>();
        const std::int32_t preSteps = r.get<std::int32_t>();
        m->addRemoteDrops(s, n, preSteps);
        break;
      }
      default: {  // frames
        const std::uint8_t frames = r.get<std::uint8_t>() % 8;
        const std::uint8_t flags = r.get<std::uint8_t>();
        gFrame.displayFrame = (flags & 1) != 0;
        gFrame.interpolated = (flags & 3) == 3;
        gFrame.lag = (flags >> 2) & 1;
        gFrame.alpha = static_cast<float>(r.get<std::uint8_t>()) / 255.0f;
        m->mDrawFlags = static_cast<std::uint16_t>(m->mDrawFlags ^ ((flags & 0x80) != 0 ? 0x40 : 0));
        constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 0.8f, -0.6f, -500}, {0, 0.6f, 0.8f, -3000}};
        for (std::uint8_t f = 0; f < frames; ++f) {
          m->update();
          m->calcBoundingBox();
          m->prepareDraw(kView);
          check(*m);
        }
        break;
      }
    }
    check(*m);
  }
  return 0;
}
