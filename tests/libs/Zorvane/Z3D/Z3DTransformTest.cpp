// Matrix and transform helpers.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Z3D/Z3DTransform.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"

namespace {

// Builds matrices with the library's transform helpers and compares them with results worked out
// by hand or with a plain loop of single products. The inputs are mostly small integers and powers
// of two, so the comparisons can be exact; the quarter turns alone need a tolerance. Each test
// fills its own local matrices.
class Z3DTransformTest : public z3dtest::Z3DTest {};

TEST_F(Z3DTransformTest, RotationFromAngles) {
  Mtx m;
  // The first triple differs from 1 so that it would show on the diagonal if it entered the
  // matrix; only the last triple may appear, in column 3.
  const Z3DTransformInfo still = {{2, 3, 4}, {0, 0, 0}, {}, {5, 6, 7}};
  still.toRotTransMatrix(m);
  const Mtx expected = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], expected[r][c]) << "angles 0: identity and translation, " << r << c;
  }

  // A quarter turn about x takes the y axis to z (the table's cosine of a quarter turn is ~1e-7).
  Z3DMakeRotTransMatrix(0x4000, 0, 0, 0, 0, 0, m);
  const Vec y = {0, 1, 0};
  Vec out;
  MTXTransformVector(m, &y, &out);
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_NEAR(out.y, 0, 1e-6f);
  EXPECT_NEAR(out.z, 1, 1e-6f);
  // About z then: x goes to y; about y: z goes to x.
  const Vec x = {1, 0, 0}, z = {0, 0, 1};
  Z3DMakeRotTransMatrix(0, 0, 0x4000, 0, 0, 0, m);
  MTXTransformVector(m, &x, &out);
  EXPECT_NEAR(out.y, 1, 1e-6f);
  Z3DMakeRotTransMatrix(0, 0x4000, 0, 0, 0, 0, m);
  MTXTransformVector(m, &z, &out);
  EXPECT_NEAR(out.x, 1, 1e-6f);
}

TEST_F(Z3DTransformTest, DepthAndNormalMatrices) {
  const Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {2, -3, 4, 5}};
  // Row 2 is applied to the point and its translation added: 2 - 3 + 4 + 5 = 8.
  EXPECT_EQ(Z3DMatrixDepth(m, Vec{1, 1, 1}), 2 - 3 + 4 + 5);

  // The 9s in the translation column must have no effect on the 3x3 result.
  const Mtx diag = {{2, 0, 0, 9}, {0, 4, 0, 9}, {0, 0, 8, 9}};
  Mtx33 n;
  ASSERT_TRUE(Z3DMatrixInverseTranspose33(diag, n));
  const Mtx33 inverse = {{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(n[r][c], inverse[r][c]) << r << c;
  }
  // A shear: the inverse transpose of [1 1 0; 0 1 0; 0 0 1] is [1 0 0; -1 1 0; 0 0 1].
  const Mtx shear = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_TRUE(Z3DMatrixInverseTranspose33(shear, n));
  // The -1 tells the inverse transpose from the plain inverse, which would have it at [0][1].
  EXPECT_EQ(n[1][0], -1.0f);
  EXPECT_EQ(n[0][1], 0.0f);

  // Row 1 is twice row 0, so the determinant is 0: the call must return false and leave the output
  // as it was.
  const Mtx singular = {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}};
  Mtx33 untouched = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  EXPECT_FALSE(Z3DMatrixInverseTranspose33(singular, untouched));
  for (const auto& row : untouched) {
    for (float v : row) EXPECT_EQ(v, 7.0f);
  }

  Z3DCopyMatrix33From34(m, n);
  EXPECT_EQ(n[2][2], 4.0f);
  // Column c is multiplied by component c, so row 2 goes from {2, -3, 4} to {20, -300, 4000}.
  Z3DScaleMatrix33Columns(n, Vec{10, 100, 1000});
  EXPECT_EQ(n[2][0], 20.0f);
  EXPECT_EQ(n[2][1], -300.0f);
  EXPECT_EQ(n[2][2], 4000.0f);
}

TEST_F(Z3DTransformTest, ProductWithA4x4UsesItsFourthRow) {
  const Mtx a = {{1, 2, 3, 4}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const Mtx44 b = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}};
  Mtx out;
  Z3DConcatMatrix34x44(a, b, out);
  // Column 0 is 1*1 + 4*1 = 5. With an implied fourth row of 0 0 0 1 the result would be {1, 2, 3,
  // 4} instead.
  EXPECT_EQ((std::array<float, 4>{out[0][0], out[0][1], out[0][2], out[0][3]}),
            (std::array<float, 4>{5, 6, 7, 4}));
}

TEST_F(Z3DTransformTest, ArrayProductsEqualAPlainLoop) {
  const Mtx a = {{0.5f, 1, 0, 3}, {0, 2, 1, -1}, {1, 0, 0.25f, 2}};
  std::vector<std::array<float, 12>> src(5);
  for (std::size_t i = 0; i < src.size(); ++i) {
    for (int k = 0; k < 12; ++k) src[i][k] = static_cast<float>(i * 12 + k) * 0.5f - 7;
  }
  const auto* in = reinterpret_cast<const Mtx*>(src.data());
  for (std::uint32_t count : {0u, 1u, 3u, 4u, 5u}) {
    std::vector<std::array<float, 12>> got(5, std::array<float, 12>{}), want(5, std::array<float, 12>{});
    Z3DConcatMatrixArray(a, in, reinterpret_cast<Mtx*>(got.data()), count);
    for (std::uint32_t i = 0; i < count; ++i) MTXMultiplyMatrix(a, in[i], reinterpret_cast<Mtx*>(want.data())[i]);
    // All five entries are compared, so a write past count shows up against the zeros left in
    // want.
    EXPECT_EQ(got, want) << count;
  }
  // The indices repeat and run backwards, so result i must come from in[index[i]], not in[i].
  const std::uint16_t index[3] = {4, 0, 4};
  std::vector<std::array<float, 12>> got(3), want(3);
  Z3DConcatMatrixIndexed(a, in, index, reinterpret_cast<Mtx*>(got.data()), 3);
  for (int i = 0; i < 3; ++i) MTXMultiplyMatrix(a, in[index[i]], reinterpret_cast<Mtx*>(want.data())[i]);
  EXPECT_EQ(got, want);
  std::vector<std::array<float, 12>> copy(5);
  Z3DCopyMatrices(in, reinterpret_cast<Mtx*>(copy.data()), 5);
  EXPECT_EQ(copy, src);
}

}  // namespace
