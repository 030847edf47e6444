// Ready-made unit shapes drawn through the ordinary GX calls in vertex format 3: cylinder, torus,
// sphere, cube, the Platonic solids and a subdivided icosahedron, and the vertices of a
// subdivided octahedron. Each shape leaves the caller's vertex descriptor and format 3 as they were.
#include <cmath>

#include "nimbus/gx/gx.h"

namespace {

// Generates geometry on the fly and sends it as immediate vertices, position first, then normal,
// then any texture coordinate. Each drawing function first creates a ShapeScope, which saves the
// vertex state and sets up float positions and normals, and whose destructor restores it on every
// return path. The round solids are made by recursive edge splitting, with one walker that draws
// triangles and a matching one that only gathers distinct points. The vertices sent must agree
// with the descriptor and with the count given to GXBegin, so a change to one needs the others
// changed too.
constexpr uint8_t kFormat = 3;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

struct Vec3 {
  float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Needs a non-zero vector, since a zero length would give NaN components.
Vec3 normalized(Vec3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}
// Exact comparison is enough to find shared vertices: neighbouring faces compute an edge's
// midpoint from the same two ends, and a + b and b + a give the same float result.
bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr Vec3 kOctahedron[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
constexpr uint8_t kOctahedronFaces[8][3] = {{0, 4, 2}, {1, 2, 4}, {0, 3, 4}, {1, 4, 3},
                                            {0, 2, 5}, {1, 5, 2}, {0, 5, 3}, {1, 3, 5}};

// The squares of these two constants add up to 1, so the vertices lie on the unit sphere and can
// serve as their own normals.
constexpr float kIcoA = 0.525731f;
constexpr float kIcoB = 0.850651f;
constexpr Vec3 kIcosahedron[12] = {{-kIcoA, 0, kIcoB}, {kIcoA, 0, kIcoB},   {-kIcoA, 0, -kIcoB}, {kIcoA, 0, -kIcoB},
                                   {0, kIcoB, kIcoA},  {0, kIcoB, -kIcoA},  {0, -kIcoB, kIcoA},  {0, -kIcoB, -kIcoA},
                                   {kIcoB, kIcoA, 0},  {-kIcoB, kIcoA, 0},  {kIcoB, -kIcoA, 0},  {-kIcoB, -kIcoA, 0}};
constexpr uint8_t kIcosahedronFaces[20][3] = {
    {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10}, {5, 3, 8},  {5, 2, 3},  {2, 7, 3},
    {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// These vertices lie at radius sqrt(0.75), about 0.866, and not at 1, so unlike the icosahedron's
// they aren't unit normals.
constexpr float kDodC = 0.809015f;
constexpr float kDodD = 0.309015f;
constexpr Vec3 kDodecahedron[20] = {
    {-kDodC, 0, kDodD}, {-kDodC, 0, -kDodD}, {kDodC, 0, -kDodD}, {kDodC, 0, kDodD},  {kDodD, -kDodC, 0},
    {-kDodD, -kDodC, 0}, {-kDodD, kDodC, 0}, {kDodD, kDodC, 0},   {0, kDodD, -kDodC}, {0, -kDodD, -kDodC},
    {0, -kDodD, kDodC},  {0, kDodD, kDodC},  {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
    {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f}};
// Each row goes round its pentagon counter-clockwise as seen from outside; GXShapeDodecahedron
// depends on this for its normal and reverses the order when drawing.
constexpr uint8_t kDodecahedronFaces[12][5] = {{0, 12, 10, 11, 16}, {1, 17, 8, 9, 13},  {2, 14, 9, 8, 18},
                                               {3, 19, 11, 10, 15}, {4, 14, 2, 3, 15},  {5, 12, 0, 1, 13},
                                               {6, 17, 1, 0, 16},   {7, 19, 3, 2, 18},  {8, 17, 6, 7, 18},
                                               {9, 14, 4, 5, 13},   {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16}};

// The caller's descriptor and format 3, saved by the set-up and put back by the destructor.
class ShapeScope {
 public:
  // The queries must come before GXResetVtxDescriptor, which would otherwise wipe what they are to
  // save. The two flags remember what the caller had enabled, because after the reset only
  // position and normal are described.
  ShapeScope() {
    uint32_t type;
    GXQueryVtxDesc(GX_VA_TEX0, &type);
    hasTex0_ = type != GX_NONE;
    GXQueryVtxDesc(GX_VA_NBT, &type);
    hasNbt_ = type != GX_NONE;
    GXQueryVtxDescList(desc_);
    GXQueryVtxAttrFmtList(kFormat, format_);
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDescribeVtxAttr(GX_VA_NRM, GX_DIRECT);
    GXDefineVtxAttrFormat(kFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXDefineVtxAttrFormat(kFormat, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  }
  ~ShapeScope() {
    GXDescribeVtxAttrList(desc_);
    GXDefineVtxAttrFormatList(kFormat, format_);
  }
  // A copy would restore the caller's state twice, the second time possibly over newer settings.
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

  bool hasTex0() const { return hasTex0_; }
  bool hasNbt() const { return hasNbt_; }
  // Texture coordinate 0 as two floats, when the caller's descriptor has it.
  void use_float_tex0() const {
    if (!hasTex0_) return;
    GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
    GXDefineVtxAttrFormat(kFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  }

 private:
  bool hasTex0_ = false;
  bool hasNbt_ = false;
  // 23 and 13 are the exact entry counts that GXQueryVtxDescList and GXQueryVtxAttrFmtList write,
  // terminators included.
  GXVtxDescList desc_[23];
  GXVtxAttrFmtList format_[13];
};

void vertex(Vec3 p, Vec3 n) {
  GXVtxPos3f32(p.x, p.y, p.z);
  GXVtxNrm3f32(n.x, n.y, n.z);
}

// Splits the triangle at its edge midpoints, pushed out to the unit sphere, into three corner
// triangles and a middle one. Every level multiplies the count by four, so depth 2 turns 20 faces
// into 320 triangles. The argument orders keep the winding of a, b, c in all four parts.
void subdivide(uint8_t depth, Vec3 a, Vec3 b, Vec3 c) {
  if (depth == 0) {
    GXBegin(GX_TRIANGLES, kFormat, 3);
    // On a unit sphere the position is also the normal, so even the undivided solids are shaded
    // smoothly across their edges.
    for (Vec3 v : {a, b, c}) vertex(v, v);
    GXEnd();
    return;
  }
  const Vec3 ab = normalized(a + b), bc = normalized(b + c), ac = normalized(a + c);
  subdivide(depth - 1, a, ab, ac);
  subdivide(depth - 1, b, bc, ab);
  subdivide(depth - 1, c, ac, bc);
  subdivide(depth - 1, ab, bc, ac);
}

template <size_t N>
void draw_subdivided(const Vec3* vertices, const uint8_t (&faces)[N][3], uint8_t depth) {
  ShapeScope scope;
  // The test-then-decrement form visits N - 1 down to 0 without the unsigned index wrapping.
  for (size_t f = N; f-- > 0;) subdivide(depth, vertices[faces[f][0]], vertices[faces[f][1]], vertices[faces[f][2]]);
}

// Collects distinct subdivision vertices into a bounded array.
struct VertexSink {
  float (*out)[3];
  uint32_t capacity;
  uint32_t count = 0;
  bool full = false;

  // Searches everything stored so far, so the total cost grows with the square of the vertex
  // count. A duplicate is still accepted when the array is at capacity; full is set only when a
  // new vertex finds no room. With capacity 0 nothing is written through out.
  void add(Vec3 v) {
    for (uint32_t i = 0; i < count; ++i) {
      if (Vec3{out[i][0], out[i][1], out[i][2]} == v) return;
    }
    if (count == capacity) {
      full = true;
      return;
    }
    out[count][0] = v.x;
    out[count][1] = v.y;
    out[count][2] = v.z;
    ++count;
  }
};

// Follows the same recursion as subdivide, and must keep doing so for the points to match such a
// mesh. The early return stops the remaining branches once a vertex has been refused.
void collect(VertexSink& sink, uint8_t depth, Vec3 a, Vec3 b, Vec3 c) {
  if (sink.full) return;
  if (depth == 0) {
    for (Vec3 v : {a, b, c}) sink.add(v);
    return;
  }
  const Vec3 ab = normalized(a + b), bc = normalized(b + c), ac = normalized(a + c);
  collect(sink, depth - 1, a, ab, ac);
  collect(sink, depth - 1, b, bc, ab);
  collect(sink, depth - 1, c, ac, bc);
  collect(sink, depth - 1, ab, bc, ac);
}

}  // namespace

void GXShapeCylinder(uint8_t sides) {
  ShapeScope scope;
  const uint32_t n = sides;
  // One entry per angle 0..n: up to 256 for the largest count.
  float s[256];
  float c[256];
  for (uint32_t i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(n);
    s[i] = std::sin(t);
    c[i] = std::cos(t);
  }
  // Each of the n + 1 angles gives a bottom and a top vertex, so 6 sides need 14. The last angle
  // repeats the first to close the wall. Each cap below has a centre plus n + 1 rim points, or 8.
  GXBegin(GX_TRIANGLESTRIP, kFormat, static_cast<uint16_t>(2 * n + 2));
  for (uint32_t i = 0; i <= n; ++i) {
    vertex({c[i], s[i], -1}, {c[i], s[i], 0});
    vertex({c[i], s[i], 1}, {c[i], s[i], 0});
  }
  GXEnd();
  GXBegin(GX_TRIANGLEFAN, kFormat, static_cast<uint16_t>(n + 2));
  vertex({0, 0, 1}, {0, 0, 1});
  // The negated sine runs round the rim the other way, so that this cap, seen from +z, winds the
  // same way as the other cap seen from -z.
  for (uint32_t i = 0; i <= n; ++i) vertex({c[i], -s[i], 1}, {0, 0, 1});
  GXEnd();
  GXBegin(GX_TRIANGLEFAN, kFormat, static_cast<uint16_t>(n + 2));
  vertex({0, 0, -1}, {0, 0, -1});
  for (uint32_t i = 0; i <= n; ++i) vertex({c[i], s[i], -1}, {0, 0, -1});
  GXEnd();
}

void GXShapeTorus(float ringRatio, uint8_t rings, uint8_t sides) {
  ShapeScope scope;
  scope.use_float_tex0();
  if (rings == 0 || sides == 0) return;
  // The tube has radius r and its centre circle radius 1 - r, so the outer edge is always at 1.
  // With r = 0.25, g runs from 0.5 on the inside to 1 on the outside.
  const float r = ringRatio;
  const float q = 1.0f - r;
  const auto R = static_cast<float>(rings);
  const auto S = static_cast<float>(sides);
  for (uint32_t i = 0; i < rings; ++i) {
    GXBegin(GX_TRIANGLESTRIP, kFormat, static_cast<uint16_t>(2 * sides + 2));
    for (uint32_t j = 0; j <= sides; ++j) {
      for (uint32_t k : {i + 1, i}) {
        // The remainder makes the closing vertices use angle 0 exactly, so no crack opens at the
        // seam. The texture coordinates use the unwrapped k and j and so reach 1 there instead of
        // jumping back to 0.
        const float theta = static_cast<float>(k % rings) * kTwoPi / R;
        const float phi = static_cast<float>(j % sides) * kTwoPi / S;
        const float g = q - std::cos(theta) * r;
        vertex({g * std::cos(phi), g * std::sin(phi), r * std::sin(theta)},
               {-std::cos(phi) * std::cos(theta), -std::sin(phi) * std::cos(theta), std::sin(theta)});
        if (scope.hasTex0()) GXVtxTex2f32(static_cast<float>(k) / R, static_cast<float>(j) / S);
      }
    }
    GXEnd();
  }
}

void GXShapeSphere(uint8_t stacks, uint8_t slices) {
  ShapeScope scope;
  scope.use_float_tex0();
  if (stacks == 0 || slices == 0) return;
  const auto A = static_cast<float>(stacks);
  const auto B = static_cast<float>(slices);
  // The angle theta is measured from the +z pole and each stack covers d of it: 4 stacks are 45
  // degrees each. At the poles one side of the strip shrinks to a point.
  const float d = kPi / A;
  for (uint32_t i = 0; i < stacks; ++i) {
    const float theta = static_cast<float>(i) * d;
    GXBegin(GX_TRIANGLESTRIP, kFormat, static_cast<uint16_t>(2 * slices + 2));
    for (uint32_t j = 0; j <= slices; ++j) {
      const float phi = static_cast<float>(j) * (kTwoPi / B);
      const Vec3 lower{std::cos(phi) * std::sin(theta + d), std::sin(phi) * std::sin(theta + d), std::cos(theta + d)};
      vertex(lower, lower);
      if (scope.hasTex0()) GXVtxTex2f32(static_cast<float>(j) / B, static_cast<float>(i + 1) / A);
      const Vec3 upper{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
      vertex(upper, upper);
      if (scope.hasTex0()) GXVtxTex2f32(static_cast<float>(j) / B, static_cast<float>(i) / A);
    }
    GXEnd();
  }
}

void GXShapeCube() {
  ShapeScope scope;
  if (scope.hasNbt()) {
    // With NBT each vertex carries three vectors, and the loop below must send them as normal, b,
    // t straight after the position.
    GXDescribeVtxAttr(GX_VA_NBT, GX_DIRECT);
    GXDefineVtxAttrFormat(kFormat, GX_VA_NBT, GX_NRM_NBT, GX_F32, 0);
  }
  if (scope.hasTex0()) {
    GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
    GXDefineVtxAttrFormat(kFormat, GX_VA_TEX0, GX_TEX_ST, GX_S8, 0);
  }
  struct Face {
    Vec3 n, b, t;
  };
  static constexpr Face kFaces[6] = {{{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                     {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
                                     {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}};
  static constexpr int8_t kTexCoords[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  // This is 1 / sqrt(3). Corners such as (-1, 1, -1) have length sqrt(3), so scaling puts them on
  // the unit sphere.
  constexpr float kScale = 0.57735026f;
  GXBegin(GX_QUADS, kFormat, 24);
  for (const Face& f : kFaces) {
    const Vec3 corners[4] = {f.n + f.b + f.t, f.n - f.b + f.t, f.n - f.b - f.t, f.n + f.b - f.t};
    for (int v = 0; v < 4; ++v) {
      vertex(corners[v] * kScale, f.n);
      if (scope.hasNbt()) {
        GXVtxNrm3f32(f.b.x, f.b.y, f.b.z);
        GXVtxNrm3f32(f.t.x, f.t.y, f.t.z);
      }
      if (scope.hasTex0()) GXVtxTex2s8(kTexCoords[v][0], kTexCoords[v][1]);
    }
  }
  GXEnd();
}

void GXShapeDodecahedron() {
  ShapeScope scope;
  for (const auto& face : kDodecahedronFaces) {
    const Vec3* v = kDodecahedron;
    // The cross product of the two edges at the second corner points outwards given the table's
    // order. One normal serves the whole face, which gives flat shading.
    const Vec3 n = normalized(cross(v[face[2]] - v[face[1]], v[face[0]] - v[face[1]]));
    GXBegin(GX_TRIANGLEFAN, kFormat, 5);
    for (int k = 4; k >= 0; --k) vertex(v[face[k]], n);
    GXEnd();
  }
}

void GXShapeOctahedron() { draw_subdivided(kOctahedron, kOctahedronFaces, 0); }
void GXShapeIcosahedron() { draw_subdivided(kIcosahedron, kIcosahedronFaces, 0); }
void GXShapeSubdividedIcosahedron(uint8_t depth) { draw_subdivided(kIcosahedron, kIcosahedronFaces, depth); }

// Returns the number of distinct vertices stored, never more than capacity; depth 0 gives 6 and
// depth 1 gives 18. A result equal to capacity doesn't tell whether more were left out. The caller
// owns out and must provide capacity rows.
uint32_t GXShapeSphereVertices(uint8_t depth, float (*out)[3], uint32_t capacity) {
  VertexSink sink{out, capacity};
  for (size_t f = std::size(kOctahedronFaces); f-- > 0 && !sink.full;) {
    collect(sink, depth, kOctahedron[kOctahedronFaces[f][0]], kOctahedron[kOctahedronFaces[f][1]],
            kOctahedron[kOctahedronFaces[f][2]]);
  }
  return sink.count;
}
