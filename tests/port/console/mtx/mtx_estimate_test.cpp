// The console-exact group: estimate bit patterns, the fused multiply-add and the fast vector
// functions. Expected patterns were worked out by hand from the estimate table, independently of
// the library code.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "port/console/mtx/mtx.h"
#include "port/console/mtx/mtx_fused.h"

namespace {

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }
float Float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
double Double(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct EstimateCase {
  std::uint32_t input;
  std::uint64_t estimate;  // MTXReciprocalSqrtEstimateDouble of the widened input
  std::uint32_t refined;   // MTXReciprocalSqrtEstimate
};

TEST(MtxEstimate, KnownInputsGiveConsoleBitPatterns) {
  const EstimateCase cases[] = {
      {0x3F800000, 0x3FEFFE8000000000, 0x3F7FFFFF},  // 1.0: row 16, k = 0
      {0x40800000, 0x3FDFFE8000000000, 0x3EFFFFFF},  // 4.0: the same row, half of each
      {0x40000000, 0x3FE69FA000000000, 0x3F3504F3},  // 2.0: row 0
      {0x3E800000, 0x3FFFFE8000000000, 0x3FFFFFFF},  // 0.25
      {0x40400000, 0x3FE2794000000000, 0x3F13CD3A},  // 3.0: k != 0
      {0x41200000, 0x3FD43C8000000000, 0x3EA1E89B},  // 10.0
      {0x3DCCCCCD, 0x40094CF320000000, 0x404A62C2},  // 0.1
      {0x0DA24260, 0x430C6C6FE0000000, 0x58635FA9},  // 1e-30
      {0x7149F2CA, 0x3CD203DD80000000, 0x26901D7D},  // 1e30
      {0x47F12065, 0x3F67509300000000, 0x3B3A84CB},  // 123456.79
  };
  for (const EstimateCase& c : cases) {
    float x = Float(c.input);
    EXPECT_EQ(Bits(MTXReciprocalSqrtEstimateDouble(x)), c.estimate)
        << std::hex << "estimate of input 0x" << c.input;
    EXPECT_EQ(Bits(MTXReciprocalSqrtEstimate(x)), c.refined)
        << std::hex << "refined estimate of input 0x" << c.input;
  }
  EXPECT_EQ(MTXReciprocalSqrtEstimateDouble(1.0), 0.99981689453125);
}

TEST(MtxEstimate, SpecialInputs) {
  const struct {
    std::uint64_t input;
    std::uint64_t estimate;
  } cases[] = {
      {0x0000000000000000, 0x7FF0000000000000},  // +0: +inf
      {0x8000000000000000, 0xFFF0000000000000},  // -0: -inf
      {0x7FF0000000000000, 0x0000000000000000},  // +inf: +0
      {0xFFF0000000000000, 0x7FF8000000000000},  // -inf: the quiet NaN
      {0xBFF0000000000000, 0x7FF8000000000000},  // -1
      {0x8000000000000001, 0x7FF8000000000000},  // negative subnormal
      {0x7FF8000000000123, 0x7FF8000000000123},  // a NaN passes through
      // Subnormal doubles are normalised first; the exponent goes negative.
      {0x0000000000000001, 0x617FFE8000000000},
      {0x000012688B70E62B, 0x601DD66900000000},
      {0x00000000000013C4, 0x611CCAD700000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bits(MTXReciprocalSqrtEstimateDouble(Double(c.input))), c.estimate)
        << std::hex << "input 0x" << c.input;
  }
  // The special estimates feed the Newton step, which turns every one of them into NaN.
  for (float x : {0.0f, -0.0f, INFINITY, -INFINITY, -1.0f, NAN}) {
    EXPECT_TRUE(std::isnan(MTXReciprocalSqrtEstimate(x))) << "input " << x;
  }
}

// A wrong table entry shows up as an estimate far from 1/sqrt(x); the console's table stays
// within 1/4096 over every row and step.
TEST(MtxEstimate, EveryRowStaysWithinTheConsoleAccuracy) {
  double worst = 0.0;
  std::uint64_t worstInput = 0;
  for (std::uint64_t row = 0; row < 32; ++row) {
    std::uint64_t exponent = (row & 16) != 0 ? 0x3FF : 0x400;
    for (std::uint64_t k = 0; k < 2048; ++k) {
      std::uint64_t bits = (exponent << 52) | ((row & 15) << 48) | (k << 37);
      double x = Double(bits);
      double error = std::fabs(MTXReciprocalSqrtEstimateDouble(x) * std::sqrt(x) - 1.0);
      if (error > worst) {
        worst = error;
        worstInput = bits;
      }
    }
  }
  EXPECT_LT(worst, 1.0 / 4096) << std::hex << "worst input 0x" << worstInput;
}

// The host's fma is the reference; the library must not use it itself.
TEST(MtxFused, MatchesASingleRounding) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any(-4.0f, 4.0f);
  std::uniform_int_distribution<int> scale(-40, 40);
  int differsFromPlain = 0;
  for (int i = 0; i < 200000; ++i) {
    float a = std::ldexp(any(rng), scale(rng));
    float b = std::ldexp(any(rng), scale(rng));
    // Often pick c near -a·b so the cancellation exposes the rounding of the product.
    float c = (i & 1) != 0 ? -(a * b) * (1.0f + any(rng) * 1e-6f) : std::ldexp(any(rng), scale(rng));
    float expected = std::fma(a, b, c);
    float actual = MTXFusedMultiplyAdd(a, b, c);
    ASSERT_EQ(Bits(actual), Bits(expected)) << std::hexfloat << a << " * " << b << " + " << c;
    if (Bits(expected) != Bits(a * b + c)) ++differsFromPlain;
  }
  EXPECT_GT(differsFromPlain, 1000);

  const struct {
    float a, b, c;
  } edges[] = {
      {INFINITY, 0.0f, 3.0f},        {-INFINITY, 2.0f, INFINITY}, {0x1p-100f, 0x1p-100f, 1.0f},
      {0x1p-75f, 0x1p-75f, 0.0f},    {-0.0f, 1.0f, 0.0f},         {-0.0f, 1.0f, -0.0f},
      {0x1p127f, 4.0f, -1.0f},       {1.0f + 0x1p-23f, 1.0f - 0x1p-23f, -1.0f},
      {0x1.fffffep127f, 0x1p-149f, 0x1p-149f},
      // Exact sum just below a float midpoint, within half a double ulp of it: rounding through
      // double first would land on the midpoint and round up to even.
      {0x1.000002p0f, 0x1.fffffcp-25f, 0x1.000002p0f},
      {-0x1.000002p0f, 0x1.fffffcp-25f, -0x1.000002p0f},
      {0x1.000002p0f, 0x1.fffffcp-25f, 0x1.000006p8f},
  };
  for (const auto& e : edges) {
    EXPECT_EQ(Bits(MTXFusedMultiplyAdd(e.a, e.b, e.c)), Bits(std::fma(e.a, e.b, e.c)))
        << std::hexfloat << e.a << " * " << e.b << " + " << e.c;
  }
}

TEST(MtxFastVector, ConsoleBitPatterns) {
  const struct {
    Vec v;
    std::uint32_t squaredFused;  // 0 when not checked
    std::uint32_t lengthFast;
  } cases[] = {
      // z·z + x·x rounds once: one ulp above the plain sum.
      {{Float(0x3F050E77), Float(0x3F639789), Float(0x3FE0CB48)}, 0x4084A1F4, 0x40024BB5},
      {{Float(0x3F8A1619), Float(0x3FB05590), Float(0x3F835FF4)}, 0x4083AE78, 0x4001D3E4},
      {{Float(0x3F10F80F), Float(0x3F1141CE), Float(0x3FB5FD81)}, 0x402A815B, 0x3FD0EC9D},
      {{3.0f, 4.0f, 0.0f}, 0, 0x40A00000},
      {{1.0f, 2.0f, 2.0f}, 0, 0x403FFFFF},
      {{0.0f, 0.0f, 0.0f}, 0, 0x00000000},  // exactly +0, not NaN
  };
  for (const auto& c : cases) {
    if (c.squaredFused != 0) {
      EXPECT_EQ(Bits(VECLengthSquaredFused(&c.v)), c.squaredFused)
          << std::hex << "vector 0x" << Bits(c.v.x) << ", 0x" << Bits(c.v.y) << ", 0x" << Bits(c.v.z);
    }
    EXPECT_EQ(Bits(VECLengthFast(&c.v)), c.lengthFast)
        << std::hex << "vector 0x" << Bits(c.v.x) << ", 0x" << Bits(c.v.y) << ", 0x" << Bits(c.v.z);
  }

  const Vec a = {1.0f, 2.0f, 3.0f}, b = {4.0f, 6.0f, 3.0f};
  EXPECT_EQ(Bits(VECDistanceFast(&a, &b)), 0x40A00000u);
  const Vec c = {0.1f, 0.2f, 0.3f}, d = {-0.7f, 0.25f, 1.5f};
  EXPECT_EQ(Bits(VECDistanceFast(&c, &d)), 0x3FB8B712u);
  EXPECT_EQ(Bits(VECDistanceFast(&a, &a)), 0u);
}

TEST(MtxFastVector, NormalizeFast) {
  const struct {
    Vec in;
    std::uint32_t out[3];
  } cases[] = {
      {{3.0f, 4.0f, 0.0f}, {0x3F19999A, 0x3F4CCCCD, 0x00000000}},
      {{1.0f, 2.0f, 2.0f}, {0x3EAAAAAA, 0x3F2AAAAA, 0x3F2AAAAA}},
  };
  for (const auto& c : cases) {
    Vec v = c.in;
    VECNormalizeFast(&v, &v);  // in place
    EXPECT_EQ(Bits(v.x), c.out[0]) << "x of (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
    EXPECT_EQ(Bits(v.y), c.out[1]) << "y of (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
    EXPECT_EQ(Bits(v.z), c.out[2]) << "z of (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
  }
  const Vec zero = {0.0f, 0.0f, 0.0f};
  Vec out;
  VECNormalizeFast(&zero, &out);
  EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z))
      << out.x << ", " << out.y << ", " << out.z;
}

}  // namespace
