// Model data lists and model keepers.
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
#include "Zscene/ZSGNameRef.h"

namespace {

void FreeSharedData(TSharedModelData* data) {
  if (data == nullptr) return;
  Z3DModelResource* model = data->mModel;
  delete data;
  Z3DDisposeModelResource(model);
}

// folder + "/" + name in `out`; false when it does not fit.
bool JoinPath(char (&out)[256], const char* folder, const char* name) {
  const int n = std::snprintf(out, sizeof out, "%s/%s", folder != nullptr ? folder : "", name);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof out;
}

}  // namespace

// ---- Model data list ------------------------------------------------------------------------------

TModelDataList::~TModelDataList() {
  FreeSharedData(mFirst.mData);
  Entry* e = mFirst.mNext;
  while (e != nullptr) {
    Entry* next = e->mNext;
    FreeSharedData(e->mData);
    delete e;
    e = next;
  }
}

TSharedModelData* TModelDataList::append(const char* name, std::uint32_t loaderFlags) {
  if (name == nullptr) return nullptr;
  char path[256];
  if (!JoinPath(path, mFolder, name)) {
    ZCOReportf("TModelDataList: the path of %s in %s is too long\n", name, mFolder != nullptr ? mFolder : "");
    return nullptr;
  }
  Entry* end = &mFirst;
  while (end->mData != nullptr) end = end->mNext;
  auto* next = new (std::nothrow) Entry;
  if (next == nullptr) return nullptr;
  TSharedModelData* data = createSharedModelData(path, loaderFlags);
  if (data == nullptr) {
    // The end entry must stay empty: a file that does not load is not listed.
    delete next;
    return nullptr;
  }
  end->mData = data;
  end->mName = name;
  end->mKey = TNameRef::hashName(name);
  end->mNext = next;
  return data;
}

TSharedModelData* TModelDataList::getAt(std::int32_t n) const {
  if (n < 0) return nullptr;
  const Entry* e = &mFirst;
  for (std::int32_t i = 0; i < n && e->mData != nullptr; ++i) e = e->mNext;
  return e->mData;
}

std::int32_t TModelDataList::indexOf(const char* name) const {
  if (name == nullptr) return -1;
  const std::uint16_t key = TNameRef::hashName(name);
  std::int32_t i = 0;
  for (const Entry* e = &mFirst; e->mData != nullptr; e = e->mNext, ++i) {
    if (e->mKey == key && std::strcmp(e->mName, name) == 0) return i;
  }
  return -1;
}

TSharedModelData* TModelDataList::findByName(const char* name) const { return getAt(indexOf(name)); }

std::int32_t TModelDataList::countEntries() const {
  std::int32_t n = 0;
  for (const Entry* e = &mFirst; e->mData != nullptr; e = e->mNext) ++n;
  return n;
}

// ---- Keeper ---------------------------------------------------------------------------------------

TAnmModelKeeper::TAnmModelKeeper(TActorManagerBase* manager, std::uint16_t capacity) {
  allocate(capacity);
  if (manager != nullptr) {
    mList = manager->getModelDataList();
    mAnmData = manager->getAnmModelData();
  }
}

TAnmModelKeeper::~TAnmModelKeeper() {
  release();
  for (TSharedModelData* data : mOwnData) FreeSharedData(data);
  for (TAnmModelData* data : mOwnAnmData) delete data;
}

void TAnmModelKeeper::release() {
  for (std::uint16_t i = mCount; i-- > 0;) {
    TAnmModel* model = mModels[i];
    auto* instance = static_cast<TSharedDataModel*>(model->mModel);
    delete model;
    if (instance != nullptr) {
      instance->releaseShared();
      delete instance;
    }
  }
  mCount = 0;
}

void TAnmModelKeeper::allocate(std::uint16_t capacity) {
  mModels.reset(new (std::nothrow) TAnmModel*[capacity]());
  mListIndex.reset(new (std::nothrow) std::uint16_t[capacity]());
  mCapacity = mModels != nullptr && mListIndex != nullptr ? capacity : 0;
  mCount = 0;
}

void TAnmModelKeeper::initFromManager(TActorManagerBase* manager) {
  if (manager != nullptr) {
    mList = manager->getModelDataList();
    mAnmData = manager->getAnmModelData();
  }
  release();
  const std::int32_t entries = mList != nullptr ? mList->countEntries() : 0;
  allocate(static_cast<std::uint16_t>(entries < 0xFFFF ? entries : 0xFFFF));
  mLoaderFlags = 0;
}

TAnmModel* TAnmModelKeeper::make(TSharedModelData* data, std::uint32_t flags) {
  if (data == nullptr) return nullptr;
  if (mCount >= mCapacity) {
    ZCOReportf("TAnmModelKeeper: no room for another model (capacity %u)\n", static_cast<unsigned>(mCapacity));
    return nullptr;
  }
  auto* instance = new (std::nothrow) TSharedDataModel(data, flags, 1);
  if (instance == nullptr) return nullptr;
  auto* model = new (std::nothrow) TAnmModel(mAnmData);
  if (model == nullptr) {
    instance->releaseShared();
    delete instance;
    return nullptr;
  }
  model->setModel(instance, flags);
  mModels[mCount++] = model;
  return model;
}

TAnmModel* TAnmModelKeeper::createByIndex(std::int32_t n, std::uint32_t flags) {
  TSharedModelData* data = mList != nullptr ? mList->getAt(n) : nullptr;
  if (data == nullptr) return nullptr;
  const std::uint16_t slot = mCount;
  TAnmModel* model = make(data, flags);
  if (model != nullptr) mListIndex[slot] = static_cast<std::uint16_t>(n);
  return model;
}

TAnmModel* TAnmModelKeeper::create(const char* name, std::uint32_t flags) {
  if (mList == nullptr) return nullptr;
  std::int32_t n = mList->indexOf(name);
  if (n < 0) {
    if (mList->append(name, mLoaderFlags) == nullptr) return nullptr;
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
  if (!JoinPath(path, folder, "default.bmd")) return nullptr;
  TSharedModelData* data = createSharedModelData(path, mLoaderFlags);
  if (data == nullptr) return nullptr;
  auto* anmData = new (std::nothrow) TAnmModelData;
  if (anmData == nullptr) {
    FreeSharedData(data);
    return nullptr;
  }
  anmData->load(folder, nullptr);
  mOwnData.push_back(data);
  mOwnAnmData.push_back(anmData);
  mAnmData = anmData;
  return make(data, flags);
}

TAnmModel* TAnmModelKeeper::createFromSharedData(TSharedModelData* data, std::uint32_t flags) {
  return make(data, flags);
}

TAnmModel* TAnmModelKeeper::find(const char* name) const {
  if (mList == nullptr) return mCount > 0 ? mModels[0] : nullptr;
  const std::int32_t n = mList->indexOf(name);
  if (n < 0) return nullptr;
  for (std::uint16_t i = 0; i < mCount; ++i) {
    if (mListIndex[i] == n) return mModels[i];
  }
  return nullptr;
}

// ---- A manager's shared models ----------------------------------------------------------------------

void TActorManagerBase::releaseModelData() {
  delete mModelDataList;
  delete mAnmModelData;
  mModelDataList = nullptr;
  mAnmModelData = nullptr;
}

const char* TActorManagerBase::characterFolder() const {
  const char* folder = nullptr;
  if (const auto* simple = dynamic_cast<const TSmplChara*>(mCharacter)) folder = simple->mFolder;
  if (const auto* object = dynamic_cast<const TObjChara*>(mCharacter)) folder = object->mFolder;
  return folder != nullptr ? folder : "";
}

TModelDataList* TActorManagerBase::getModelDataList() {
  if (mModelDataList == nullptr) makeModelDataList();
  return mModelDataList;
}

TAnmModelData* TActorManagerBase::getAnmModelData() {
  if (mAnmModelData == nullptr) loadAnmModelData();
  return mAnmModelData;
}

void TActorManagerBase::makeModelDataList() {
  static const TModelDataRow kDefault[] = {{"default.bmd", 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kDefault);
}

void TActorManagerBase::loadAnmModelData() {
  auto* data = new (std::nothrow) TAnmModelData;
  if (data == nullptr) return;
  data->load(characterFolder(), nullptr);
  delete mAnmModelData;
  mAnmModelData = data;
}

void TActorManagerBase::initModelDataList(const TModelDataRow* table) { createModelDataList(table, characterFolder()); }

void TActorManagerBase::createModelDataList(const TModelDataRow* table, const char* folder) {
  mModelCount = 0;
  mFlaggedModelCount = 0;
  for (const TModelDataRow* row = table; row->mName != nullptr; ++row) {
    ++mModelCount;
    if ((row->mFlags & 0x1) != 0) ++mFlaggedModelCount;
  }
  auto* list = new (std::nothrow) TModelDataList(folder);
  if (list == nullptr) return;
  for (const TModelDataRow* row = table; row->mName != nullptr; ++row) list->append(row->mName, row->mLoaderFlags);
  delete mModelDataList;
  mModelDataList = list;
}
