// Long jointed things: a model's joint chain laid along a line, and a small rope of nodes that
// fall, keep their spacing, follow a head (or are dragged by the tail) and stay out of the map.
#pragma once

#include <cstdint>
#include <vector>

#include "port/console/mtx/mtx.h"

struct Z3DModelInstance;

// Calculates the model, then writes its joint matrices along the line from start to end: each
// joint's first axis blends from the start axis to the line's direction.
void layJointsAlongLine(Z3DModelInstance* model, const Vec& start, const Vec& startAxis, const Vec& end);

class TRopeChain {
public:
  struct Node {
    Vec position;
    Vec next;
    Vec velocity;
    float segment;  // distance kept to the following node
    std::uint8_t flags;  // bit 0: fixed, not collided
  };

  TRopeChain(std::uint16_t count, const Vec& start, float segment, float radius, float damping, float gravity);

  // One frame: gravity and velocity, the head constraint, then the velocity from the move.
  void step(const Vec& head);
  // Drags the chain from its last node.
  void pullTail(const Vec& tail);
  // The head constraint alone.
  void followHead(const Vec& head);
  // Pushes every node that is not fixed out of the map's roofs, grounds and walls.
  void collide();

  std::uint16_t mCount;
  std::vector<Node> mNodes;
  float mDamping;
  float mGravity;
  float mRadius;
};
