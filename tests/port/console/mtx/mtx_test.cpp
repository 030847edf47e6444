// Matrix builders, products, inverses, transforms and projections.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "port/console/mtx/mtx.h"

namespace {

// Exercises the matrix, vector and projection functions, comparing results bit for bit or within a
// tolerance. SameBits serves where two routes must give identical floats, such as in-place against
// separate output; Near serves where rounding or the sign of a zero may differ. Sample supplies a
// general matrix, and simpler calls such as MTXMultiplyMatrix and MTXTransformPoint produce the
// reference for the array and in-place variants. Tests share no state, so their order does not
// matter.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Reads the matrix as one row-major run of floats: with 4 columns, element (2, 1) is m[9].
std::string Show(const float* m, int rows, int cols) {
  std::string s;
  for (int r = 0; r < rows; ++r) {
    s += "\n  ";
    for (int c = 0; c < cols; ++c) s += std::to_string(m[r * cols + c]) + " ";
  }
  return s;
}

// Bitwise equality of two 3x4 matrices, printing both on failure.
::testing::AssertionResult SameBits(const Mtx expected, const Mtx actual) {
  // Comparing bytes tells +0 from -0 and accepts identical NaN patterns, which == on floats would
  // not. The size must come from the type, since an array parameter is only a pointer here.
  if (std::memcmp(expected, actual, sizeof(Mtx)) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected" << Show(&expected[0][0], 3, 4) << "\nactual"
                                       << Show(&actual[0][0], 3, 4);
}

::testing::AssertionResult Near(const Mtx expected, const Mtx actual, float tolerance) {
  for (int i = 0; i < 12; ++i) {
    // The negated <= makes a NaN difference count as a failure; a plain > would let it through.
    // With tolerance 0 the values must be equal, but +0 and -0 still match.
    if (!(std::fabs((&expected[0][0])[i] - (&actual[0][0])[i]) <= tolerance)) {
      return ::testing::AssertionFailure() << "element " << i / 4 << "," << i % 4 << " differs by more than "
                                           << tolerance << "\nexpected" << Show(&expected[0][0], 3, 4)
                                           << "\nactual" << Show(&actual[0][0], 3, 4);
    }
  }
  return ::testing::AssertionSuccess();
}

// A general affine matrix: rotation, non-uniform scale and translation.
void Sample(Mtx m) {
  // The determinant of the linear part is about 1.772, so the matrix is safely invertible, and no
  // element is zero, so a swapped or dropped term changes the result.
  const Mtx s = {{0.8f, -0.6f, 0.1f, 12.5f}, {0.5f, 0.7f, -0.3f, -4.0f}, {0.2f, 0.4f, 1.9f, 0.25f}};
  MTXCopyMatrix(s, m);
}

TEST(Mtx, MultiplyIsAliasSafeAndKeepsTheConsoleZeroSign) {
  Mtx a, b, expected;
  Sample(a);
  MTXMakeRotation(b, 'y', 0.7f);
  // A translation in b brings the linear part of a into the last column: the first row gives 0.8 *
  // 3 + 12.5 = 14.9.
  b[0][3] = 3.0f;
  MTXMultiplyMatrix(a, b, expected);

  Mtx outA, outB;
  MTXCopyMatrix(a, outA);
  // The output overlaps an input here, so a product that stored elements before reading all it
  // needs would differ from the reference.
  MTXMultiplyMatrix(outA, b, outA);
  EXPECT_TRUE(SameBits(expected, outA)) << "out = a";
  MTXCopyMatrix(b, outB);
  MTXMultiplyMatrix(a, outB, outB);
  EXPECT_TRUE(SameBits(expected, outB)) << "out = b";

  // Three -0 products: the linear part adds +0.0 last and comes out +0; translation stays -0.
  const Mtx neg = {{-1.0f, -1.0f, -1.0f, -0.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  const Mtx zero = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  Mtx r;
  // In IEEE addition -0 + +0 gives +0 while -0 + -0 stays -0. The -0.0f in the last column of neg
  // is therefore needed for the sign of r[0][3].
  MTXMultiplyMatrix(neg, zero, r);
  EXPECT_FALSE(std::signbit(r[0][0])) << "linear element is " << r[0][0];
  EXPECT_TRUE(std::signbit(r[0][3])) << "translation element is " << r[0][3];
}

TEST(Mtx, MultiplyArray) {
  Mtx a, b[3], expected[3];
  Sample(a);
  for (int k = 0; k < 3; ++k) {
    MTXMakeRotation(b[k], 'x', 0.3f * static_cast<float>(k + 1));
    MTXMultiplyMatrix(a, b[k], expected[k]);
  }
  // The references were computed above from the original b, which this call overwrites.
  MTXMultiplyMatrixArray(a, b, b, 3);  // in place over b
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameBits(expected[k], b[k])) << "element " << k;

  Mtx untouched[1];
  // The byte pattern is a sentinel: with count 0 the output must keep it.
  std::memset(untouched, 0x7F, sizeof untouched);
  MTXMultiplyMatrixArray(a, b, untouched, 0);
  EXPECT_EQ(Bits(untouched[0][0][0]), 0x7F7F7F7Fu);
}

TEST(Mtx, InvertMatrix) {
  Mtx m, inv, product, identity;
  MTXMakeIdentity(identity);

  ASSERT_EQ(MTXInvertMatrix(identity, inv), 1);
  EXPECT_TRUE(Near(identity, inv, 0.0f));  // off-diagonal cofactors come out as -0

  Sample(m);
  ASSERT_EQ(MTXInvertMatrix(m, inv), 1);
  MTXMultiplyMatrix(inv, m, product);
  // Rounding in the inverse and in the product leaves small errors, so this check needs a
  // tolerance, unlike the in-place one below, which repeats the same arithmetic.
  EXPECT_TRUE(Near(identity, product, 2e-6f));
  Mtx inPlace;
  MTXCopyMatrix(m, inPlace);
  ASSERT_EQ(MTXInvertMatrix(inPlace, inPlace), 1);
  EXPECT_TRUE(SameBits(inv, inPlace));

  Mtx invT, transposed;
  ASSERT_EQ(MTXInverseTranspose(m, invT), 1);
  MTXTransposeMatrix(inv, transposed);
  // All twelve floats are compared, so both routes must also agree on the last column.
  EXPECT_TRUE(SameBits(transposed, invT));

  // Singular matrices: 0 and out left exactly as it was.
  const Mtx singular[] = {
      {{1, 2, 3, 4}, {0, 0, 0, 5}, {7, 8, 9, 6}},       // zero row
      {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 1, 1, 0}},       // dependent rows
      {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}},       // no linear part
  };
  for (const Mtx& s : singular) {
    Mtx out, before;
    // Known contents in out reveal a partial write. Both calls share one snapshot, because the
    // first must already have left out alone.
    Sample(out);
    MTXCopyMatrix(out, before);
    EXPECT_EQ(MTXInvertMatrix(s, out), 0) << Show(&s[0][0], 3, 4);
    EXPECT_TRUE(SameBits(before, out));
    EXPECT_EQ(MTXInverseTranspose(s, out), 0) << Show(&s[0][0], 3, 4);
    EXPECT_TRUE(SameBits(before, out));
  }

  // A NaN determinant is not "exactly 0": the inverse is written.
  const Mtx withNaN = {{NAN, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  EXPECT_EQ(MTXInvertMatrix(withNaN, inv), 1);
}

TEST(Mtx, RotationLetters) {
  // 0.6 and 0.8 satisfy s² + c² = 1. They are passed in directly, so each expected element is an
  // input, its negation, 0 or 1 and can be compared bit for bit.
  const float s = 0.6f, c = 0.8f;
  const struct {
    char lower, upper;
    Mtx expected;
  } cases[] = {
      {'x', 'X', {{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}}},
      {'y', 'Y', {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}}},
      {'z', 'Z', {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}}},
  };
  for (const auto& tc : cases) {
    Mtx lower, upper;
    std::memset(lower, 0x55, sizeof lower);  // every element must be written
    MTXMakeRotationSinCos(lower, tc.lower, s, c);
    MTXMakeRotationSinCos(upper, tc.upper, s, c);
    EXPECT_TRUE(SameBits(tc.expected, lower)) << "axis " << tc.lower;
    EXPECT_TRUE(SameBits(tc.expected, upper)) << "axis " << tc.upper;
  }
  Mtx m, before;
  std::memset(m, 0x55, sizeof m);
  MTXCopyMatrix(m, before);
  MTXMakeRotationSinCos(m, 'q', s, c);
  EXPECT_TRUE(SameBits(before, m)) << "letter 'q' must write nothing";

  // The axis form agrees with the letter form about a (non-unit) coordinate axis.
  const Vec zAxis = {0.0f, 0.0f, 3.0f};
  Mtx about, letter;
  MTXMakeRotationAboutAxis(about, &zAxis, 0.9f);
  MTXMakeRotation(letter, 'z', 0.9f);
  EXPECT_TRUE(Near(letter, about, 1e-6f));
}

TEST(Mtx, FromQuaternion) {
  // h is both sine and cosine of 45 degrees, the half angle of a quarter turn. In the doubled case
  // |q|² is 2 + 2 = 4, so the factor is 0.5 instead of 2.
  const float h = std::numbers::sqrt2_v<float> / 2;
  const struct {
    Quaternion q;
    char axis;
  } cases[] = {
      {{0, 0, h, h}, 'z'},
      {{h, 0, 0, h}, 'x'},
      {{0, 2 * h, 0, 2 * h}, 'y'},  // not unit: the 2/|q|² factor normalises it
  };
  for (const auto& c : cases) {
    Mtx fromQ, expected;
    MTXMakeFromQuaternion(fromQ, &c.q);
    MTXMakeRotation(expected, c.axis, std::numbers::pi_v<float> / 2);
    EXPECT_TRUE(Near(expected, fromQ, 1e-6f)) << "quarter turn about " << c.axis;
  }
}

TEST(Mtx, ViewMatrixLooksDownMinusZ) {
  const Vec eye = {1.0f, 2.0f, 5.0f}, up = {0.0f, 1.0f, 0.0f}, target = {1.0f, 2.0f, 0.0f};
  Mtx view;
  MTXMakeViewMatrix(view, &eye, &up, &target);
  // The eye lies straight along +z from the target, so the view axes equal the world axes and only
  // the negated eye position remains as translation.
  const Mtx expected = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -5}};
  EXPECT_TRUE(Near(expected, view, 1e-6f));
  Vec p;
  MTXTransformPoint(view, &target, &p);
  EXPECT_NEAR(p.z, -5.0f, 1e-6f) << "the target lies ahead, at -z";
}

TEST(Mtx, ReflectionTranslateAndScale) {
  const Vec p = {0.0f, 1.0f, 0.0f}, n = {0.0f, 1.0f, 0.0f};
  Mtx mirror;
  // The mirror is the plane y = 1, so y becomes 2 * 1 - y: 5 goes to -3, and x and z stay.
  MTXMakeReflection(mirror, &p, &n);
  Vec v = {3.0f, 5.0f, 2.0f};
  MTXTransformPoint(mirror, &v, &v);
  EXPECT_EQ(v.x, 3.0f);
  EXPECT_EQ(v.y, -3.0f);
  EXPECT_EQ(v.z, 2.0f);

  Mtx m, expected;
  Sample(m);
  MTXCopyMatrix(m, expected);
  // Translating adds the offsets straight to the last column, without passing them through the
  // linear part.
  expected[0][3] += 1.0f;
  expected[1][3] += 2.0f;
  expected[2][3] += 3.0f;
  MTXTranslateMatrix(m, m, 1.0f, 2.0f, 3.0f);
  EXPECT_TRUE(SameBits(expected, m));

  Mtx scaled, scale;
  Sample(m);
  MTXMakeScale(scale, 2.0f, -1.0f, 0.5f);
  MTXMultiplyMatrix(scale, m, expected);
  // Scaling rows equals multiplying by the scale matrix on the left, so translation is scaled too:
  // 12.5 becomes 25.
  MTXScaleMatrixRows(m, scaled, 2.0f, -1.0f, 0.5f);
  EXPECT_TRUE(Near(expected, scaled, 0.0f));
}

TEST(Mtx, PointArrays) {
  Mtx m;
  Sample(m);
  Vec src[5] = {{1, 2, 3}, {-4, 5, 0.5f}, {0, 0, 0}, {7, -8, 9}, {0.1f, 0.2f, 0.3f}};
  Vec expected[5], expectedVec[5];
  for (int i = 0; i < 5; ++i) {
    MTXTransformPoint(m, &src[i], &expected[i]);
    MTXTransformVector(m, &src[i], &expectedVec[i]);
  }

  // The sixth element is a guard behind the five that are written.
  Vec dst[6];
  std::memset(dst, 0x7F, sizeof dst);
  EXPECT_EQ(MTXTransformPointArray(m, src, dst, 0), 0u);
  EXPECT_EQ(Bits(dst[0].x), 0x7F7F7F7Fu) << "count 0 touches nothing";

  EXPECT_EQ(MTXTransformPointArray(m, src, dst, 5), 5u);  // four unrolled, then one
  EXPECT_EQ(Bits(dst[5].x), 0x7F7F7F7Fu) << "nothing past the count";
  EXPECT_EQ(std::memcmp(dst, expected, sizeof expected), 0);

  MtxReordered r;
  MTXReorderToColumns(m, r);
  EXPECT_EQ(MTXTransformPointArrayReordered(r, src, dst, 5), 5u);
  EXPECT_EQ(std::memcmp(dst, expected, sizeof expected), 0) << "reordered";

  EXPECT_EQ(MTXTransformVectorArray(m, src, dst, 5), 5u);
  EXPECT_EQ(std::memcmp(dst, expectedVec, sizeof expectedVec), 0) << "vectors";

  Vec inPlace[5];
  // Working on a copy keeps src intact. In place, all three components of a point must be read
  // before the first is stored.
  std::memcpy(inPlace, src, sizeof src);
  MTXTransformPointArray(m, inPlace, inPlace, 5);
  EXPECT_EQ(std::memcmp(inPlace, expected, sizeof expected), 0) << "dst = src";
}

TEST(Mtx, ReorderToColumnsInPlace) {
  Mtx m;
  Sample(m);
  MtxReordered expected;
  MTXReorderToColumns(m, expected);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(expected[r][c], m[c][r]) << r << "," << c;
  }
  // Both layouts hold 12 floats, but elements change position: m[0][3] at index 3 moves to [3][0]
  // at index 9. An in-place reorder must therefore save values before overwriting them.
  float storage[12];
  std::memcpy(storage, m, sizeof storage);
  MTXReorderToColumns(reinterpret_cast<float(*)[4]>(storage), reinterpret_cast<float(*)[3]>(storage));
  EXPECT_EQ(std::memcmp(storage, expected, sizeof storage), 0);
}

TEST(MtxProjection, PerspectiveExample) {
  Mtx44 p;
  std::memset(p, 0x55, sizeof p);
  MTXMakePerspectiveProjection(p, 60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  // With near 1 and far 100 the depth terms are -n / (f - n) and -f * n / (f - n).
  EXPECT_EQ(Bits(p[2][2]), Bits(-1.0f / 99.0f));
  EXPECT_EQ(Bits(p[2][3]), Bits(-100.0f / 99.0f));
  EXPECT_EQ(p[3][2], -1.0f);
  EXPECT_EQ(Bits(p[3][3]), 0u);
  // The vertical scale is the cotangent of half the field of view: 1 / tan(30°) = √3.
  EXPECT_NEAR(p[1][1], std::numbers::sqrt3_v<float>, 4e-7f);
  EXPECT_EQ(Bits(p[0][0]), Bits(p[1][1] / (4.0f / 3.0f)));
  // Elements outside this list must be exactly +0, which also proves that the 0x55 fill was
  // overwritten.
  const int named[][2] = {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 2}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      bool isNamed = false;
      for (const auto& n : named) isNamed |= n[0] == r && n[1] == c;
      if (!isNamed) {
        EXPECT_EQ(Bits(p[r][c]), 0u) << "element " << r << "," << c;
      }
    }
  }
}

// Depth after division by w: -1 at the near plane, 0 at the far plane.
TEST(MtxProjection, DepthRunsFromMinusOneToZero) {
  const float n = 2.0f, f = 50.0f;
  Mtx44 frustum, ortho, perspective;
  MTXMakeFrustumProjection(frustum, 1.0f, -1.0f, -1.5f, 1.5f, n, f);
  MTXMakePerspectiveProjection(perspective, 45.0f, 1.5f, n, f);
  MTXMakeOrthoProjection(ortho, 1.0f, -1.0f, -1.5f, 1.5f, n, f);
  const struct {
    const char* name;
    const Mtx44& m;
  } cases[] = {{"frustum", frustum}, {"perspective", perspective}, {"ortho", ortho}};
  for (const auto& c : cases) {
    // Eye space looks down -z, so the planes lie at -n and -f. For the perspective matrix at z =
    // -2, clipZ is 4/48 - 100/48 = -2 and w is 2, giving -1; at z = -50 the two terms cancel to 0.
    for (const auto& [z, depth] : {std::pair{-n, -1.0f}, std::pair{-f, 0.0f}}) {
      float clipZ = c.m[2][2] * z + c.m[2][3];
      float w = c.m[3][2] * z + c.m[3][3];
      EXPECT_NEAR(clipZ / w, depth, 1e-6f) << c.name << " at eye z " << z;
    }
  }
}

TEST(MtxProjection, TextureProjectionsMapTheFrustumToTheUnitSquare) {
  // Scale and translation 0.5 map the view's corners to texture coordinates 0 and 1.
  Mtx frustum, perspective, ortho;
  // The negative T scale flips the image: the corner gives s = 0.5 * 1 + 0.5 = 1 and t = -0.5 * 1
  // + 0.5 = 0. The 90 degree perspective below spans the same frustum, because tan(45°) = 1.
  MTXMakeTextureFrustum(frustum, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 0.5f, -0.5f, 0.5f, 0.5f);
  MTXMakeTexturePerspective(perspective, 90.0f, 1.0f, 0.5f, -0.5f, 0.5f, 0.5f);
  MTXMakeTextureOrtho(ortho, 1.0f, -1.0f, -1.0f, 1.0f, 0.5f, -0.5f, 0.5f, 0.5f);
  const Vec corner = {1.0f, 1.0f, -1.0f};  // top right on the plane z = -1
  for (const Mtx* m : {&frustum, &perspective}) {
    Vec t;
    MTXTransformPoint(*m, &corner, &t);
    EXPECT_NEAR(t.x / t.z, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y / t.z, 0.0f, 1e-6f);
  }
  Vec t;
  MTXTransformPoint(ortho, &corner, &t);
  EXPECT_NEAR(t.x, 1.0f, 1e-6f);
  EXPECT_NEAR(t.y, 0.0f, 1e-6f);
  // The orthographic form yields a constant third coordinate of 1, so s and t need no division.
  EXPECT_EQ(t.z, 1.0f);
}

TEST(Vec, ReflectHalfAndUnit) {
  const Vec incident = {1.0f, -1.0f, 0.0f}, floor = {0.0f, 2.0f, 0.0f};
  Vec r;
  // Neither input has unit length, yet the result does: (1, -1, 0) bounces to (1, 1, 0) / √2.
  VECReflectAbout(&incident, &floor, &r);
  EXPECT_NEAR(r.x, std::numbers::sqrt2_v<float> / 2, 1e-6f);
  EXPECT_NEAR(r.y, std::numbers::sqrt2_v<float> / 2, 1e-6f);
  EXPECT_NEAR(r.z, 0.0f, 1e-6f);

  // Opposite directions: h = 0 is returned as it is, not normalised into NaN.
  const Vec a = {0.0f, 0.0f, 2.0f}, b = {0.0f, 0.0f, -3.0f};
  Vec h;
  // The lengths 2 and 3 differ, so the sum cancels only if each vector is made unit first.
  VECHalfVector(&a, &b, &h);
  EXPECT_EQ(h.x, 0.0f);
  EXPECT_EQ(h.y, 0.0f);
  EXPECT_EQ(h.z, 0.0f);

  const Vec c = {1.0f, 0.0f, 0.0f}, d = {0.0f, 1.0f, 0.0f};
  VECHalfVector(&c, &d, &h);
  // The half vector points against the inputs: -(1, 0, 0) - (0, 1, 0), normalised.
  EXPECT_NEAR(h.x, -std::numbers::sqrt2_v<float> / 2, 1e-6f);
  EXPECT_NEAR(h.y, -std::numbers::sqrt2_v<float> / 2, 1e-6f);

  const Vec zero = {0.0f, 0.0f, 0.0f};
  Vec u;
  VECMakeUnit(&zero, &u);
  // Unlike VECHalfVector, VECMakeUnit does not special-case zero length, so callers must expect
  // NaN.
  EXPECT_TRUE(std::isnan(u.x)) << u.x;

  Vec v = {1.0f, 2.0f, 3.0f};
  // x is 2 * 0 - 3 * 1 = -3 and z is 1 * 1 - 2 * 0 = 1; z would be wrong if it used the x already
  // stored.
  VECCross(&v, &d, &v);  // out = a
  EXPECT_EQ(v.x, -3.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 1.0f);

  const Vec p = {1.0f, 2.0f, 3.0f}, q = {4.0f, 6.0f, 3.0f};
  // The difference is (3, 4, 0), so the squares sum to 25 without rounding and exact comparison is
  // valid.
  EXPECT_EQ(VECDistanceSquared(&p, &q), 25.0f);
  EXPECT_EQ(VECDistanceSquared2(&p, &q), 25.0f);
  EXPECT_EQ(VECDistanceBetween(&p, &q), 5.0f);
}

}  // namespace
