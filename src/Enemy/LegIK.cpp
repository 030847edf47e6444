// The two-bone leg solution on the current model's joint matrices.
#include "Enemy/LegIK.h"

#include <cmath>

#include "Map/Map.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"

namespace {

// Vectors of squared length at most 2^-18 have no direction: they normalise to zero.
constexpr float kLegIKTinySquared = 1.0f / 262144.0f;

// Columns 0 to 2 are the joint's axes, whose lengths carry its scale; column 3 is its position.
Vec legIKColumn(const Mtx m, int c) { return {m[0][c], m[1][c], m[2][c]}; }

void legIKSetColumn(Mtx m, int c, const Vec& v) {
  m[0][c] = v.x;
  m[1][c] = v.y;
  m[2][c] = v.z;
}

Vec legIKScaled(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

Vec legIKNormalised(const Vec& v) {
  const float sq = vec3Dot(v, v);
  // The negated test also sends a non-number to zero. The limit is a length of 2^-9, about 0.002.
  if (!(sq > kLegIKTinySquared)) return {0.0f, 0.0f, 0.0f};
  return legIKScaled(v, 1.0f / std::sqrt(sq));
}

bool legIKJointValid(std::int16_t joint) {
  const Z3DModelInstance* model = gZ3DSys.mCurrentModel;
  return joint >= 0 && model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
         joint < model->mModel->mJointCount;
}

}  // namespace

// atan2S16 takes the cosine part first: a sine of 0.5 gives the pair (0.866, 0.5) and so 30
// degrees.
float legIKArcSineDeg(float s) {
  const float c = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
  return static_cast<float>(atan2S16(std::sqrt(1.0f - c * c), c)) * kAngle16ToDeg;
}

TFootIKMtxCalc::TFootIKMtxCalc(std::int16_t hip0, std::int16_t knee0, std::int16_t foot0, std::int16_t hip1,
                               std::int16_t knee1, std::int16_t foot1, float footOffset)
    : Z3DJointMatrixCalc(1, nullptr),
      mHip0(hip0),
      mKnee0(knee0),
      mFoot0(foot0),
      mHip1(hip1),
      mKnee1(knee1),
      mFoot1(foot1),
      mFootOffset(footOffset) {}

void TFootIKMtxCalc::calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) {
  const Z3DModelInstance* model = gZ3DSys.mCurrentModel;
  if (model != nullptr && model->mModel != nullptr && (model->mModel->mFlags & 0xFu) == 0) {
    calcStyle0(joint, transform);
  } else {
    calcStyle1(joint, transform);
  }
}

// The leg step reads the foot's fresh pose, so the plain calculation comes first. Hip and knee
// must have been posed earlier in the walk; the step rewrites all three matrices.
void TFootIKMtxCalc::calcJoint(std::uint16_t joint) {
  Z3DJointMatrixCalc::calcJoint(joint);
  solveFeetAt(joint);
}

void TFootIKMtxCalc::solveFeetAt(std::uint16_t joint) {
  if (joint == static_cast<std::uint16_t>(mFoot0)) {
    solveLeg(mHip0, mKnee0, mFoot0, mFootOffset);
  } else if (joint == static_cast<std::uint16_t>(mFoot1)) {
    solveLeg(mHip1, mKnee1, mFoot1, mFootOffset);
  }
}

void TFootIKMtxCalc::solveLeg(std::int16_t hip, std::int16_t knee, std::int16_t foot, float offset) {
  if (!legIKJointValid(hip) || !legIKJointValid(knee) || !legIKJointValid(foot)) return;
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  Mtx* joints = gZ3DSys.mCurrentModel->mJointMatrices;
  Mtx& hipMtx = joints[hip];
  Mtx& kneeMtx = joints[knee];
  Mtx& footMtx = joints[foot];

  const Vec k = mtxTranslation(kneeMtx);
  const Vec f = mtxTranslation(footMtx);
  const float lower = vec3Length(vec3Sub(f, k));
  const TCollisionTriangle* ground = nullptr;
  // Starting a shin's length above the foot finds ground that the foot has sunk under by less than
  // that.
  const float groundY = map->checkGround(f.x, f.y + lower, f.z, &ground);
  const float targetY = groundY + offset;
  // With the ground at 100 and an offset of 5, a foot at 104 is lifted to 105 and one at 106 is
  // left alone.
  if (f.y > targetY) return;

  const Vec t = {f.x, targetY, f.z};
  const Vec h = mtxTranslation(hipMtx);
  const float upper = vec3Length(vec3Sub(k, h));
  const float reach = vec3Length(vec3Sub(t, h));

  // The cosine inside the knee. A target out of the leg's reach gives a value beyond -1 ... 1,
  // whose square root below has no number: held to the straight (or folded) leg instead.
  float c = -(reach * reach - (upper * upper + lower * lower)) / (2.0f * upper * lower);
  // Two bones of 50 and a reach of 80 give -(6400 - 5000) / 5000 = -0.28. The negated test also
  // catches the non-number that a bone of no length can give.
  if (!(c >= -1.0f)) c = -1.0f;
  if (c > 1.0f) c = 1.0f;
  std::int16_t knee16 = 0;
  // 90 minus the arcsine is the arccosine: -0.28 gives 106.3 degrees. At the limits the angle
  // stays 0, which serves for 180 too, since only its sine is used.
  if (c != 1.0f && c != -1.0f) knee16 = degToAngle16(90.0f - legIKArcSineDeg(c));

  // The sine rule gives the angle needed at the hip: 50 * 0.96 / 80 = 0.6, so alpha becomes 36.9
  // degrees.
  const float s = reach > 0.0f ? lower * ZMathSinS16(knee16) / reach : 0.0f;
  float alpha;
  if (s == 1.0f) {
    alpha = 90.0f;
  } else if (s == -1.0f) {
    alpha = -90.0f;
  } else {
    alpha = legIKArcSineDeg(s);
  }

  const Vec toTarget = vec3Sub(t, h);
  const Vec toKnee = vec3Sub(k, h);
  const float beta = static_cast<float>(atan2S16(vec3Dot(toTarget, toKnee), vec3Length(vec3Cross(toTarget, toKnee)))) *
                     kAngle16ToDeg;

  // The hip turns about its own z axis: the leg plane is its x-y plane, the thigh along x.
  const std::int16_t turn = angle16OfUnits((alpha - std::fabs(beta)) * -182.04445f);
  const float sn = ZMathSinS16(turn);
  const float cs = ZMathCosS16(turn);
  const Mtx rz = {{cs, -sn, 0.0f, 0.0f}, {sn, cs, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // Multiplying on the right turns the hip in its own axes and keeps its position. The turn is the
  // needed angle less the present one, negated: alpha 36.9 and beta 20 give -16.9 degrees.
  MTXMultiplyMatrix(hipMtx, rz, hipMtx);

  const Vec kneeAt = vec3Add(h, legIKScaled(legIKNormalised(legIKColumn(hipMtx, 0)), upper));
  const Vec kneeX = legIKColumn(kneeMtx, 0);
  const Vec kneeY = legIKColumn(kneeMtx, 1);
  const Vec kneeZ = legIKColumn(kneeMtx, 2);
  // The shin's x axis is aimed from the moved knee at the target, keeping the old axis length so
  // that the joint's scale survives.
  const Vec newKneeX = legIKScaled(legIKNormalised(vec3Sub(t, kneeAt)), vec3Length(kneeX));
  const Vec newKneeZ = legIKScaled(legIKNormalised(vec3Cross(newKneeX, kneeY)), vec3Length(kneeZ));
  legIKSetColumn(kneeMtx, 0, newKneeX);
  legIKSetColumn(kneeMtx, 2, newKneeZ);
  legIKSetColumn(kneeMtx, 3, kneeAt);

  const Vec footX = legIKColumn(footMtx, 0);
  const Vec footY = legIKColumn(footMtx, 1);
  const Vec footZ = legIKColumn(footMtx, 2);
  const Vec up = ground != nullptr ? Vec{ground->mNormal.x, ground->mNormal.y, ground->mNormal.z} : Vec{0.0f, 1.0f, 0.0f};
  // The foot's y axis points into the ground, hence the minus sign.
  const Vec newFootY = legIKScaled(up, -vec3Length(footY));
  const Vec newFootX = legIKScaled(legIKNormalised(vec3Cross(newFootY, footZ)), vec3Length(footX));
  legIKSetColumn(footMtx, 0, newFootX);
  legIKSetColumn(footMtx, 1, newFootY);
  // The foot goes to the target itself, even when the leg was held straight because it cannot
  // reach that far.
  legIKSetColumn(footMtx, 3, t);
}
