/*
 * Shapes long chains in two independent ways: one function overwrites a model's joint matrices
 * along a line, and a rope class simulates nodes under gravity. In the rope, a frame moves each
 * node's next point, restores the spacing from the head down, collides, and only then derives
 * velocity from the distance moved. The head and tail constraints change the next points alone, so
 * a drag made between frames enters the velocity at the following step.
 */
#include "Strategic/Chain.h"

#include <cmath>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Compared with a squared length in normalised, where it means a length of about 0.00195, but with
// plain axis differences in pullTail.
constexpr float kChainTiny = 0.0000038146973f;

Vec scale(const Vec& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Unit length, or `fallback` when the vector is too short to have a direction.
Vec normalised(const Vec& v, const Vec& fallback) {
  const float sq = vec3Dot(v, v);
  if (sq <= kChainTiny) return fallback;
  return scale(v, 1.0f / std::sqrt(sq));
}
Vec normalisedOrZero(const Vec& v) { return normalised(v, Vec{0.0f, 0.0f, 0.0f}); }

}  // namespace

void layJointsAlongLine(Z3DModelInstance* model, const Vec& s, const Vec& a0, const Vec& e) {
  if (model == nullptr || model->mModel == nullptr) return;
  // Must run before the loop, which reads each joint's calculated third axis to keep its roll
  // about the line.
  model->calcJointsAlt();
  const std::uint32_t n = model->mModel->mJointCount;
  if (model->mJointMatrices == nullptr || n == 0) return;
  const Vec line = vec3Sub(e, s);
  const float length = std::sqrt(vec3Dot(line, line));
  // Start and end at one point have no direction: the joints then stack at the start.
  const Vec d = normalisedOrZero(line);
  const Vec u = normalisedOrZero(a0);
  // Joints sit at both ends: 5 joints over a length of 100 are 25 apart, the last one on the end
  // point. A single joint stays at the start with the start axis.
  const float spacing = n > 1 ? length / static_cast<float>(n - 1) : 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    const Vec a = normalisedOrZero(vec3Add(scale(u, 1.0f - t), scale(d, t)));
    float (*m)[4] = model->mJointMatrices[i];
    const Vec hint = {m[0][2], m[1][2], m[2][2]};
    // The two cross products rebuild a right-angled frame around the new first axis. With the
    // first axis on x and the hint on z they give y, then z again.
    const Vec second = normalisedOrZero(vec3Cross(hint, a));
    const Vec third = normalisedOrZero(vec3Cross(a, second));
    const Vec at = vec3Add(s, scale(d, spacing * static_cast<float>(i)));
    m[0][0] = a.x, m[1][0] = a.y, m[2][0] = a.z;
    m[0][1] = second.x, m[1][1] = second.y, m[2][1] = second.z;
    m[0][2] = third.x, m[1][2] = third.y, m[2][2] = third.z;
    m[0][3] = at.x, m[1][3] = at.y, m[2][3] = at.z;
  }
}

TRopeChain::TRopeChain(std::uint16_t count, const Vec& start, float segment, float radius, float damping,
                       float gravity)
    : mCount(count), mNodes(count, Node{start, start, {0.0f, 0.0f, 0.0f}, segment, 0}), mDamping(damping),
      mGravity(gravity), mRadius(radius) {}

void TRopeChain::followHead(const Vec& head) {
  if (mCount == 0) return;
  mNodes[0].next = head;
  for (std::uint32_t i = 0; i + 1 < mCount; ++i) {
    // Neighbours at the same point have no direction, so the following node is put one segment
    // straight up.
    const Vec v = normalised(vec3Sub(mNodes[i + 1].next, mNodes[i].next), Vec{0.0f, 1.0f, 0.0f});
    mNodes[i + 1].next = vec3Add(mNodes[i].next, scale(v, mNodes[i].segment));
  }
  // Collision runs last and may change the spacing until the next constraint pass. It can also
  // move the head off the given point unless that node is fixed.
  collide();
}

void TRopeChain::pullTail(const Vec& tail) {
  if (mCount == 0) return;
  mNodes[mCount - 1].next = tail;
  for (std::uint32_t i = mCount - 1; i >= 1; --i) {
    const Vec diff = vec3Sub(mNodes[i - 1].next, mNodes[i].next);
    if (std::fabs(diff.x) <= kChainTiny && std::fabs(diff.y) <= kChainTiny && std::fabs(diff.z) <= kChainTiny) continue;
    const Vec v = normalisedOrZero(diff);
    mNodes[i - 1].next = vec3Add(mNodes[i].next, scale(v, mNodes[i].segment));
  }
  collide();
}

void TRopeChain::collide() {
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* none = getNoGroundTriangle();
  const float r = mRadius;
  for (Node& node : mNodes) {
    if ((node.flags & 1) != 0) continue;
    Vec& p = node.next;
    const TCollisionTriangle* t = nullptr;
    const float roof = map->checkRoof(p.x, p.y + r, p.z, &t);
    // With radius 10 and a roof at 100, a node at 95 reaches 105 and is put down to 80.
    if (t != nullptr && t != none && roof < p.y + r) p.y = roof - 2.0f * r;
    // Cleared so that a triangle found by the roof check cannot pass for a ground hit.
    t = nullptr;
    const float ground = map->checkGround(p.x, p.y + r, p.z, &t);
    if (t != nullptr && t != none && p.y < ground + 3.0f) p.y = ground + 3.0f;
    map->resolveWall(&p.x, p.y, &p.z, r);
  }
}

void TRopeChain::step(const Vec& head) {
  for (Node& node : mNodes) {
    // Gravity moves the point directly and reaches the velocity through the distance moved.
    // Falling freely with gravity -1 and damping 0.5, a node moves -1, -1.5, then -1.75.
    node.next.y += mGravity;
    node.next = vec3Add(node.next, node.velocity);
  }
  followHead(head);
  for (Node& node : mNodes) {
    // Measured after constraints and collision, so a node stopped by the ground does not keep its
    // falling speed; position must be updated afterwards.
    node.velocity = scale(vec3Sub(node.next, node.position), mDamping);
    node.position = node.next;
  }
}
