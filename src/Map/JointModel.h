// Models whose joints can be hidden at three strengths, so that independent users (the terrain's
// set switch, the draw groups, a goop layer's own switch) do not undo each other.
#pragma once

#include <cstdint>

#include "Strategic/AnmModelData.h"
#include "Zscene/ZSGNameRef.h"

class Z3DJoint;
class Z3DModelResource;
struct Z3DModelInstance;
class TAnmModel;

class TJointModelNode {
public:
  enum : std::uint32_t { kShown = 0, kHidden1 = 1, kHidden2 = 2, kHidden3 = 4 };

  TJointModelNode() = default;
  virtual ~TJointModelNode();
  TJointModelNode(const TJointModelNode&) = delete;
  TJointModelNode& operator=(const TJointModelNode&) = delete;

  virtual void initFromJoint(Z3DJoint* joint);
  virtual void showAll();
  virtual void unhideLevel2();
  virtual void unhideLevel3();
  virtual void hideLevel1();
  virtual void hideLevel2();
  virtual void hideLevel3();
  virtual TJointModelNode* createChild() { return new TJointModelNode(); }

  std::uint16_t mIndex = 0;
  std::uint32_t mHideState = kShown;
  Z3DJoint* mJoint = nullptr;
  std::int32_t mChildCount = 0;
  TJointModelNode** mChildren = nullptr;
  std::int32_t mShapeCount = 0;
  class Z3DShape** mShapes = nullptr;

private:
  void setShapesHidden(bool hidden);
  // Applies to the children first, then to this node when its state is one of `from`.
  template <class F>
  void apply(F&& self, std::uint32_t from, std::uint32_t to);
};

class TJointModelManager;

class TJointModel : public TJointModelNode {
public:
  // The model file "/<folder>/<name>.bmd" from the mounted stage archives, drawn through an
  // instance bound to the manager's animations; a model that cannot be loaded has no joints (and
  // is reported).
  virtual void init(TJointModelManager* manager, const char* name);
  // Animation, view calculation and entry by the pass flags, unless hidden at level 1.
  virtual void perform(std::uint32_t passFlags);
  virtual std::uint32_t loadFlags() const { return 0x10020000; }
  bool load(const char* name);

  TJointModelManager* mManager = nullptr;
  Z3DModelResource* mModelData = nullptr;
  Z3DModelInstance* mModelInstance = nullptr;
  TAnmModel* mAnmModel = nullptr;
};

class TJointModelManager : public TNameRef {
public:
  explicit TJointModelManager(const char* name) : TNameRef(name) {}
  ~TJointModelManager() override;

  // mModelCount is set first.
  void createModels(const char* folder, const char* const* names);
  virtual void perform(std::uint32_t passFlags);
  virtual TJointModel* createModel() { return new TJointModel(); }

  std::int32_t mModelCount = 0;
  TJointModel** mModels = nullptr;
  const char* mFolder = "";
  // Every animation file of the folder, shared by its models.
  TAnmModelData mAnimData;
};
