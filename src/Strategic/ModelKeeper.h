// Models shared by the actors of one manager: the manager's list of loaded model files (one shared
// model data per file, found by name) and the keeper that makes an actor's animated models from
// it and finds them again by file name.
//
// Game thread only; made while the stage is set up.
#pragma once

#include <cstdint>
#include "Zcontainer/ZGTPtrVector.h"

class TSharedModelData;
class TAnmModelData;
class TAnmModel;
class TActorManagerBase;

class TModelDataList {
public:
  struct Entry {
    TSharedModelData* mData = nullptr;  // null: the end of the chain
    const char* mName = nullptr;         // the caller's string
    std::uint16_t mKey = 0;
    Entry* mNext = nullptr;
  };

  explicit TModelDataList(const char* folder) : mFolder(folder) {}
  ~TModelDataList();
  TModelDataList(const TModelDataList&) = delete;
  TModelDataList& operator=(const TModelDataList&) = delete;

  // The model file folder/name as a new shared model data in a new entry; null (nothing added)
  // when the file does not load.
  TSharedModelData* append(const char* name, std::uint32_t loaderFlags);
  TSharedModelData* getAt(std::int32_t n) const;
  std::int32_t indexOf(const char* name) const;
  TSharedModelData* findByName(const char* name) const;
  std::int32_t countEntries() const;

  // The keepers making models from the list hold it. Its manager lets go of it (with the
  // manager's animation data) through abandon; whichever of them is last frees both, so that a
  // stage taken down object by object may free its manager before its actors.
  void retain() { ++mUsers; }
  static void release(TModelDataList* list);
  static void abandon(TModelDataList* list, TAnmModelData* anmData);

  const char* mFolder;
  Entry mFirst;

private:
  std::uint32_t mUsers = 0;
  bool mAbandoned = false;
  TAnmModelData* mAbandonedAnmData = nullptr;
};

class TAnmModelKeeper {
public:
  TAnmModelKeeper(TActorManagerBase* manager, std::uint16_t capacity);
  ~TAnmModelKeeper();
  TAnmModelKeeper(const TAnmModelKeeper&) = delete;
  TAnmModelKeeper& operator=(const TAnmModelKeeper&) = delete;

  void initFromManager(TActorManagerBase* manager);
  // Each returns the new model, or null when the keeper is full (reported) or the model data is
  // missing.
  TAnmModel* createByIndex(std::int32_t n, std::uint32_t flags);
  TAnmModel* create(const char* name, std::uint32_t flags);
  void createAll(std::uint32_t flags);
  TAnmModel* createFromFolder(const char* folder, std::uint32_t flags);
  TAnmModel* createFromSharedData(TSharedModelData* data, std::uint32_t flags);
  TAnmModel* find(const char* name) const;

  TModelDataList* mList = nullptr;
  // The keeper's arrays come from the heap current when it is made (a stage's): one that has no
  // room for them leaves the keeper with capacity 0, reported, and every make then fails.
  std::uint16_t mCapacity = 0;
  std::uint16_t mCount = 0;
  TAnmModel** mModels = nullptr;
  TAnmModelData* mAnmData = nullptr;
  std::uint16_t* mListIndex = nullptr;
  std::uint32_t mLoaderFlags = 0;

private:
  TAnmModel* make(TSharedModelData* data, std::uint32_t flags, std::int32_t listIndex, bool setIndex);
  void allocateArrays(std::uint16_t capacity);

  // What the keeper made itself and frees with it (the shared models, instances and wrappers of
  // a manager's list live with the stage).
  ZGTPtrVector mOwnData;
  // Every folder's animation data stays: the models made from it play from it until the end.
  ZGTPtrVector mOwnAnmData;
};
