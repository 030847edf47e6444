// The console-exact group: the processor's reciprocal-square-root estimate, its one-step
// refinement, the fused multiply-add, and the vector functions built on them.
#include <bit>
#include <cstdint>

#include "port/console/mtx/mtx.h"
#include "port/console/mtx/mtx_fused.h"

namespace {

constexpr std::uint64_t kSignBit = 0x8000000000000000ull;
constexpr std::uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t kQuietNaN = 0x7FF8000000000000ull;
constexpr std::uint64_t kInfinity = 0x7FF0000000000000ull;

// Indexed by the lowest exponent bit and the top four mantissa bits: the estimate's mantissa is
// base + k·step for the next eleven mantissa bits k. Stored pre-shifted into the 52-bit field.
struct EstimateRow {
  std::int64_t base;
  std::int64_t step;
};
constexpr EstimateRow Row(std::int64_t base, std::int64_t dec) {
  return {base * (std::int64_t(1) << 26), -dec * (std::int64_t(1) << 26)};
}
constexpr EstimateRow kEstimate[32] = {
    Row(0x1A7E800, 0x568), Row(0x17CB800, 0x4F3), Row(0x1552800, 0x48D), Row(0x130C000, 0x435),
    Row(0x10F2000, 0x3E7), Row(0xEFF000, 0x3A2),  Row(0xD2E000, 0x365),  Row(0xB7C000, 0x32E),
    Row(0x9E5000, 0x2FC),  Row(0x867000, 0x2D0),  Row(0x6FF000, 0x2A8),  Row(0x5AB800, 0x283),
    Row(0x46A000, 0x261),  Row(0x339800, 0x243),  Row(0x218800, 0x226),  Row(0x105800, 0x20B),
    Row(0x3FFA000, 0x7A4), Row(0x3C29000, 0x700), Row(0x38AA000, 0x670), Row(0x3572000, 0x5F2),
    Row(0x3279000, 0x584), Row(0x2FB7000, 0x524), Row(0x2D26000, 0x4CC), Row(0x2AC0000, 0x47E),
    Row(0x2881000, 0x43A), Row(0x2665000, 0x3FA), Row(0x2468000, 0x3C2), Row(0x2287000, 0x38E),
    Row(0x20C1000, 0x35E), Row(0x1F12000, 0x332), Row(0x1D79000, 0x30A), Row(0x1BF4000, 0x2E6),
};

float EstimateTimesSelf(float q) {
  return q == 0.0f ? 0.0f : MTXReciprocalSqrtEstimate(q) * q;
}

}  // namespace

float MTXFusedMultiplyAdd(float a, float b, float c) {
  // The product of two floats is exact in double; the sum is rounded to odd (the exact sum's
  // neighbour with an odd last bit when inexact), which the final rounding to float, 29 bits
  // shorter, then rounds exactly as a single rounding of the exact value would.
  double p = static_cast<double>(a) * static_cast<double>(b);
  double s = p + static_cast<double>(c);
  double v = s - p;
  double err = (p - (s - v)) + (static_cast<double>(c) - v);
  auto bits = std::bit_cast<std::uint64_t>(s);
  if (err != 0.0 && s - s == 0.0 && (bits & 1) == 0) {
    bool away = (err > 0.0) == (s > 0.0);
    s = std::bit_cast<double>(away ? bits + 1 : bits - 1);
  }
  return static_cast<float>(s);
}

double MTXReciprocalSqrtEstimateDouble(double x) {
  auto bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t magnitude = bits & ~kSignBit;
  if (magnitude == 0) return std::bit_cast<double>((bits & kSignBit) | kInfinity);
  if (magnitude > kInfinity) return x;
  if (bits == kInfinity) return 0.0;
  if ((bits & kSignBit) != 0) return std::bit_cast<double>(kQuietNaN);

  std::int64_t exponent = static_cast<std::int64_t>(bits >> 52);
  std::uint64_t mantissa = bits & kMantissaMask;
  if (exponent == 0) {
    // Subnormal: normalise so the leading one reaches bit 52 and drop it; the exponent goes
    // negative and enters the index and the result as a two's-complement field.
    int shift = std::countl_zero(mantissa) - 11;
    mantissa = (mantissa << shift) & kMantissaMask;
    exponent = 1 - shift;
  }
  const EstimateRow& row = kEstimate[((exponent & 1) << 4) | static_cast<std::int64_t>(mantissa >> 48)];
  std::int64_t k = static_cast<std::int64_t>((mantissa >> 37) & 0x7FF);
  auto estimate = static_cast<std::uint64_t>(row.base + k * row.step);
  auto resultExponent = static_cast<std::uint64_t>(((0xBFC - exponent) >> 1) & 0x7FF);
  return std::bit_cast<double>((resultExponent << 52) | (estimate & kMantissaMask));
}

float MTXReciprocalSqrtEstimate(float x) {
  double y = MTXReciprocalSqrtEstimateDouble(x);
  float half = static_cast<float>(y * 0.5);
  float square = static_cast<float>(y * y);
  return half * MTXFusedMultiplyAdd(-square, x, 3.0f);
}

void VECNormalizeFast(const Vec* src, Vec* dst) {
  float x = src->x;
  float y = src->y;
  float z = src->z;
  float e = MTXReciprocalSqrtEstimate((x * x + z * z) + y * y);
  dst->x = x * e;
  dst->y = y * e;
  dst->z = z * e;
}

float VECLengthSquaredFused(const Vec* v) {
  // The outer fused step multiplies by 1.0: a plain sum of its two rounded terms rounds the same.
  return MTXFusedMultiplyAdd(v->z, v->z, v->x * v->x) + v->y * v->y;
}

float VECLengthFast(const Vec* v) { return EstimateTimesSelf(VECLengthSquaredFused(v)); }

float VECDistanceFast(const Vec* a, const Vec* b) {
  return EstimateTimesSelf(VECDistanceSquared2(a, b));
}
