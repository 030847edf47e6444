// The model list of a manager, the model keeper, and the manager's shared model and animation data.
#include "Strategic/ModelKeeper.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DModel.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLNameTable.h"

// ---- TModelDataList -------------------------------------------------------------------------------

TModelDataList::~TModelDataList() {
  // The chain ends in one entry without data, so the null test on mData is met in normal use.
  // mFirst is a member of the list itself and must not be deleted; the entries after it come from
  // the heap. The next pointer is read before its entry goes.
  for (Entry* e = &mFirst; e != nullptr;) {
    Entry* next = e->mNext;
    if (e->mData != nullptr) {
      // The resource pointer lives in the shared data, so it is copied out before that is deleted.
      Z3DModelResource* model = e->mData->mModel;
      delete e->mData;
      Z3DDisposeModelResource(model);
    }
    if (e != &mFirst) delete e;
    e = next;
  }
}

// Fills the empty entry at the end of the chain and hangs a new empty one behind it. The list
// keeps the name pointer, not the text, so the name must outlive the list. Duplicates are not
// tested for here; create looks the name up first.
TSharedModelData* TModelDataList::append(const char* name, std::uint32_t loaderFlags) {
  if (name == nullptr) return nullptr;
  char path[256];
  const int n = std::snprintf(path, sizeof path, "%s/%s", mFolder != nullptr ? mFolder : "", name);
  // snprintf returns the length the whole path needs, so a path of 255 characters fits with its
  // terminator and one of 256 is refused rather than loaded cut short.
  if (n < 0 || n >= static_cast<int>(sizeof path)) {
    ZCOReportf("TModelDataList: the path of %s in %s is too long\n", name, mFolder != nullptr ? mFolder : "");
    return nullptr;
  }
  TSharedModelData* data = createSharedModelData(path, loaderFlags);
  if (data == nullptr) return nullptr;
  Entry* tail = &mFirst;
  while (tail->mData != nullptr) tail = tail->mNext;
  // The new end entry is allocated before the old one is touched, so a failure leaves the list as
  // it was and only the loaded data has to be undone.
  auto* empty = new (std::nothrow) Entry();
  if (empty == nullptr) {
    Z3DModelResource* model = data->mModel;
    delete data;
    Z3DDisposeModelResource(model);
    return nullptr;
  }
  tail->mData = data;
  tail->mName = name;
  tail->mKey = ZTLNameTable::hashName(name);
  tail->mNext = empty;
  return data;
}

// An index past the end stops on the empty entry and gives null: with two models, n = 5 halts
// after two steps. A negative n skips the loop and gives null too.
TSharedModelData* TModelDataList::getAt(std::int32_t n) const {
  const Entry* e = &mFirst;
  for (std::int32_t i = 0; i < n && e != nullptr && e->mData != nullptr; ++i) e = e->mNext;
  return n >= 0 && e != nullptr ? e->mData : nullptr;
}

std::int32_t TModelDataList::indexOf(const char* name) const {
  if (name == nullptr) return -1;
  const std::uint16_t key = ZTLNameTable::hashName(name);
  std::int32_t i = 0;
  for (const Entry* e = &mFirst; e != nullptr && e->mData != nullptr; e = e->mNext, ++i) {
    // The 16-bit key only rules out most mismatches cheaply; different names can share one, so the
    // text decides. The first match wins.
    if (e->mKey == key && std::strcmp(e->mName, name) == 0) return i;
  }
  return -1;
}

TSharedModelData* TModelDataList::findByName(const char* name) const {
  const std::int32_t i = indexOf(name);
  return i >= 0 ? getAt(i) : nullptr;
}

std::int32_t TModelDataList::countEntries() const {
  std::int32_t n = 0;
  for (const Entry* e = &mFirst; e != nullptr && e->mData != nullptr; e = e->mNext) ++n;
  return n;
}

// The last user deletes the list only if its manager has already let go of it; otherwise the
// manager still owns it and it stays.
void TModelDataList::release(TModelDataList* list) {
  if (list == nullptr || list->mUsers == 0) return;
  if (--list->mUsers == 0 && list->mAbandoned) {
    delete list->mAbandonedAnmData;
    delete list;
  }
}

// The owner's side of release: without users both objects go at once, otherwise they are parked
// for the last release. Either way the caller must drop its own pointers.
void TModelDataList::abandon(TModelDataList* list, TAnmModelData* anmData) {
  if (list == nullptr || list->mUsers == 0) {
    delete list;
    delete anmData;
    return;
  }
  list->mAbandoned = true;
  list->mAbandonedAnmData = anmData;
}

// ---- TAnmModelKeeper ------------------------------------------------------------------------------

TAnmModelKeeper::TAnmModelKeeper(TActorManagerBase* manager, std::uint16_t capacity) {
  allocateArrays(capacity);
  if (manager != nullptr) {
    mList = manager->getModelDataList();
    mAnmData = manager->getAnmModelData();
    // Paired with the release at the end of the destructor; it keeps the list alive if the manager
    // abandons it first.
    if (mList != nullptr) mList->retain();
  }
}

TAnmModelKeeper::~TAnmModelKeeper() {
  // Newest first, so that the instance whose display lists others share goes last.
  for (std::int32_t i = mCount - 1; i >= 0; --i) {
    TAnmModel* model = mModels[static_cast<std::size_t>(i)];
    if (model == nullptr) continue;
    auto* instance = static_cast<TSharedDataModel*>(model->mModel);
    delete model;
    if (instance != nullptr) {
      instance->releaseShared();
      delete instance;
    }
  }
  // Shared data goes only after the models built on it. The manager's list comes last, since its
  // release may delete the list and the animation data with it.
  for (void* own : mOwnData) {
    auto* data = static_cast<TSharedModelData*>(own);
    Z3DModelResource* model = data->mModel;
    delete data;
    Z3DDisposeModelResource(model);
  }
  for (void* own : mOwnAnmData) delete static_cast<TAnmModelData*>(own);
  delete[] mModels;
  delete[] mListIndex;
  TModelDataList::release(mList);
}

void TAnmModelKeeper::allocateArrays(std::uint16_t capacity) {
  delete[] mModels;
  delete[] mListIndex;
  mModels = capacity != 0 ? new (std::nothrow) TAnmModel*[capacity]() : nullptr;
  mListIndex = capacity != 0 ? new (std::nothrow) std::uint16_t[capacity]() : nullptr;
  mCapacity = capacity;
  // Both arrays exist or neither does; a capacity of 0 then makes the later calls refuse instead
  // of writing through null.
  if (capacity != 0 && (mModels == nullptr || mListIndex == nullptr)) {
    ZCOReportf("TAnmModelKeeper: no memory for %u models\n", static_cast<unsigned>(capacity));
    delete[] mModels;
    delete[] mListIndex;
    mModels = nullptr;
    mListIndex = nullptr;
    mCapacity = 0;
  }
}

void TAnmModelKeeper::initFromManager(TActorManagerBase* manager) {
  if (manager != nullptr) {
    TModelDataList* list = manager->getModelDataList();
    // Retained before the old list is released, so that getting the same list again does not take
    // its count through zero.
    if (list != nullptr) list->retain();
    // Models made before are dropped, not freed, and still draw from the list they came from.
    if (mCount == 0) TModelDataList::release(mList);
    mList = list;
    mAnmData = manager->getAnmModelData();
  }
  const std::int32_t entries = mList != nullptr ? mList->countEntries() : 0;
  mCount = 0;
  // Clamped rather than cut to 16 bits: 70000 entries give 65535 slots, where a plain cast would
  // give 4464.
  allocateArrays(static_cast<std::uint16_t>(entries < 0xFFFF ? entries : 0xFFFF));
  mLoaderFlags = 0;
}

// The common end of the creation functions. mCount moves only on success, so a failed model leaves
// no gap in mModels.
TAnmModel* TAnmModelKeeper::make(TSharedModelData* data, std::uint32_t flags, std::int32_t listIndex, bool setIndex) {
  if (data == nullptr) return nullptr;
  if (mCount >= mCapacity) {
    ZCOReportf("TAnmModelKeeper: no room for another model (capacity %u)\n", static_cast<unsigned>(mCapacity));
    return nullptr;
  }
  auto* instance = new (std::nothrow) TSharedDataModel(data, flags, 1);
  if (instance == nullptr) return nullptr;
  // A set-up that ran out of room lacks matrices or packets the calculation writes: no model.
  auto* model = instance->mOk ? new (std::nothrow) TAnmModel(mAnmData) : nullptr;
  if (model == nullptr) {
    instance->releaseShared();
    delete instance;
    return nullptr;
  }
  model->setModel(instance, flags);
  // Shares its slot number with the model stored next, so it must be written before mCount
  // advances.
  if (setIndex) mListIndex[mCount] = static_cast<std::uint16_t>(listIndex);
  mModels[mCount++] = model;
  return model;
}

TAnmModel* TAnmModelKeeper::createByIndex(std::int32_t n, std::uint32_t flags) {
  if (mCount < mCapacity) mListIndex[mCount] = static_cast<std::uint16_t>(n);
  return make(mList != nullptr ? mList->getAt(n) : nullptr, flags, n, true);
}

TAnmModel* TAnmModelKeeper::create(const char* name, std::uint32_t flags) {
  if (mList == nullptr) return nullptr;
  std::int32_t n = mList->indexOf(name);
  if (n < 0) {
    if (mList->append(name, mLoaderFlags) == nullptr) return nullptr;
    // append adds at the end, so the new entry is the last: with three entries before, its index
    // is 3. The keeper's capacity does not grow with the list.
    n = mList->countEntries() - 1;
  }
  return createByIndex(n, flags);
}

void TAnmModelKeeper::createAll(std::uint32_t flags) {
  const std::int32_t entries = mList != nullptr ? mList->countEntries() : 0;
  for (std::int32_t n = 0; n < entries; ++n) createByIndex(n, flags);
}

TAnmModel* TAnmModelKeeper::createFromFolder(const char* folder, std::uint32_t flags) {
  char path[256];
  const int n = std::snprintf(path, sizeof path, "%s/default.bmd", folder != nullptr ? folder : "");
  if (n < 0 || n >= static_cast<int>(sizeof path)) return nullptr;
  TSharedModelData* data = createSharedModelData(path, mLoaderFlags);
  if (data == nullptr) return nullptr;
  // pushBack returning end() means that nothing was stored, so the data is still owned here and
  // must be freed here.
  if (mOwnData.pushBack(data) == mOwnData.end()) {
    Z3DModelResource* model = data->mModel;
    delete data;
    Z3DDisposeModelResource(model);
    return nullptr;
  }
  auto* anmData = new (std::nothrow) TAnmModelData();
  if (anmData != nullptr) {
    anmData->load(folder, nullptr);
    if (mOwnAnmData.pushBack(anmData) == mOwnAnmData.end()) {
      delete anmData;
    } else {
      // Set before make, which hands mAnmData to the new model; later models of this keeper get it
      // as well. Without it the model is still made, with the previous animation data.
      mAnmData = anmData;
    }
  }
  return make(data, flags, 0, false);
}

// The keeper does not take ownership: the data is not entered in mOwnData, so it must outlive the
// model.
TAnmModel* TAnmModelKeeper::createFromSharedData(TSharedModelData* data, std::uint32_t flags) {
  return make(data, flags, 0, false);
}

TAnmModel* TAnmModelKeeper::find(const char* name) const {
  // Without a list there are no names to compare, so the first model stands for any name.
  if (mList == nullptr) return mCount != 0 ? mModels[0] : nullptr;
  const std::int32_t n = mList->indexOf(name);
  if (n < 0) return nullptr;
  for (std::uint16_t i = 0; i < mCount; ++i) {
    // The model's slot need not equal its list index, as models can be made in any order or fail,
    // hence the search.
    if (mListIndex[i] == n) return mModels[i];
  }
  return nullptr;
}

// ---- The manager's shared data --------------------------------------------------------------------

void TActorManagerBase::releaseModelData() {
  // Keepers still holding the list keep both until the last of them goes.
  TModelDataList::abandon(mModelList, mAnmData);
  mModelList = nullptr;
  mAnmData = nullptr;
}

// An empty string means a known character type without a folder; null means another type or a null
// character.
const char* TActorManagerBase::folderOf(const TNameRef* character) {
  if (const auto* simple = dynamic_cast<const TSmplChara*>(character)) {
    return simple->mFolder != nullptr ? simple->mFolder : "";
  }
  if (const auto* object = dynamic_cast<const TObjChara*>(character)) {
    return object->mFolder != nullptr ? object->mFolder : "";
  }
  return nullptr;
}

TModelDataList* TActorManagerBase::getModelDataList() {
  // Built on first request; if that fails the pointer stays null and the next call tries again.
  if (mModelList == nullptr) makeModelDataList();
  return mModelList;
}

TAnmModelData* TActorManagerBase::getAnmModelData() {
  if (mAnmData == nullptr) loadAnmModelData();
  return mAnmData;
}

void TActorManagerBase::makeModelDataList() {
  static const ModelRow kDefault[] = {{"default.bmd", 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kDefault);
}

void TActorManagerBase::loadAnmModelData() {
  auto* data = new (std::nothrow) TAnmModelData();
  if (data == nullptr) return;
  data->load(characterFolder(), nullptr);
  delete mAnmData;
  mAnmData = data;
}

void TActorManagerBase::initModelDataList(const ModelRow* table) { createModelDataList(table, characterFolder()); }

void TActorManagerBase::createModelDataList(const ModelRow* table, const char* folder) {
  mModelCount = 0;
  mFlaggedModelCount = 0;
  for (const ModelRow* row = table; row != nullptr && row->mName != nullptr; ++row) {
    ++mModelCount;
    if ((row->mFlags & 1) != 0) ++mFlaggedModelCount;
  }
  auto* list = new (std::nothrow) TModelDataList(folder);
  if (list == nullptr) return;
  // A row whose model fails to load adds no entry, so later rows move up: if the second of three
  // fails, the third gets index 1 while mModelCount stays 3.
  for (const ModelRow* row = table; row != nullptr && row->mName != nullptr; ++row) list->append(row->mName, row->mLoaderFlags);
  // The old list goes only once its successor is filled. Null is passed because the manager keeps
  // its animation data.
  TModelDataList::abandon(mModelList, nullptr);
  mModelList = list;
}
