/*
 * Reads upright cylinders from scene records, gathers them into groups by area name and answers
 * whether a point lies in a group. Loading a cylinder looks its group up through the current
 * conductor and makes one if the lookup finds none, so the first cylinder of a name usually owns
 * the group that later ones join. The two sides point at each other, and each destructor clears
 * the other's link, so either may go first. Point queries walk the group's list and need no
 * conductor.
 */
#include "Enemy/AreaCylinder.h"

#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/GenericEnemy.h"
#include "System/NameRefGen.h"
#include "port/console/os/os.h"

namespace {

bool isAreaGroup(const TNameRef* object) { return dynamic_cast<const TAreaCylinderGroup*>(object) != nullptr; }

}  // namespace

TAreaCylinder::~TAreaCylinder() {
  TAreaCylinderGroup* group = mGroup;
  if (group == nullptr) return;
  // Unlinking comes first, so the group's destructor no longer finds this cylinder. Deleting an
  // owned group sets mGroup to null in the cylinders still listed, and their own destructors then
  // return early.
  group->remove(this);
  if (mOwnsGroup) delete group;
}

void TAreaCylinder::load(ZSPInputStream& stream) {
  TViewObj::load(stream);
  const float x = ZSGReadF32(stream);
  const float y = ZSGReadF32(stream);
  const float z = ZSGReadF32(stream);
  for (int i = 0; i < 3; ++i) ZSGReadU32(stream);  // rotation: an area is always upright
  const float sx = ZSGReadF32(stream);
  const float sy = ZSGReadF32(stream);
  ZSGReadF32(stream);
  skipEnemyRecordString(stream);
  // Each entry takes at least six bytes, so a count past the record's end stops at its end.
  const std::uint32_t count = ZSGReadU32(stream);
  for (std::uint32_t i = 0; i < count && !stream.hasError(); ++i) {
    ZSGReadU32(stream);
    skipEnemyRecordString(stream);
  }
  char areaName[kMaxAreaName];
  const bool named = !stream.hasError() && readEnemyRecordName(stream, areaName, sizeof areaName);
  const std::int32_t percentage = ZSGReadS32(stream);
  if (!named || stream.hasError()) {
    OSPrintReport("[enemy] area cylinder %s: the scene record ends early or names an area of more than %u bytes; "
                  "the cylinder joins no area\n",
                  mName != nullptr ? mName : "?", static_cast<unsigned>(kMaxAreaName - 1));
    return;
  }
  // Fields are written only once the whole record has been read, so a refused record leaves the
  // defaults. Scales of 4 and 2 give a radius of 200 and a height of 100; a percentage of 25 gives
  // 0.25.
  mCentreX = x;
  mBaseY = y;
  mCentreZ = z;
  mRadius = sx * kScaleUnit;
  mHeight = sy * kScaleUnit;
  mProbability = static_cast<float>(percentage) / 100.0f;

  if (gConductor == nullptr) {
    OSPrintReport("[enemy] area cylinder %s: no conductor holds areas; the cylinder joins no area\n",
                  mName != nullptr ? mName : "?");
    return;
  }
  TAreaCylinderGroup* group = TAreaCylinderGroup::find(*gConductor, areaName);
  bool made = false;
  if (group == nullptr) {
    group = new (std::nothrow) TAreaCylinderGroup(areaName, gConductor);
    made = group != nullptr;
  }
  if (group == nullptr || !group->append(this)) {
    // Only a group made here is deleted; one that was found belongs to another cylinder.
    if (made) delete group;
    return;
  }
  mGroup = group;
  mOwnsGroup = made;
}

bool TAreaCylinder::contains(const Vec& point) const {
  if (point.y < mBaseY || point.y > mBaseY + mHeight) return false;
  const float dx = point.x - mCentreX;
  const float dz = point.z - mCentreZ;
  // Comparing squares avoids a root: with radius 200, offsets of 120 and 160 give exactly 40000
  // and count as inside.
  return mRadius * mRadius >= dx * dx + dz * dz;
}

bool TAreaCylinder::isInside(const TAreaCylinderGroup* group, const Vec& point) {
  return findContaining(group, point) != nullptr;
}

TAreaCylinder* TAreaCylinder::findContaining(const TAreaCylinderGroup* group, const Vec& point) {
  if (group == nullptr) return nullptr;
  // The list is circular with mHead as sentinel, so an empty group ends at once.
  for (const TAreaCylinderGroup::Node* n = group->mHead.next; n != &group->mHead; n = n->next) {
    if (n->cylinder != nullptr && n->cylinder->contains(point)) return n->cylinder;
  }
  return nullptr;
}

TAreaCylinderGroup::TAreaCylinderGroup(const char* areaName, Conductor* conductor)
    : TViewObj("<TAreaCylinderGroup>"), mConductor(conductor) {
  const std::size_t length = std::strlen(areaName);
  mOwnName = new (std::nothrow) char[length + 1];
  if (mOwnName != nullptr) {
    std::memcpy(mOwnName, areaName, length + 1);
    mName = mOwnName;
    mKey = hashName(mOwnName);
  }
  // Registered last, when the name and key that lookups use are set.
  if (mConductor != nullptr) mConductor->registerArea(this);
}

TAreaCylinderGroup::~TAreaCylinderGroup() {
  // A conductor that is no longer the current one is not touched, as it may already be gone.
  if (mConductor != nullptr && mConductor == gConductor) mConductor->forget(this);
  Node* n = mHead.next;
  while (n != &mHead) {
    Node* next = n->next;
    if (n->cylinder != nullptr) n->cylinder->mGroup = nullptr;
    delete n;
    n = next;
  }
  mHead.next = mHead.prev = &mHead;
  mCount = 0;
  // mName points into the buffer freed next, so it is moved to a literal first.
  mName = "<TAreaCylinderGroup>";
  delete[] mOwnName;
}

TAreaCylinderGroup* TAreaCylinderGroup::find(Conductor& conductor, const char* areaName) {
  const std::uint16_t key = hashName(areaName);
  if (auto* group = dynamic_cast<TAreaCylinderGroup*>(conductor.search(key, areaName))) return group;
  // Another object of the name came first: the group made beside it is among the areas.
  return static_cast<TAreaCylinderGroup*>(conductor.searchAreas(key, areaName, &isAreaGroup));
}

bool TAreaCylinderGroup::append(TAreaCylinder* cylinder) {
  Node* node = new (std::nothrow) Node{&mHead, mHead.prev, cylinder};
  if (node == nullptr) return false;
  mHead.prev->next = node;
  mHead.prev = node;
  ++mCount;
  return true;
}

void TAreaCylinderGroup::remove(const TAreaCylinder* cylinder) {
  for (Node* n = mHead.next; n != &mHead; n = n->next) {
    if (n->cylinder != cylinder) continue;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    delete n;
    --mCount;
    return;
  }
}

TNameRef* makeAreaCylinder(const char* defaultName) { return new (std::nothrow) TAreaCylinder(defaultName); }
