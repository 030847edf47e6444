// The parameter files: defaults without files, values read from a file, and the range checks.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "Player/Ruvio.h"
#include "Player/RuvioParams.h"
#include "Zscene/ZSGNameRef.h"

namespace {

// A parameter file: a count, then per entry the name's key, the name, the value's size and value.
struct PrmWriter {
  // The first four bytes hold the count. They start at zero and entry() rewrites them each time,
  // so the buffer is a complete file after any number of entries, including none.
  std::vector<std::uint8_t> bytes{0, 0, 0, 0};
  std::int32_t count = 0;
  // High byte first: 0x1234 is appended as 12 34.
  void u16(std::uint16_t v) { bytes.insert(bytes.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
  // The comma operator fixes the order, so the high half always goes in before the low one.
  void u32(std::uint32_t v) { u16(std::uint16_t(v >> 16)), u16(std::uint16_t(v)); }
  // Handles two-byte values only, which is why the size field is a constant 2. For
  // "mStickRotateTime" (16 characters) an entry takes 2 + 2 + 16 + 4 + 2 = 26 bytes, making a
  // one-entry file 30 bytes long.
  void entry(const char* name, std::int16_t value) {
    u16(TNameRef::hashName(name));
    u16(static_cast<std::uint16_t>(std::strlen(name)));
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    u32(2);
    // The cast keeps the bit pattern of a negative value: -5 is written as FF FB and reads back as
    // -5.
    u16(static_cast<std::uint16_t>(value));
    ++count;
    bytes[0] = std::uint8_t(count >> 24), bytes[1] = std::uint8_t(count >> 16), bytes[2] = std::uint8_t(count >> 8),
    bytes[3] = std::uint8_t(count);
  }
};

TEST(PlayerParams, DefaultsWithoutFiles) {
  TRuvio p;
  EXPECT_EQ(p.mParams.mRuvio.mHPMax.get(), 8);
  EXPECT_EQ(p.mHealth, 8);
  EXPECT_EQ(p.mParams.mController.mStickRotateTime.get(), 24);
  EXPECT_FLOAT_EQ(p.mParams.mController.mLengthMult.get(), 0.935f);
  EXPECT_EQ(p.mParams.mGraffito.mSinkTime.get(), 240);
  EXPECT_FLOAT_EQ(p.mParams.mRuvio.mThrowPower.get(), 2.0f);
}

TEST(PlayerParams, FileValuesUsedAsIndexOrDivisorAreChecked) {
  struct Case {
    const char* name;
    std::int16_t value;
    // The value expected after checkValues(). A rejected value returns to the default 24 and is
    // not clamped to the nearest limit: 60 gives 24, not 59.
    std::int16_t kept;
  } cases[] = {{"mStickRotateTime", 59, 59}, {"mStickRotateTime", 60, 24}, {"mStickRotateTime", 0, 24},
               {"mStickRotateTime", -5, 24}, {"mStickRotateTime", 1, 1}};
  for (const Case& c : cases) {
    // Fresh parameters per case, so a value kept from one case cannot satisfy the next.
    ruvio::TPlayerParams params;
    PrmWriter file;
    file.entry(c.name, c.value);
    ZSPMemoryInputStream stream(file.bytes.data(), static_cast<std::int32_t>(file.bytes.size()));
    params.mController.readValues(stream);
    // Reading stores the value unchecked; only checkValues() rejects it. Without this assertion
    // the cases that expect 24 would also pass if the entry had never been read, since 24 is the
    // default.
    ASSERT_EQ(params.mController.mStickRotateTime.get(), c.value) << "read";
    params.checkValues();
    EXPECT_EQ(params.mController.mStickRotateTime.get(), c.kept) << c.value;
  }
  {
    ruvio::TPlayerParams params;
    params.mGraffito.mSinkTime.set(0);
    params.mRuvio.mHPMax.set(-1);
    // The result counts the values put back, here one in each of two blocks.
    EXPECT_EQ(params.checkValues(), 2);
    EXPECT_EQ(params.mGraffito.mSinkTime.get(), 240);
    EXPECT_EQ(params.mRuvio.mHPMax.get(), 8);
  }
  // The trigger curve's points must rise; otherwise all three defaults come back.
  for (auto [z, m, x] : {std::tuple{90, 90, 150}, std::tuple{30, 150, 150}, std::tuple{200, 90, 150}}) {
    ruvio::TPlayerParams params;
    // The rise must be strict: the first triple has its lower two points equal, the second its
    // upper two, and the third starts above both others.
    params.mController.mAnalogLRToZeroVal.set(std::uint8_t(z));
    params.mController.mAnalogLRToMiddleVal.set(std::uint8_t(m));
    params.mController.mAnalogLRToMaxVal.set(std::uint8_t(x));
    params.checkValues();
    EXPECT_EQ(params.mController.mAnalogLRToZeroVal.get(), 30);
    EXPECT_EQ(params.mController.mAnalogLRToMiddleVal.get(), 90);
    EXPECT_EQ(params.mController.mAnalogLRToMaxVal.get(), 150);
  }
  {
    // A float a file makes NaN or endless goes back to its default, in any block.
    ruvio::TPlayerParams params;
    // NaN compares false with every limit, so a plain below-or-above range test would let it
    // through.
    params.mRuvio.mThrowPower.set(std::numeric_limits<float>::quiet_NaN());
    params.mController.mLengthMult.set(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(params.checkValues(), 2);
    EXPECT_FLOAT_EQ(params.mRuvio.mThrowPower.get(), 2.0f);
    EXPECT_FLOAT_EQ(params.mController.mLengthMult.get(), 0.935f);
  }
  // The defaults must pass their own checks, otherwise every count above would be too high.
  ruvio::TPlayerParams fine;
  EXPECT_EQ(fine.checkValues(), 0);
}

TEST(PlayerParams, SlipBlockRules) {
  using P = ruvio::TPlayerParams;
  struct Case {
    const char* what;
    // Ground kind, then the upright part of the normal (1.0 is flat, smaller is steeper), then the
    // goop's kind and whether the player is on it. Rows with two values leave the goop fields at
    // their defaults.
    ruvio::TSlipGround g;
    bool slippery;
    // The block expected from each of the three lookups; -1 means none. Only the jump lookup can
    // give -1, as the other two fall back to kSlipNormal and kSlipWaterSlope.
    std::int32_t jump, miss, stop;
  } cases[] = {
      {"plain flat ground", {0, 1.0f}, false, -1, P::kSlipNormal, P::kSlipWaterSlope},
      {"plain, just gentler than the force-slip limit", {0, 0.51f}, false, -1, P::kSlipNormal, P::kSlipWaterSlope},
      {"plain, steeper than the force-slip limit", {0, 0.49f}, true, P::kSlipAll, P::kSlipAll, P::kSlipAll},
      {"kind 1", {1, 1.0f}, true, P::kSlipAll, P::kSlipAll, P::kSlipAll},
      {"kind 0x4001 (low bits 1)", {0x4001, 1.0f}, true, P::kSlipAll, P::kSlipAll, P::kSlipAll},
      {"slider", {0x800C, 1.0f}, true, P::kSlipAllSlider, P::kSlipAllSlider, P::kSlipAllSlider},
      {"kind 2, gentle", {2, 0.9f}, false, P::kSlip45, P::kSlipNormal, P::kSlipWaterSlope},
      {"kind 2, steep", {2, 0.8f}, true, P::kSlip45, P::kSlip45, P::kSlip45},
      {"kind 3 never slips", {3, 0.6f}, false, -1, P::kSlipNormal, P::kSlipWaterSlope},
      {"water ground", {4, 1.0f}, false, P::kSlipWaterGround, P::kSlipWaterGround, P::kSlipWaterGround},
      {"water slope", {4, 0.95f}, false, P::kSlipWaterSlope, P::kSlipWaterSlope, P::kSlipWaterSlope},
      {"steep goop of kind 2", {0, 0.98f, 2, true}, true, P::kSlipAll, P::kSlipAll, P::kSlipAll},
      {"goop of kind 2, not on it", {0, 0.98f, 2, false}, false, -1, P::kSlipNormal, P::kSlipWaterSlope},
  };
  ruvio::TPlayerParams p;
  for (const Case& c : cases) {
    // Being slippery and having a block are separate answers: water ground names a block in all
    // three lookups yet is not slippery, and kind 2 at 0.9 still has a jump block.
    EXPECT_EQ(p.isSlippery(c.g), c.slippery) << c.what;
    EXPECT_EQ(p.jumpEnableBlock(c.g), c.jump) << c.what;
    EXPECT_EQ(p.missJumpBlock(c.g), c.miss) << c.what;
    EXPECT_EQ(p.slideStopNormalBlock(c.g), c.stop) << c.what;
  }
}

TEST(PlayerParams, MapDamageValuePicksItsFile) {
  ruvio::TPlayerParams p;
  // Values 0 to 9 select the entry of that index; anything outside, negative or too large, falls
  // back to entry 0.
  for (auto [value, file] : {std::pair{0, 0}, std::pair{9, 9}, std::pair{10, 0}, std::pair{-1, 0}, std::pair{5, 5},
                             std::pair{32767, 0}}) {
    // Comparing addresses shows which entry was picked even where two entries hold equal values.
    EXPECT_EQ(&p.mapDamage(value), &p.mDmgMapCode[file]) << value;
  }
  EXPECT_STREQ(p.mapDamage(10).mPath, "/Ruvio/DmgMapCode0.prm");
}

}  // namespace
