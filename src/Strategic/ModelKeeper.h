// Model files shared by the actors of one manager, and the animated models an actor or manager
// makes from them. A TModelDataList holds each file once, found by name; a TAnmModelKeeper makes
// TAnmModels over that list and finds them again by file name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TActorManagerBase;
class TAnmModel;
class TAnmModelData;
class TSharedModelData;

class TModelDataList {
public:
  // The chain always ends in an empty entry (no model data).
  struct Entry {
    TSharedModelData* mData = nullptr;
    const char* mName = nullptr;  // the caller's string, not copied
    std::uint16_t mKey = 0;
    Entry* mNext = nullptr;
  };

  explicit TModelDataList(const char* folder) : mFolder(folder) {}
  // Frees the entries and the model data they loaded: the models made over them go first.
  ~TModelDataList();
  TModelDataList(const TModelDataList&) = delete;
  TModelDataList& operator=(const TModelDataList&) = delete;

  // Loads folder/name as shared model data into the end entry; null (reported, nothing appended)
  // when the file does not load or the path is too long.
  TSharedModelData* append(const char* name, std::uint32_t loaderFlags);
  // Null for an index past the filled entries.
  TSharedModelData* getAt(std::int32_t n) const;
  // Key and name must both match; -1 for none.
  std::int32_t indexOf(const char* name) const;
  TSharedModelData* findByName(const char* name) const;
  std::int32_t countEntries() const;

  const char* mFolder;
  Entry mFirst;
};

class TAnmModelKeeper {
public:
  static constexpr std::uint16_t kNoEntry = 0xFFFF;

  // With a manager, its model list and animation data (made on first use).
  TAnmModelKeeper(TActorManagerBase* manager, std::uint16_t capacity);
  // Frees the models it made (and what createFromFolder loaded for itself).
  ~TAnmModelKeeper();
  TAnmModelKeeper(const TAnmModelKeeper&) = delete;
  TAnmModelKeeper& operator=(const TAnmModelKeeper&) = delete;

  // Room for one model per entry of the manager's list, none made yet.
  void initFromManager(TActorManagerBase* manager);
  // Each returns the new model; null (reported) when the keeper is full, there is no such entry,
  // or the file does not load.
  TAnmModel* createByIndex(std::int32_t n, std::uint32_t flags);
  // Appends the file to the list first when the list does not have it.
  TAnmModel* create(const char* name, std::uint32_t flags);
  void createAll(std::uint32_t flags);
  // For an actor without manager: folder/default.bmd and the folder's animations.
  TAnmModel* createFromFolder(const char* folder, std::uint32_t flags);
  TAnmModel* createFromSharedData(TSharedModelData* data, std::uint32_t flags);
  // Without a list the first model whatever the name; with one, the first model made from the
  // name's entry (null for a name the list does not have).
  TAnmModel* find(const char* name) const;

  TModelDataList* mList = nullptr;
  std::uint16_t mCapacity = 0;
  std::uint16_t mCount = 0;
  std::unique_ptr<TAnmModel*[]> mModels;
  TAnmModelData* mAnmData = nullptr;
  std::unique_ptr<std::uint16_t[]> mListIndex;
  std::uint32_t mLoaderFlags = 0;

private:
  void allocate(std::uint16_t capacity);
  TAnmModel* make(TSharedModelData* data, std::uint32_t flags);
  void release();

  // What createFromFolder loaded for this keeper alone.
  std::vector<TSharedModelData*> mOwnData;
  std::vector<TAnmModelData*> mOwnAnmData;
};
