// Managers own the actors of one kind: the actor array sized by the scene data, the character
// whose folder their files come from, and the pass that performs them in load order.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class TLiveActor;
class TModelDataList;
class TAnmModelData;
class TSpcScript;

class TActorManagerBase : public TViewObj {
public:
  // The actor's index in the array is 16 bits wide.
  static constexpr std::uint32_t kMaxCapacity = 0x10000;
  // mFlags: the manager's passes are timed with the frame meter (when there is one).
  static constexpr std::uint32_t kFlagFrameMeter = 0x1;

  explicit TActorManagerBase(const char* name);
  // Its actors forget it: one destroyed later must not reach back into it.
  ~TActorManagerBase() override;
  void load(ZSPInputStream& stream) override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // False (with a report) when the array is full: the actor then runs without its manager's passes.
  bool addActor(TLiveActor* actor);
  // Takes the actor out of the array (the ones behind it move up) and clears its manager.
  void removeActor(TLiveActor* actor);
  TLiveActor* findActorWithFlag(std::uint32_t mask) const;
  // Marks actors that take part in the clip test clipped when their sphere of `radius` lies
  // outside the game camera's view up to `far`, or when they are in another fast-cube room.
  void clipActors(const TGfxContext& context, float far, float radius);

  std::uint32_t mCapacity = 0;
  std::uint32_t mCount = 0;
  TLiveActor** mActors = nullptr;
  TNameRef* mCharacter = nullptr;
  std::uint32_t mFlags = 0;

  // The model files and animation data the manager's actors share, made on first use from the
  // character's folder; they live as long as the stage heap (ModelKeeper.cpp).
  struct ModelRow {
    const char* mName;  // null ends a table
    std::uint32_t mLoaderFlags;
    std::uint32_t mFlags;
  };
  TModelDataList* getModelDataList();
  TAnmModelData* getAnmModelData();
  // The model list from the manager's table of model files ("default.bmd" unless a manager has its own).
  virtual void makeModelDataList();
  void loadAnmModelData();
  void initModelDataList(const ModelRow* table);
  void createModelDataList(const ModelRow* table, const char* folder);
  // The character's folder, "" without a character.
  const char* characterFolder() const {
    const char* folder = folderOf(mCharacter);
    return folder != nullptr ? folder : "";
  }
  // The folder of a character object; null when it is not one.
  static const char* folderOf(const TNameRef* character);
  // Frees both (tools and tests; in the game they go with the stage heap).
  void releaseModelData();

  TAnmModelData* mAnmData = nullptr;
  TModelDataList* mModelList = nullptr;
  std::int32_t mModelCount = 0;
  std::int32_t mFlaggedModelCount = 0;
};

class LiveManager : public TActorManagerBase {
public:
  // Its actors draw in light set 1.
  explicit LiveManager(const char* name);
  ~LiveManager() override;
  void load(ZSPInputStream& stream) override;
  // The group script "<character folder>/default.sb", loaded and bound but given no interpreter;
  // null when the folder has none.
  TSpcScript* loadScript();
  // On calculation passes the actors are clipped and frozen before they are performed.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void clipActorsDefault(const TGfxContext& context) { clipActors(context, 4000.0f, 200.0f); }
  // Actors outside the area the camera is in are frozen (not performed).
  virtual void freezeActorsOutsideArea();
  // Whether the first actor has a binder; false without actors.
  virtual bool firstActorHasBinder() const;

  TSpcScript* mScript = nullptr;
};
