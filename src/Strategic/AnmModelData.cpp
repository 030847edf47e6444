// Animation resources of model folders, model parts tables, shared models and their batched draw.
#include "Strategic/AnmModelData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <utility>

#include "Enemy/Conductor.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Strategic/HostScratch.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLNameTable.h"

namespace {

// The extensions in scan order (bck, blk, bpk, btp, btk, brk).
constexpr const char* kScanExtensions[kAnmScanKinds] = {".bck", ".blk", ".bpk", ".btp", ".btk", ".brk"};
// The terminator takes one of these bytes, so the longest path a buffer holds whole is 254
// characters.
constexpr std::size_t kPathBytes = 255;

// Sized once: a stage's heap cannot take back the block a growing vector gives up.
std::vector<char> copyName(const char* begin, std::size_t length) {
  std::vector<char> name;
  // The extra byte is for the terminator; without it the push_back below would have to grow the
  // block.
  name.reserve(length + 1);
  if (name.data() == nullptr) return {};  // no room: no name
  name.assign(begin, begin + length);
  name.push_back('\0');
  return name;
}

// Folds ASCII letters only and ignores the locale; other bytes pass through unchanged.
char foldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Rolling hash modulo 65536, case-sensitive: "ab" gives 97 * 5 + 98 = 583, "AB" gives 391. Bytes
// above 0x7F count as negative. Lists store this value at load and lookup recomputes it, so both
// sides must keep using the same function.
std::int16_t anmNameHash(const char* name) {
  std::uint16_t h = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    h = static_cast<std::uint16_t>(h * 5 + static_cast<std::int32_t>(static_cast<signed char>(*p)));
  }
  return static_cast<std::int16_t>(h);
}

// Ignores ASCII case, unlike the hash and lookup. Characters compare as signed, so bytes above
// 0x7F order before the letters and even before the terminator. When one name is a prefix of the
// other, the terminator decides the difference, so neither pointer runs past its end.
std::int32_t anmNameCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto ca = static_cast<signed char>(foldUpper(*a));
    const auto cb = static_cast<signed char>(foldUpper(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// Works on hashes first and compares text only when several entries share the hash. "af" and "ba"
// both hash to 587, so with both in the list the exact, case-sensitive strcmp decides. Of
// identical names the lowest index wins, which after sortList is the one listed last. Returns -1
// for null or when nothing matches.
std::int32_t TAnmList::lookup(const char* name) const {
  if (name == nullptr) return -1;
  const std::int16_t h = anmNameHash(name);
  std::int32_t hits = 0, first = -1;
  for (std::int32_t i = 0; i < mCount; ++i) {
    if (mHashes[i] != h) continue;
    if (hits++ == 0) first = i;
  }
  if (hits == 1) return first;
  for (std::int32_t i = 0; hits > 1 && i < mCount; ++i) {
    if (mHashes[i] == h && std::strcmp(mNames[i].data(), name) == 0) return i;
  }
  return -1;
}

// Null means either an index outside the list or an entry whose file did not load, so a -1 from
// lookup can be passed straight in.
Z3DAnimation* TAnmList::animAt(std::int32_t index) const {
  return index >= 0 && index < mCount ? mAnims[index] : nullptr;
}

// ---- TAnmModelData --------------------------------------------------------------------------------

TAnmModelData::~TAnmModelData() {
  // The lists own their animations. Entries that never loaded are null, which delete accepts.
  for (TAnmList* list : {mBck, mBpk, mBtp, mBtk, mBrk, mBlk}) {
    if (list == nullptr) continue;
    for (Z3DAnimation* anim : list->mAnims) delete anim;
    delete list;
  }
  delete mPartsTable;
}

// The kind numbers follow the scan order of kScanExtensions, not the order in which load fills the
// lists: blk is 1 here but is loaded last.
TAnmList* TAnmModelData::listOfKind(std::int32_t kind) const {
  switch (kind) {
    case 0: return mBck;
    case 1: return mBlk;
    case 2: return mBpk;
    case 3: return mBtp;
    case 4: return mBtk;
    case 5: return mBrk;
    default: return nullptr;
  }
}

namespace {

// By folded name; of two equal names the later one first, as an insertion sort that moves each
// name in front of its equals leaves them, but in n log n for a folder of any size.
void sortList(TAnmList& list) {
  // The order is scratch and the lists are permuted in place: a stage's solid heap, current while
  // a stage loads, cannot take back the blocks of replaced vectors.
  HostVector<std::int32_t> order(static_cast<std::size_t>(list.mCount));
  std::iota(order.begin(), order.end(), 0);
  // The index breaks ties, so no two entries compare equal and std::sort, which is not stable,
  // still gives one fixed order. Names "b", "A", "a" yield the order 2, 1, 0, that is "a", "A",
  // "b".
  std::sort(order.begin(), order.end(), [&list](std::int32_t a, std::int32_t b) {
    const std::int32_t c = anmNameCompare(list.mNames[a].data(), list.mNames[b].data());
    return c != 0 ? c < 0 : a > b;
  });
  // Place i takes the entry at order[i]: each cycle of the permutation is followed once, the
  // entry a place needs arriving there by swaps; a followed place is marked -1.
  for (std::size_t i = 0; i < order.size(); ++i) {
    // With order 2, 1, 0, place 0 swaps with place 2, and the cycle closes there because order[2]
    // names place 0 again. Place 1 already holds its own entry, and place 2 is found marked and
    // skipped.
    std::size_t at = i;
    while (order[at] >= 0) {
      const auto from = static_cast<std::size_t>(order[at]);
      order[at] = -1;
      if (from == i) break;
      // Names, hashes and animations are parallel vectors, so each swap has to move all three or
      // an index would mix two entries.
      std::swap(list.mNames[at], list.mNames[from]);
      std::swap(list.mHashes[at], list.mHashes[from]);
      std::swap(list.mAnims[at], list.mAnims[from]);
      at = from;
    }
  }
}
}  // namespace

// Runs in four steps: count the names per extension, reserve lists of that size, fill in names and
// hashes, then load each list's files and sort it. A null folder or a path too long for the
// buffers ends it before any list is made.
void TAnmModelData::load(const char* folder, const char* const* extraNames) {
  if (folder == nullptr) return;
  char path[kPathBytes];
  const int pathLength = folder[0] == '/' ? std::snprintf(path, sizeof path, "%s", folder)
                                          : std::snprintf(path, sizeof path, "%s%s", "/", folder);
  if (pathLength < 0 || pathLength > 254) return;
  char prefix[kPathBytes];
  // The added slash costs one more character than the check above allows for: a path of 253
  // characters still fits, one of 254 stops here.
  if (std::snprintf(prefix, sizeof prefix, "%s/", path) >= static_cast<int>(sizeof prefix)) return;

  // The folder's file names, then the extra names, in that order; both passes walk them afresh
  // rather than keep a list, whose blocks a stage's heap could not take back.
  auto forEachName = [&](auto&& visit) {
    // A folder that cannot be opened contributes no names, but the extra names are still visited.
    if (const std::unique_ptr<ZCOFileFinder> finder = openHostDirectory(path)) {
      for (bool more = finder->mAvailable; more; more = finder->findNextFile()) {
        if (finder->mName == nullptr || finder->mIsDirectory) continue;
        visit(static_cast<const char*>(finder->mName));
      }
    }
    // The extra names are an array ended by a null pointer; the array pointer itself may be null
    // too.
    for (const char* const* extra = extraNames; extra != nullptr && *extra != nullptr; ++extra) visit(*extra);
  };

  forEachName([&](const char* name) {
    for (std::int32_t k = 0; k < kAnmScanKinds; ++k) {
      // The extension may stand anywhere in the name. The filling pass repeats this same test,
      // which is what keeps the entries within the reserved room; change both together.
      if (std::strstr(name, kScanExtensions[k]) != nullptr) ++mScanCounts[k];
    }
  });
  TAnmList* lists[kAnmScanKinds] = {};
  for (std::int32_t k = 0; k < kAnmScanKinds; ++k) {
    if (mScanCounts[k] != 0) {
      // The heaps answer an allocation they cannot make with null, also inside a vector's
      // reserve: a kind whose list cannot be had keeps no list (its animations are not found).
      TAnmList* list = new (std::nothrow) TAnmList();
      if (list != nullptr) {
        list->mHashes.reserve(static_cast<std::size_t>(mScanCounts[k]));
        list->mNames.reserve(static_cast<std::size_t>(mScanCounts[k]));
        list->mAnims.reserve(static_cast<std::size_t>(mScanCounts[k]));
        if (list->mHashes.data() != nullptr && list->mNames.data() != nullptr && list->mAnims.data() != nullptr) {
          lists[k] = list;
        }
      }
    }
    // The counts only size the reserves above; entries are counted afresh in each list's mCount.
    mScanCounts[k] = 0;
  }
  mBck = lists[kAnmScanBck];
  mBlk = lists[kAnmScanBlk];
  mBpk = lists[kAnmScanBpk];
  mBtp = lists[kAnmScanBtp];
  mBtk = lists[kAnmScanBtk];
  mBrk = lists[kAnmScanBrk];

  forEachName([&](const char* name) {
    for (std::int32_t k = 0; k < kAnmScanKinds; ++k) {
      if (std::strstr(name, kScanExtensions[k]) == nullptr || lists[k] == nullptr) continue;
      // The match above guarantees a dot, so this is never null. "walk.bck" has its last dot at
      // offset 4, which leaves the base name "walk".
      const char* dot = std::strrchr(name, '.');
      std::vector<char> base = copyName(name, static_cast<std::size_t>(dot - name));
      // An empty vector means the copy found no room. Skipping the name before any push keeps the
      // three vectors and mCount in step.
      if (base.empty()) continue;
      // The hash is taken before the next line moves the name away.
      lists[k]->mHashes.push_back(anmNameHash(base.data()));
      lists[k]->mNames.push_back(std::move(base));
      // Holds the entry's place until its file is loaded below; it stays null if that fails.
      lists[k]->mAnims.push_back(nullptr);
      ++lists[k]->mCount;
    }
  });

  // Loading in list order bck, bpk, btp, btk, brk, blk.
  const std::pair<TAnmList*, const char*> order[] = {{mBck, ".bck"}, {mBpk, ".bpk"}, {mBtp, ".btp"},
                                                     {mBtk, ".btk"}, {mBrk, ".brk"}, {mBlk, ".blk"}};
  for (const auto& [list, extension] : order) {
    if (list == nullptr) continue;
    for (std::int32_t i = 0; i < list->mCount; ++i) {
      const char* name = list->mNames[i].data();
      char file[kPathBytes];
      // A name with a leading slash is already a full path and skips the folder prefix. With the
      // prefix "/obj/", "walk" becomes "/obj/walk.bck", while "/etc/walk" becomes "/etc/walk.bck".
      const int n = name[0] == '/' ? std::snprintf(file, sizeof file, "%s%s", name, extension)
                                   : std::snprintf(file, sizeof file, "%s%s%s", prefix, name, extension);
      // A path cut by the buffer would name another file: that entry stays empty.
      if (n < 0 || n >= static_cast<int>(sizeof file)) continue;
      void* image = ZCOFileLoader::getResourceByPath(file);
      // The entry stays in the list without an animation: lookup still finds its index, but animAt
      // answers null for it.
      if (image == nullptr) continue;
      const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
      if (size == 0xFFFFFFFF) continue;
      list->mAnims[i] = Z3DAnimLoader::load(image, size, file);
    }
    // Sorting comes after loading and changes the positions, so an index means a place in the
    // sorted list, not in the folder's order.
    sortList(*list);
  }
}


// The name must not be null. Extras keep the order in which they were added, and that position is
// what indexOfExtraName returns.
void TAnmModelData::addExtraBck(const char* name, std::int16_t joint) {
  mExtras.push_back({joint, copyName(name, std::strlen(name))});
  ++mExtraCount;
  ++mExtraNodeCount;
}

// Exact, case-sensitive search; the first of two equal names wins, and null or unknown names give
// -1.
std::int32_t TAnmModelData::indexOfExtraName(const char* name) const {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < mExtras.size(); ++i) {
    if (std::strcmp(mExtras[i].mName.data(), name) == 0) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// ---- TModelPartsTable -------------------------------------------------------------------------------

TColorChanRecord decodeColorChan(std::uint16_t c) {
  // Indexed by bits 9 and 10 of the control word. With bit 9 clear the result is 2 whatever bit 10
  // holds; with bit 9 set, bit 10 chooses between 0 and 1.
  static constexpr std::uint8_t kAttenuation[4] = {2, 0, 2, 1};
  TColorChanRecord r = {};
  r.mLighting = static_cast<std::uint8_t>((c >> 1) & 1);
  r.mMaterialSource = static_cast<std::uint8_t>(c & 1);
  // The eight light bits lie in two groups: bits 2-5 become the low half, bits 11-14 the high
  // half. A control word of 0x0804 has bits 2 and 11 set and gives the mask 0x11.
  r.mLightMask = static_cast<std::uint8_t>(((c >> 7) & 0xF0) | ((c >> 2) & 0x0F));
  r.mDiffuse = static_cast<std::uint8_t>((c >> 7) & 3);
  r.mAttenuation = kAttenuation[(c >> 9) & 3];
  r.mAmbientSource = static_cast<std::uint8_t>((c >> 6) & 1);
  return r;
}

namespace {

// The operation byte: comparison operations (bias 3) carry their mode in bits 1-2 and 4 of the
// upper byte.
std::uint8_t tevOperation(std::uint8_t s) {
  // Comparisons get the codes 8 to 15: bits 4-5 of the byte move to bits 1-2 of the result and bit
  // 2 to bit 0. For 0x37 that is 8 + 6 + 1 = 15.
  if ((s & 3) == 3) return static_cast<std::uint8_t>(8 + ((s >> 3) & 6) + ((s >> 2) & 1));
  // Outside comparisons only bit 2 matters, giving 0 or 1.
  return static_cast<std::uint8_t>((s >> 2) & 1);
}

}  // namespace

// Unpacks the colour half from bytes 1-3 and the alpha half from bytes 5-7; bytes 0 and 4 are not
// read. Each half is written as its four inputs, then operation, bias, scale, clamp and output
// register, the order in which the GX TEV setters take them.
TTevStageRecord decodeTevStage(const std::uint8_t s[8]) {
  TTevStageRecord r = {};
  std::uint8_t* b = r.mBytes;
  b[0] = s[2] >> 4;
  b[1] = s[2] & 15;
  b[2] = s[3] >> 4;
  b[3] = s[3] & 15;
  b[4] = tevOperation(s[1]);
  b[5] = s[1] & 3;
  b[6] = (s[1] >> 4) & 3;
  b[7] = (s[1] >> 3) & 1;
  b[8] = s[1] >> 6;
  b[9] = s[6] >> 5;
  b[10] = (s[6] >> 2) & 7;
  // This three-bit field straddles two bytes: its upper two bits end byte 6, its lowest starts
  // byte 7. For 0x06 and 0x80 it is (12 | 1) & 7 = 5; the mask drops the bits that belong to the
  // field before it.
  b[11] = static_cast<std::uint8_t>(((s[6] << 1) | (s[7] >> 7)) & 7);
  b[12] = (s[7] >> 4) & 7;
  b[13] = tevOperation(s[5]);
  b[14] = s[5] & 3;
  b[15] = (s[5] >> 4) & 3;
  b[16] = (s[5] >> 3) & 1;
  b[17] = s[5] >> 6;
  return r;
}

namespace {

const char* nameOf(const ZTLNameTable* table, std::uint32_t index) {
  return table != nullptr ? table->nameAt(index) : nullptr;
}

}  // namespace

// Builds a view of the model: entries point at the model's own joints, materials and shapes and do
// not own them, so the model must outlive the table. Link pointers lead into the three arrays,
// which therefore must not be resized once link has run.
TModelPartsTable::TModelPartsTable(Z3DModelResource* model) : mModel(model) {
  mJointCount = model->mJointCount;
  mMaterialCount = model->mMaterialCount;
  mShapeCount = model->mShapeCount;
  mTextureCount = model->mTextures != nullptr ? model->mTextures->mCount : 0;
  // All three arrays or none, because entries refer to one another across them. On a refusal the
  // counts drop to 0 with the arrays, so code that loops to a count or checks an index against one
  // touches nothing.
  if (!mJoints.assign(mJointCount, JointEntry{}) || !mMaterials.assign(mMaterialCount, MaterialEntry{}) ||
      !mShapes.assign(mShapeCount, ShapeEntry{})) {
    mJoints.assign(0, JointEntry{});
    mMaterials.assign(0, MaterialEntry{});
    mShapes.assign(0, ShapeEntry{});
    mJointCount = mMaterialCount = mShapeCount = 0;
    return;
  }
  for (std::uint32_t j = 0; j < mJointCount; ++j) {
    JointEntry& e = mJoints[j];
    Z3DJoint* joint = model->mJoints[j];
    e.mNode = joint;
    e.mName = nameOf(model->mJointNames, j);
    if (joint == nullptr) continue;
    static_assert(sizeof(joint->mRadius) + sizeof(joint->mBoxMin) + sizeof(joint->mBoxMax) == sizeof e.mBounds);
    // The bounds are seven floats: radius at 0, box minimum at 1-3, box maximum at 4-6. The byte
    // counts 4 + 12 + 12 are what the assertion above checks.
    std::memcpy(&e.mBounds[0], &joint->mRadius, 4);
    std::memcpy(&e.mBounds[1], &joint->mBoxMin, 12);
    std::memcpy(&e.mBounds[4], &joint->mBoxMax, 12);
  }
  for (std::uint32_t s = 0; s < mShapeCount; ++s) {
    mShapes[s].mShape = model->mShapes[s];
    // A snapshot taken at construction; hiding the shape later does not change it.
    mShapes[s].mVisible = model->mShapes[s] != nullptr && !model->mShapes[s]->hidden() ? 1 : 0;
  }
  for (std::uint32_t m = 0; m < mMaterialCount; ++m) {
    MaterialEntry& e = mMaterials[m];
    Z3DMaterial* material = model->mMaterials[m];
    e.mMaterial = material;
    e.mName = nameOf(model->mMaterialNames, m);
    if (material == nullptr) continue;
    if (const Z3DChannelBlock* channels = material->mChannelBlock) {
      if (const GXColor* c = channels->getMatColor(0)) {
        // Packs red into the top byte and alpha into the lowest: 0x12, 0x34, 0x56, 0x78 become
        // 0x12345678. The widening to unsigned keeps a red of 128 or more from shifting into the
        // sign bit of an int.
        e.mMatColor0 = (std::uint32_t{c->r} << 24) | (std::uint32_t{c->g} << 16) | (std::uint32_t{c->b} << 8) | c->a;
      }
      for (std::uint32_t i = 0; i < 4; ++i) {
        if (const std::uint16_t* control = channels->getColorChan(i)) e.mChannels[i] = decodeColorChan(*control);
      }
    }
    if (const Z3DTevBlock* tev = material->mTevBlock) {
      if (const GXColorS10* c = tev->getTevColor(0)) {
        // Only the low eight bits of each signed component survive: 256 becomes 0 and -1 becomes
        // 255.
        e.mTevColor0[0] = static_cast<std::uint8_t>(c->r);
        e.mTevColor0[1] = static_cast<std::uint8_t>(c->g);
        e.mTevColor0[2] = static_cast<std::uint8_t>(c->b);
      }
      // Ends at the block's stage count, at the room in mStages or at the first null stage,
      // whichever comes first, so mStageCount counts stages without gaps.
      for (std::uint32_t i = 0; i < tev->getTevStageNum() && i < std::size(e.mStages); ++i) {
        const Z3DTevStage* stage = tev->getTevStage(i);
        if (stage == nullptr) break;
        e.mStages[e.mStageCount++] = decodeTevStage(stage->mBytes);
      }
    }
  }
  mRoot = link(model->mRoot, 0);
}

// Turns one sibling list of the node tree into linked entries and returns the first, or null when
// none qualifies. The depth starts at 0 for the root, and anything below kZ3DMaxJointDepth is cut
// off.
TModelPartsTable::JointEntry* TModelPartsTable::link(Z3DNode* node, std::uint32_t depth) {
  if (node == nullptr || depth > kZ3DMaxJointDepth) return nullptr;
  JointEntry* first = nullptr;
  JointEntry* previous = nullptr;
  // Siblings in a loop (a wide tree must not nest), children by recursion (the loader bounds the
  // depth).
  for (; node != nullptr; node = node->mNext) {
    auto* joint = dynamic_cast<Z3DJoint*>(node);
    // A node that is no joint, or whose index is out of range, is left out together with its
    // children; its later siblings are still linked.
    if (joint == nullptr || joint->mIndex >= mJointCount) continue;
    JointEntry* entry = &mJoints[joint->mIndex];
    for (Z3DMaterial* m = joint->mMaterials; m != nullptr; m = m->mNext) {
      if (m->mIndex >= mMaterialCount) continue;
      MaterialEntry* me = &mMaterials[m->mIndex];
      // Each material of the joint overwrites the one before, so the joint's entry ends up with
      // the last in the chain. All of them still receive their shape link.
      entry->mMaterial = me;
      me->mShape = m->mShape != nullptr && m->mShape->mIndex < mShapeCount ? &mShapes[m->mShape->mIndex] : nullptr;
    }
    entry->mChild = link(node->mChild, depth + 1);
    if (previous != nullptr) previous->mSibling = entry;
    if (first == nullptr) first = entry;
    previous = entry;
  }
  return first;
}

// ---- Shared models --------------------------------------------------------------------------------

HostVector<TSharedModelData*>& TSharedModelData::registry() {
  // Created on the first call, so a model constructed during static initialisation already finds
  // the list ready.
  static HostVector<TSharedModelData*> list;
  return list;
}

TSharedModelData::TSharedModelData(Z3DModelResource* model) : mModel(model) {
  registry().push_back(this);
  if (gConductor != nullptr) gConductor->registerSharedModelData(this);
}

// Leaves both places the constructor entered. Instances still pointing here read this object in
// releaseShared, so they have to be released first.
TSharedModelData::~TSharedModelData() {
  if (gConductor != nullptr) gConductor->forget(this);
  auto& list = registry();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == this) {
      list.erase(it);
      break;
    }
  }
}

// Draws each group's queue and then dissolves it. The groups themselves stay, so the next submit
// with the same pair of buffers finds its group again.
void TSharedModelData::drawShared() {
  if ((mSuspended & 1) != 0 || mModel == nullptr) return;
  for (Group& group : mGroups) {
    drawNode(group, mModel->mRoot, 0);
    for (TSharedDataModel* m = group.mQueue; m != nullptr;) {
      // Read before the link is cleared two lines down, or the walk would end after one instance.
      TSharedDataModel* next = m->mNextQueued;
      m->mShareFlags &= static_cast<std::uint8_t>(~TSharedDataModel::kQueued);
      m->mNextQueued = nullptr;
      m = next;
    }
    group.mQueue = nullptr;
  }
}

void TSharedModelData::drawNode(Group& group, Z3DNode* node, std::uint32_t depth) {
  if (depth > kZ3DMaxJointDepth) return;
  for (; node != nullptr; node = node->mNext) {
    if (auto* joint = dynamic_cast<Z3DJoint*>(node)) {
      for (Z3DMaterial* m = joint->mMaterials; m != nullptr; m = m->mNext) {
        if (m->mShape != nullptr && !m->mShape->hidden()) drawBatch(group, m);
      }
    }
    drawNode(group, node->mChild, depth + 1);
  }
}

// Emits one material packet for the whole queue, with one shape packet per queued instance chained
// behind it. For a queue A, B, C, A's material packet leads to the shape packets of A, B and C in
// that order.
void TSharedModelData::drawBatch(Group& group, Z3DMaterial* material) {
  const std::uint32_t mi = material->mIndex;
  const std::uint32_t si = material->mShape->mIndex;
  if (mi >= mModel->mMaterialCount || si >= mModel->mShapeCount) return;
  TSharedDataModel* first = group.mQueue;
  while (first != nullptr && (first->mShareFlags & TSharedDataModel::kQueued) == 0) first = first->mNextQueued;
  if (first == nullptr || first->mMaterialPackets == nullptr || first->mShapePackets == nullptr) return;
  gZ3DSys.mCurrentModel = first;
  gZ3DSys.mTextureSet = mModel->mTextures;
  Z3DMaterialPacket& packet = first->mMaterialPackets[mi];
  Z3DShapePacket& shape = first->mShapePackets[si];
  // Links from an earlier batch are cut here and on each packet appended below, so the chain ends
  // at the last instance of this batch.
  packet.mNext = nullptr;
  shape.mNext = nullptr;
  packet.mFirstShape = &shape;
  Z3DPacket* last = &shape;
  for (TSharedDataModel* m = first->mNextQueued; m != nullptr; m = m->mNextQueued) {
    if ((m->mShareFlags & TSharedDataModel::kQueued) == 0 || m->mShapePackets == nullptr) continue;
    Z3DShapePacket& other = m->mShapePackets[si];
    other.mNext = nullptr;
    last->mNext = &other;
    last = &other;
  }
  // Key 0 is the buffer submit took as opaque, key 1 the translucent one; a draw mode whose low
  // two bits are both 0 goes to the translucent one.
  Z3DPacketBuffer* buffer = (material->mDrawMode & 3) != 0 ? group.mKey[0] : group.mKey[1];
  // Pushed as it is: the buffer's sorting insert would cut the chain behind the first shape.
  if (buffer != nullptr) buffer->pushPacket(&packet, 0);
}

TSharedDataModel::TSharedDataModel(TSharedModelData* shared, std::uint32_t flags, std::uint32_t viewBuffers)
    : mShared(shared) {
  if ((flags & 1) != 0) mShareFlags |= kSingleBuffer;
  if ((flags & 2) != 0) mShareFlags |= kSharedLists;
  if ((flags & 4) != 0) mShareFlags |= kBatched;
  if (shared == nullptr || shared->mModel == nullptr) return;
  Z3DModelResource* model = shared->mModel;
  TSharedDataModel* owner = shared->mOwner;
  // An owner never holds a set-up that ran out (it takes no ownership below), so its lists are whole.
  const bool borrow = (flags & 2) != 0 && owner != nullptr && owner->mMaterialPackets != nullptr;
  // Borrowing takes precedence: with both flags set, single buffers are made only while there is
  // no owner to borrow from.
  const bool single = !borrow && (flags & 1) != 0;
  // Borrowed and single-buffered lists are made here, not made by the set-up and then replaced.
  mOk = setup(model, 0, viewBuffers, !borrow && !single);
  if (mMaterialPackets == nullptr) return;
  for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
    Z3DMaterialPacket& packet = mMaterialPackets[i];
    Z3DMaterial* m = model->mMaterials[i];
    if (m == nullptr) continue;
    if (borrow) {
      // The owner's record itself, so that its buffer swaps are seen here too.
      packet.mDisplayListBuffer = owner->mMaterialPackets[i].mDisplayListBuffer;
    } else if (single) {
      auto* own = new (std::nothrow) Z3DDisplayListBuffer();
      // Rounds up to a multiple of 32, as GX requires of display lists: 100 becomes 128, and 128
      // stays 128.
      const std::uint32_t capacity = (m->displayListSize() + 31) & ~31u;
      if (own != nullptr) {
        // Front and back share one block. releaseShared recognises single buffering by that
        // equality and frees the block once, with the same alignment it was allocated with.
        own->mFront = own->mBack = new (std::align_val_t{32}, std::nothrow) std::uint8_t[capacity];
        own->mCapacity = own->mFront != nullptr ? capacity : 0;
      }
      packet.mDisplayListBuffer = own;
      mOk = mOk && own != nullptr && own->mFront != nullptr;
    }
  }
  // Being on the borrower list is what lets releaseShared find an heir for the lists when the
  // owner goes first.
  if (borrow) shared->addBorrower(this);
  // One whose set-up ran out would lend lists it lacks: the next one made owns instead.
  if (!borrow && mOk && shared->mOwner == nullptr) shared->mOwner = this;
}

// Batched instances are only queued here and reach the buffers in drawShared; this needs both the
// shared-lists and the batched flag and a shared model that is not suspended. Otherwise the
// instance submits itself directly.
void TSharedDataModel::submit() {
  if ((mShareFlags & (kSharedLists | kBatched)) == (kSharedLists | kBatched) && mShared != nullptr &&
      (mShared->mSuspended & 1) == 0) {
    mShareFlags |= kQueued;
    mNextQueued = nullptr;
    Z3DPacketBuffer* key0 = gZ3DSys.mOpaqueBuffer;
    Z3DPacketBuffer* key1 = gZ3DSys.mTranslucentBuffer;
    for (TSharedModelData::Group& g : mShared->mGroups) {
      if (g.mKey[0] == key0 && g.mKey[1] == key1) {
        // New instances go to the front, so submitting A and then B leaves the queue as B, A.
        mNextQueued = g.mQueue;
        g.mQueue = this;
        return;
      }
    }
    // First instance for this pair of buffers: it starts a new group as the sole member, with the
    // null link set above.
    mShared->mGroups.push_back({{key0, key1}, this});
    ++mShared->mGroupCount;
    return;
  }
  mShareFlags &= static_cast<std::uint8_t>(~kQueued);
  Z3DModelInstance::submit();
}

// Exchanges the two matrix arrays of the current view, then fills the one now at index 1, so the
// matrices written last time stay intact at index 0.
void TSharedDataModel::swapViewBuffers() {
  if (mViewMatrices[0] == nullptr || mViewMatrices[1] == nullptr || mCurrentView >= mViewBufferCount) return;
  std::swap(mViewMatrices[0][mCurrentView], mViewMatrices[1][mCurrentView]);
  Mtx* out = mViewMatrices[1][mCurrentView];
  const Z3DDrawMatrixTable& draws = mModel->mDrawMatrices;
  for (std::uint32_t d = 0; out != nullptr && d < draws.mCount; ++d) {
    const bool envelope = draws.mKinds[d] != 0;
    const Mtx* source = envelope ? mEnvelopeMatrices : mJointMatrices;
    // The limit must match the chosen source, since joints and envelopes are numbered separately.
    // A draw matrix whose source is absent or out of range keeps what the array held.
    const std::uint32_t limit = envelope ? mModel->mEnvelopeCount : mModel->mJointCount;
    if (source == nullptr || draws.mIndices[d] >= limit) continue;
    MTXMultiplyMatrix(gZ3DSys.mViewMatrix, source[draws.mIndices[d]], out[d]);
  }
}

// Appends at the end, so the first borrower is the longest-standing one, and that is the one
// releaseShared makes heir.
void TSharedModelData::addBorrower(TSharedDataModel* model) {
  model->mNextBorrower = nullptr;
  if (mLastBorrower != nullptr) {
    mLastBorrower->mNextBorrower = model;
  } else {
    mFirstBorrower = model;
  }
  mLastBorrower = model;
}

// Does nothing for an instance that is not on the list, so releaseShared may call it for owners
// and borrowers alike.
void TSharedModelData::removeBorrower(TSharedDataModel* model) {
  TSharedDataModel* before = nullptr;
  for (TSharedDataModel* at = mFirstBorrower; at != nullptr; before = at, at = at->mNextBorrower) {
    if (at != model) continue;
    (before != nullptr ? before->mNextBorrower : mFirstBorrower) = at->mNextBorrower;
    // Removing the last borrower moves the tail back; for a sole borrower it becomes null, which
    // addBorrower reads as an empty list.
    if (mLastBorrower == at) mLastBorrower = before;
    at->mNextBorrower = nullptr;
    return;
  }
}

// The order matters: hand the lists to an heir, leave the borrower list and the queue, detach or
// free the buffers, give up ownership, and only then run the base release.
void TSharedDataModel::releaseShared() {
  if (mShared != nullptr) {
    if (mShared->mOwner == this && mShared->mFirstBorrower != nullptr) {
      // Others still replay the lists this one recorded: the first of them keeps them.
      TSharedDataModel* heir = mShared->mFirstBorrower;
      mShared->removeBorrower(heir);
      mShared->mOwner = heir;
      for (std::uint32_t i = 0; mMaterialPackets != nullptr && mModel != nullptr && i < mModel->mMaterialCount; ++i) {
        // With owner A and borrowers B and C, B becomes owner and A drops its pointers to the
        // records B also holds. The loop further down then skips them, and C's pointers stay
        // valid.
        if (mMaterialPackets[i].mDisplayListBuffer == heir->mMaterialPackets[i].mDisplayListBuffer) {
          mMaterialPackets[i].mDisplayListBuffer = nullptr;
        }
      }
    }
    mShared->removeBorrower(this);
    // Out of this frame's batch, which would otherwise draw it after it is gone.
    if ((mShareFlags & kQueued) != 0) {
      for (TSharedModelData::Group& g : mShared->mGroups) {
        // Walking the address of each link treats the head of the queue like any later place.
        for (TSharedDataModel** p = &g.mQueue; *p != nullptr; p = &(*p)->mNextQueued) {
          if (*p == this) {
            *p = mNextQueued;
            break;
          }
        }
      }
      mShareFlags &= static_cast<std::uint8_t>(~kQueued);
      mNextQueued = nullptr;
    }
  }
  if (mMaterialPackets != nullptr && mModel != nullptr) {
    // Evaluated after the hand-over, so a former owner with an heir already counts as a borrower
    // here.
    const bool borrowed = mShared == nullptr || mShared->mOwner != this;
    for (std::uint32_t i = 0; i < mModel->mMaterialCount; ++i) {
      Z3DDisplayListBuffer* b = mMaterialPackets[i].mDisplayListBuffer;
      if (b == nullptr) continue;
      if (borrowed && (mShareFlags & kSharedLists) != 0 && mShared != nullptr && mShared->mOwner != nullptr &&
          mShared->mOwner->mMaterialPackets != nullptr && mShared->mOwner->mMaterialPackets[i].mDisplayListBuffer == b) {
        // The record belongs to the owner; dropping the pointer keeps the base release away from
        // it.
        mMaterialPackets[i].mDisplayListBuffer = nullptr;
      } else if (b->mFront == b->mBack) {
        ::operator delete[](b->mFront, std::align_val_t{32});
        // Cleared so that neither pointer still names the freed block when the base release runs.
        b->mFront = b->mBack = nullptr;
      }
    }
  }
  // Waits until the loop is done, because the loop compares against the owner. With the place
  // empty, the next complete instance that does not borrow takes it.
  if (mShared != nullptr && mShared->mOwner == this) mShared->mOwner = nullptr;
  release();
}

// ---- TMatAnmSet -----------------------------------------------------------------------------------

TMatAnmSet::TMatAnmSet(std::int32_t count, Z3DModelResource* model)
    : mCount(count > 0 ? count : 0), mAnims(static_cast<std::size_t>(mCount), nullptr), mModel(model),
      mFrames(static_cast<std::size_t>(mCount)) {
  for (Z3DFramePlayer& f : mFrames) f.reset(0);
}

// Fresh animators are installed before the animation is attached, as they replace the ones the
// materials held. A material whose animator could not be allocated keeps its old one.
void attachTexSRTAnimToModel(Z3DModelResource* model, Z3DAnimTexSRT* anim, bool freshAnimators) {
  if (model == nullptr || anim == nullptr) return;
  anim->bindMaterials(*model);
  if (freshAnimators) {
    for (std::uint32_t m = 0; m < model->mMaterialCount; ++m) {
      Z3DMaterial* material = model->mMaterials[m];
      if (material == nullptr) continue;
      auto* animator = new (std::nothrow) Z3DMaterialAnimator();
      if (animator == nullptr) continue;
      animator->init();
      material->markChanged();
      material->mAnimator = animator;
    }
  }
  model->attachTexSRTAnim(anim);
}

void TMatAnmSet::setAnm(std::int32_t n, Z3DAnimTexSRT* anim) {
  if (n < 0 || n >= mCount || anim == nullptr || mModel == nullptr) return;
  mAnims[n] = anim;
  // Only entry 0 installs fresh animators; the others attach to those already there. Set entry 0
  // first, since setting it later replaces the animators the other entries were attached to.
  attachTexSRTAnimToModel(mModel, anim, n == 0);
  mFrames[n].mEnd = anim->mFrameCount;
  // One animation frame lasts two sixtieths of a second: at 2 sixtieths per game frame the rate is
  // 1, at 1 it is 0.5.
  mFrames[n].mRate = getSixtiethsPerFrame() * 0.5f;
}

void TMatAnmSet::update() {
  for (std::int32_t n = 0; n < mCount; ++n) {
    // An entry never set has nothing to advance.
    if (mAnims[n] == nullptr) continue;
    mFrames[n].advance();
    // The animation reads its own frame field, so the advanced value has to be copied over after
    // each step.
    mAnims[n]->mFrame = mFrames[n].mFrame;
  }
}
