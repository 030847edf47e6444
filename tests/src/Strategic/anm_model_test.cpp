// Animated and shared models over a synthetic archive: animation lists of a model folder (order,
// hashes, lookups), the parts table's decoding, batched drawing of shared models, material markers
// and display-list locking, frame rates of the game's 30 and 25 Hz logic, the light type, and the
// model keeper over a manager's model list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Map/MapCollision.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zutil/ZTLNameTable.h"
#include "port/build_info.h"
#include "port/region.h"
#include "tests/src/Strategic/loaded_model.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;

// Texture matrices are computed through the engine's sine table.
const bool kSineTable = ZMathInitSinCosTable(12);


// Builds a joint animation of one default track set, so its files differ just in length. A test
// can then tell which file was read by its frame count, as with the 12 frames of "jump.bck"
// against the 10 of "walk.bck".
Bytes joints(std::int16_t frames) { return fx::anim_joints({fx::JointTracks{}}, frames); }

// Makes one entry per named material and holds its four channels at a constant 128. The tests look
// at which materials the file names and at its length, not at the resulting colour.
Bytes colors(const std::vector<std::string>& materials, std::int16_t frames) {
  std::vector<fx::ColorEntry> entries;
  for (const auto& m : materials) {
    fx::ColorEntry e;
    e.material = m;
    for (auto& t : e.rgba) t = fx::KeyTrack::constant(128);
    entries.push_back(e);
  }
  return fx::anim_colors(entries, frames);
}

std::vector<std::string> namesOf(const TAnmList* list) {
  // A null list gives an empty vector, so a comparison with the expected names fails as a normal
  // check and no null pointer is read.
  std::vector<std::string> out;
  for (std::int32_t i = 0; list != nullptr && i < list->mCount; ++i) out.emplace_back(list->mNames[i].data());
  return out;
}

// ---- Animation lists ----------------------------------------------------------------------------

TEST(AnmResources, FolderFilesAreListedPerKindInNameOrder) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t chara = b.addDirectory(0, "chara");
  const size_t extra = b.addDirectory(0, "extra");
  b.addFile(chara, "walk.bck", joints(10));
  b.addFile(chara, "Wait.bck", joints(10));
  b.addFile(chara, "_x.bck", joints(10));
  b.addFile(chara, "Dup.bck", joints(4));
  // This name carries two extensions and is expected in two lists as "swim.bck": in the texture
  // list with its animation, and in the joint list with a null one.
  b.addFile(chara, "swim.bck.btk", fx::anim_tex_srt({}, {}, 6));
  b.addFile(chara, "face.bpk", colors({"mat0"}, 8));
  // An extension of no animation kind: the name must turn up in none of the lists checked below.
  b.addFile(chara, "notes.txt", Bytes(32, 'n'));
  b.addFile(extra, "jump.bck", joints(12));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());

  TAnmModelData data;
  // The null pointer ends the array. The three names cover an extra that equals a folder file but
  // for case, one with no file behind it, and one given by its full path from another folder.
  const char* extras[] = {"dUP.bck", "ghost.bck", "/scene/extra/jump.bck", nullptr};
  // The folder is passed without a leading slash here, while the other tests pass "/scene/...":
  // both forms have to find the directory.
  data.load("scene/chara", extras);

  // Folded to upper case: "/" before the letters, "_" after them; of the two equal names the
  // later one (the extra "dUP") comes first.
  const std::vector<std::string> bck = {"/scene/extra/jump", "dUP", "Dup", "ghost", "swim.bck", "Wait", "walk", "_x"};
  EXPECT_EQ(namesOf(data.mBck), bck);
  ASSERT_NE(data.mBck, nullptr);
  // (The archive resolves lower-case names only, as on the disc.)
  for (std::size_t i : {0u, 6u, 7u}) EXPECT_NE(data.mBck->mAnims[i], nullptr) << bck[i];
  // "ghost" resolves to nothing and "swim.bck" would be "swim.bck.bck": both keep their places.
  for (std::size_t i : {3u, 4u}) EXPECT_EQ(data.mBck->mAnims[i], nullptr) << bck[i];
  // The full path is read from its own folder (12 frames).
  EXPECT_EQ(data.mBck->mAnims[0]->mFrameCount, 12);
  EXPECT_EQ(namesOf(data.mBtk), std::vector<std::string>{"swim.bck"});
  ASSERT_NE(data.mBtk->mAnims[0], nullptr);
  // Kind 4 is the value the texture SRT test near the end checks before it casts an animation to
  // Z3DAnimTexSRT.
  EXPECT_EQ(data.mBtk->mAnims[0]->mKind, 4u);
  EXPECT_EQ(namesOf(data.mBpk), std::vector<std::string>{"face"});
  // A kind without a file in the folder or among the extras gets no list at all, so code that
  // reads these members has to expect null and not a list with a count of 0.
  EXPECT_EQ(data.mBtp, nullptr);
  EXPECT_EQ(data.mBrk, nullptr);
  EXPECT_EQ(data.mBlk, nullptr);
  for (std::int32_t k : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(data.mScanCounts[k], 0) << "counters are reset";
  // Selecting an entry whose file did not load, or one past the list, leaves the slot idle.
  TAnmModel wrapper(&data);
  // The list holds 8 names, so 7 is the last valid index and 8 the first one past it. The order
  // matters: index 0 plays before 8 is asked for, so the -1 after it shows that a bad index stops
  // the slot and does not leave the old animation running.
  for (const auto& [index, expected] : {std::pair{3, -1}, {0, 0}, {8, -1}, {7, 7}}) {
    wrapper.setBckByIndex(index);
    EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBck), expected) << index;
  }
  // Hashes move with their names.
  for (std::int32_t i = 0; i < data.mBck->mCount; ++i) {
    EXPECT_EQ(data.mBck->mHashes[i], anmNameHash(data.mBck->mNames[i].data()));
  }
}

// A folder of thousands of files listed in scrambled order: all of them sorted and loaded, and an
// extra name equal but for case ends before the folder's own file.
TEST(AnmResources, AFolderOfThousandsOfFilesSortsAndLoadsThemAll) {
  constexpr int kFiles = 3000;
  auto name = [](char first, int k) {
    char buffer[16];
    // Four padded digits make text order the same as number order, which the expected list relies
    // on. A letter, four digits and the terminator take 6 of the 16 bytes.
    std::snprintf(buffer, sizeof buffer, "%c%04d", first, k);
    return std::string(buffer);
  };
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t big = b.addDirectory(0, "big");
  const Bytes anim = joints(2);
  // For i = 1, 2, 3 the numbers are 1237, 2474 and 711 (3711 - 3000). As the factor shares no
  // divisor with 3000, each number from 0 to 2999 comes up exactly once. The largest product, 2999
  // * 1237 = 3709763, fits an int.
  for (int i = 0; i < kFiles; ++i) b.addFile(big, name('w', i * 1237 % kFiles) + ".bck", anim);  // 1237 is prime to 3000
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  std::vector<std::string> extraNames;
  // Every tenth name is given again with a capital W, which makes 300 extras and 3300 entries in
  // the finished list.
  for (int k = 0; k < kFiles; k += 10) extraNames.push_back(name('W', k) + ".bck");
  std::vector<const char*> extras;
  // These pointers refer to the strings in extraNames, so that vector must stay unchanged until
  // load has returned.
  for (const auto& e : extraNames) extras.push_back(e.c_str());
  extras.push_back(nullptr);

  TAnmModelData data;
  data.load("/scene/big", extras.data());
  ASSERT_NE(data.mBck, nullptr);
  std::vector<std::string> expected;
  for (int k = 0; k < kFiles; ++k) {
    // The pair "W0010" and "w0010" compares equal without case, so nothing but the rule for equal
    // names decides their order; the extra is expected in front.
    if (k % 10 == 0) expected.push_back(name('W', k));
    expected.push_back(name('w', k));
  }
  EXPECT_EQ(namesOf(data.mBck), expected);
  for (std::int32_t i = 0; i < data.mBck->mCount; ++i) {
    // The entries with a capital W are the extras. The archive resolves lower-case names, so just
    // the folder's own entries are required to have an animation.
    if (data.mBck->mNames[i][0] == 'w') {
      EXPECT_NE(data.mBck->mAnims[i], nullptr) << i;
    }
    EXPECT_EQ(data.mBck->mHashes[i], anmNameHash(data.mBck->mNames[i].data())) << i;
  }
}

TEST(AnmResources, AMissingFolderStillListsTheExtraNamesAndALongPathLoadsNothing) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t extra = b.addDirectory(0, "extra");
  b.addFile(extra, "jump.bck", joints(12));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());

  TAnmModelData missing;
  const char* extras[] = {"/scene/extra/jump.bck", nullptr};
  // The folder does not exist, yet the extra has a full path and still loads: the list is built
  // from the extras alone.
  missing.load("/scene/nowhere", extras);
  ASSERT_NE(missing.mBck, nullptr);
  EXPECT_EQ(missing.mBck->mCount, 1);
  EXPECT_NE(missing.mBck->mAnims[0], nullptr);

  TAnmModelData tooLong;
  // The slash and 254 letters make a path of 255 characters. The same extras loaded a moment ago,
  // so the null list shows that the length of the folder path stops the whole load, extras
  // included.
  tooLong.load(("/" + std::string(254, 'f')).c_str(), extras);
  EXPECT_EQ(tooLong.mBck, nullptr);
}

TEST(AnmResources, NameHashesAndOrder) {
  // h = h * 5 + c over signed bytes, 16 bits.
  struct HashCase {
    const char* name;
    std::int16_t hash;
  };
  const HashCase hashes[] = {
      {"", 0},
      {"Wait", 13941},                   // ((87 * 5 + 97) * 5 + 105) * 5 + 116
      {"\xB1", -79},                     // a byte of 0x80 or more counts negative
      {"zzzzzzz", static_cast<std::int16_t>(2382782 & 0xFFFF)},  // 122 * (5^7 - 1) / 4, cut
  };
  for (const auto& c : hashes) EXPECT_EQ(anmNameHash(c.name), c.hash) << c.name;

  struct OrderCase {
    const char* a;
    const char* b;
    int sign;
  };
  // '_' is 0x5F, above 'Z' (0x5A) and below 'a' (0x61), so "a_" after "aZ" holds just when letters
  // are folded to upper case. In "ab" against "ab\xB0" the longer string sorts first: its third
  // byte counts as -80, which is less than the terminator's 0.
  const OrderCase order[] = {
      {"Wait", "walk", -1}, {"walk", "_x", -1}, {"9", "A", -1},       {"ABC", "abc", 0},
      {"ab", "abc", -1},    {"ab", "ab\xB0", 1}, {"Z", "_", -1},      {"a_", "aZ", 1},
  };
  for (const auto& c : order) {
    const std::int32_t r = anmNameCompare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the test fixes the sign of the comparison and leaves
    // its size open.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " : " << c.b;
  }
}

TEST(AnmResources, LookupTakesAUniqueHashAndComparesStringsOnlyOnACollision) {
  // "Ab", "B]" and "@g" all hash to 423.
  TAnmList one;
  one.mCount = 1;
  // Hashes, names and animations are parallel arrays of mCount entries. A list put together by
  // hand has to grow all three along with the count, as is done for the second list below.
  one.mHashes = {anmNameHash("B]")};
  one.mNames = {{'B', ']', '\0'}};
  one.mAnims = {nullptr};
  // 65 * 5 + 98 = 423 for "Ab", 66 * 5 + 93 for "B]" and 64 * 5 + 103 for "@g" give the same
  // number.
  EXPECT_EQ(anmNameHash("Ab"), 423);
  EXPECT_EQ(one.lookup("Ab"), 0) << "a unique hash is not compared";
  EXPECT_EQ(one.lookup("Wait"), -1);

  TAnmList two = one;
  two.mCount = 2;
  two.mHashes.push_back(anmNameHash("Ab"));
  two.mNames.push_back({'A', 'b', '\0'});
  two.mAnims.push_back(nullptr);
  EXPECT_EQ(two.lookup("B]"), 0);
  EXPECT_EQ(two.lookup("Ab"), 1);
  // The hash matches both entries, so the strings are compared and neither is equal. In the list
  // of one entry any name with hash 423 is taken for that entry, so a caller can be given an
  // animation it did not name.
  EXPECT_EQ(two.lookup("@g"), -1);
}

TEST(AnmResources, ExtraTargets) {
  TAnmModelData data;
  data.addExtraBck("arm", 3);
  data.addExtraBck("leg", 5);
  // Each call adds one target, and the index of a name is its place in the order of the calls:
  // "arm" is 0 and "leg" is 1. The numbers 3 and 5 have no part in that index.
  EXPECT_EQ(data.mExtraCount, 2);
  EXPECT_EQ(data.mExtraNodeCount, 2);
  EXPECT_EQ(data.indexOfExtraName("leg"), 1);
  EXPECT_EQ(data.indexOfExtraName("tail"), -1);
}

// ---- Parts table ----------------------------------------------------------------------------------

TEST(ModelParts, ChannelAndTevStageDecoding) {
  struct ChanCase {
    std::uint16_t control;
    TColorChanRecord expected;
  };
  // Worked through for 0x0A46: bit 1 turns lighting on, bit 0 is clear for the material source,
  // bit 6 sets the ambient source, and bits 7 and 8 give diffuse 0. The light mask is put together
  // from two places: bit 2 gives 0x01 and bit 11 gives 0x10, together 0x11. The attenuation comes
  // from bits 9 and 10 through a mapping: 1 becomes 0, 3 becomes 1 and 0 becomes 2.
  const ChanCase chans[] = {
      {0x0A46, {1, 0, 0x11, 0, 0, 1, {}}},
      {0x0781, {0, 1, 0x00, 3, 1, 0, {}}},
      {0x4802, {1, 0, 0x90, 0, 2, 0, {}}},  // (c >> 7) & 0xF0 = 0x90; attenuation index 0
  };
  for (const auto& c : chans) {
    const TColorChanRecord r = decodeColorChan(c.control);
    // Copies the six decoded fields into arrays so that a failure names the field by number. The
    // seventh member, given as {} in the table, is not compared.
    const std::uint8_t got[6] = {r.mLighting, r.mMaterialSource, r.mLightMask, r.mDiffuse, r.mAttenuation, r.mAmbientSource};
    const std::uint8_t want[6] = {c.expected.mLighting, c.expected.mMaterialSource, c.expected.mLightMask,
                                  c.expected.mDiffuse, c.expected.mAttenuation, c.expected.mAmbientSource};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << std::hex << c.control << " field " << i;
  }

  struct StageCase {
    std::uint8_t s[8];
    std::uint8_t expected[18];
  };
  // The record holds four colour inputs, then operation, bias, scale, clamp and destination, then
  // the same nine for alpha. The colour inputs are the nibbles of bytes 2 and 3: 0xAB and 0x4C
  // give 10, 11, 4, 12. With bias 3 the operation is 8 + scale * 2 + its own bit: 0xFF gives 8 + 6
  // + 1 = 15 and 0xC7 gives 8 + 0 + 1 = 9. With another bias it is that bit alone, so 0x24 gives
  // 1.
  const StageCase stages[] = {
      // A comparison colour operation (bias 3), plain alpha.
      {{0, 0xFF, 0xAB, 0x4C, 0, 0x24, 0xB6, 0x9F}, {10, 11, 4, 12, 15, 3, 3, 1, 3, 5, 5, 5, 1, 1, 0, 2, 0, 0}},
      // The other way round.
      {{0, 0x24, 0x12, 0x34, 0, 0xC7, 0x00, 0x70}, {1, 2, 3, 4, 1, 0, 2, 0, 0, 0, 0, 0, 7, 9, 3, 0, 0, 3}},
  };
  for (const auto& c : stages) {
    const TTevStageRecord r = decodeTevStage(c.s);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(r.mBytes[i], c.expected[i]) << "byte " << i;
  }
}

TEST(ModelParts, EntriesFollowTheModel) {
  LoadedModel row(fx::material_row(3));
  ASSERT_NE(row.model, nullptr);
  TModelPartsTable table(row.model);
  EXPECT_EQ(table.mJointCount, 1);
  EXPECT_EQ(table.mMaterialCount, 3);
  EXPECT_EQ(table.mShapeCount, 3);
  ASSERT_NE(table.mRoot, nullptr);
  EXPECT_STREQ(table.mRoot->mName, "row");
  // The model has a single joint, so the root stands alone in the tree, with neither a child nor a
  // sibling to follow.
  EXPECT_EQ(table.mRoot->mChild, nullptr);
  EXPECT_EQ(table.mRoot->mSibling, nullptr);
  ASSERT_NE(table.mRoot->mMaterial, nullptr);
  for (std::uint32_t m = 0; m < 3; ++m) {
    EXPECT_EQ(table.mMaterials[m].mName, "mat" + std::to_string(m));
    EXPECT_EQ(table.mMaterials[m].mShape, &table.mShapes[m]) << "material m draws shape m";
    EXPECT_EQ(table.mShapes[m].mVisible, 1);
    EXPECT_EQ(table.mMaterials[m].mMatColor0, 0xFFFFFFFFu);
  }
}

// ---- Shared models --------------------------------------------------------------------------------

struct DrawBuffers {
  // One bucket and no sorting put every packet of a pair in bucket 0, where opaquePackets looks
  // for them. With more buckets, or a sort mode, a packet could land where the tests do not look.
  DrawBuffers() {
    opaque.setup(1);
    translucent.setup(1);
    opaque.mSortMode = translucent.mSortMode = Z3DPacketBuffer::kSortNone;
  }
  // Frees the buckets but leaves the globals as they are. A test that called makeCurrent sets both
  // global pointers to null itself before the object goes, or they would point at buffers that no
  // longer exist.
  ~DrawBuffers() {
    opaque.release();
    translucent.release();
  }
  // Submitting sends packets to whichever pair the globals name at that moment. The tests switch
  // pairs this way to get a second group of queued instances.
  void makeCurrent() {
    gZ3DSys.mOpaqueBuffer = &opaque;
    gZ3DSys.mTranslucentBuffer = &translucent;
  }
  std::vector<Z3DPacket*> opaquePackets() const {
    std::vector<Z3DPacket*> out;
    for (Z3DPacket* p = opaque.mBuckets[0]; p != nullptr; p = p->mNext) out.push_back(p);
    return out;
  }
  Z3DPacketBuffer opaque, translucent;
};

// Lists the shape packets hung on one material packet, in drawing order. In a batch this chain
// holds shapes of several instances, which is how the tests see who is drawn with whom.
std::vector<Z3DPacket*> chainOf(const Z3DMaterialPacket* packet) {
  std::vector<Z3DPacket*> out;
  for (Z3DPacket* p = packet->mFirstShape; p != nullptr; p = p->mNext) out.push_back(p);
  return out;
}

TEST(SharedModels, BatchedInstancesDrawOneMaterialPacketPerMaterialAndBufferPair) {
  LoadedModel row(fx::material_row(2));
  ASSERT_NE(row.model, nullptr);
  auto shared = std::make_unique<TSharedModelData>(row.model);
  // The flag value 6 is 2 for shared lists plus 4 for batched drawing, the two bits the keeper
  // test below names. All of them are built on one shared data object, which is declared first and
  // so outlives them.
  TSharedDataModel a(shared.get(), 6, 1), b(shared.get(), 6, 1), c(shared.get(), 6, 1), d(shared.get(), 6, 1);
  TSharedDataModel plain(shared.get(), 0, 1);
  ASSERT_TRUE(a.mOk && b.mOk && c.mOk && d.mOk && plain.mOk);
  EXPECT_EQ(shared->mOwner, &a) << "the first instance records the lists";
  for (std::uint32_t m = 0; m < 2; ++m) {
    EXPECT_NE(a.mMaterialPackets[m].mDisplayListBuffer, nullptr);
    EXPECT_EQ(b.mMaterialPackets[m].mDisplayListBuffer, a.mMaterialPackets[m].mDisplayListBuffer);
    // An instance without the sharing flag records into lists of its own, although it hangs on the
    // same shared data.
    EXPECT_NE(plain.mMaterialPackets[m].mDisplayListBuffer, a.mMaterialPackets[m].mDisplayListBuffer);
  }

  DrawBuffers first, second;
  first.makeCurrent();
  a.submit();
  b.submit();
  c.submit();
  EXPECT_TRUE(first.opaquePackets().empty()) << "queued instances draw nothing at submit";
  // Without construction flags an instance draws through the library's own submit.
  plain.submit();
  const std::vector<Z3DPacket*> own = first.opaquePackets();
  ASSERT_EQ(own.size(), 2u);
  for (Z3DPacket* p : own) EXPECT_TRUE(p == &plain.mMaterialPackets[0] || p == &plain.mMaterialPackets[1]);
  EXPECT_EQ(plain.mShareFlags & TSharedDataModel::kQueued, 0);
  // Removes the packets of the plain instance, so that the count after the batch is drawn covers
  // the batch alone.
  first.opaque.clear();
  second.makeCurrent();
  d.submit();
  // Instances are grouped by the buffer pair that was current when they were submitted: a, b and c
  // went to the first pair and d to the second, hence two groups for four instances.
  EXPECT_EQ(shared->mGroupCount, 2);

  // The second pair is still current here, yet the first group must come out in the first pair. A
  // group therefore has to remember its buffers from the time of submitting.
  shared->drawShared();
  // Group 1: one packet per material, the latest submitted instance's, with the shapes of c, b, a.
  const std::vector<Z3DPacket*> drawn = first.opaquePackets();
  ASSERT_EQ(drawn.size(), 2u);
  for (std::uint32_t m = 0; m < 2; ++m) {
    const Z3DMaterialPacket* packet = &c.mMaterialPackets[m];
    EXPECT_TRUE(drawn[0] == packet || drawn[1] == packet) << m;
    // The queue is newest first. The material packet of c, submitted last, stands for the group,
    // and the shapes of b and a are chained behind its own.
    const std::vector<Z3DPacket*> want = {&c.mShapePackets[m], &b.mShapePackets[m], &a.mShapePackets[m]};
    EXPECT_EQ(chainOf(packet), want) << m;
  }
  // Group 2 holds d alone.
  EXPECT_EQ(second.opaquePackets().size(), 2u);
  EXPECT_EQ(chainOf(&d.mMaterialPackets[1]), std::vector<Z3DPacket*>{&d.mShapePackets[1]});
  EXPECT_TRUE(first.translucent.mBuckets[0] == nullptr);
  for (const TSharedModelData::Group& g : shared->mGroups) EXPECT_EQ(g.mQueue, nullptr);
  for (const TSharedDataModel* m : {&a, &b, &c, &d}) EXPECT_EQ(m->mShareFlags & TSharedDataModel::kQueued, 0);

  // Suspended: queued instances are not drawn in batch, and new ones queue nowhere.
  first.opaque.clear();
  first.makeCurrent();
  a.submit();
  shared->mSuspended = 1;
  shared->drawShared();
  EXPECT_TRUE(first.opaquePackets().empty());
  EXPECT_EQ(shared->mGroups[0].mQueue, &a);
  // While suspended, drawShared leaves the queue as it was, so the test empties it by hand. The
  // queue head and the flag on the instance have to change together, or the instance would count
  // as queued while it is in no queue.
  shared->mGroups[0].mQueue = nullptr;
  a.mShareFlags &= static_cast<std::uint8_t>(~TSharedDataModel::kQueued);
  first.opaque.clear();
  first.makeCurrent();
  a.submit();
  EXPECT_EQ(a.mShareFlags & TSharedDataModel::kQueued, 0);
  EXPECT_EQ(shared->mGroups[0].mQueue, nullptr);
  // Still suspended, the instance does not queue but draws directly, so its two material packets
  // are in the buffer at once, without a call to drawShared.
  EXPECT_EQ(first.opaquePackets().size(), 2u);

  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  for (TSharedDataModel* m : {&plain, &d, &c, &b, &a}) m->releaseShared();
}

// Instances of one shared model released in every order, for each mix of construction flags: each
// one still there keeps display lists it can record into (the owner's, inherited by the first
// borrower when the owner goes first, or its own), and the last release frees them (the address
// sanitizer tree sees any list freed twice or used after it went).
TEST(SharedModels, InstancesReleasedInAnyOrderKeepListsTheyCanRecordInto) {
  LoadedModel row(fx::material_row(2));
  ASSERT_NE(row.model, nullptr);
  // Each row gives the flags of the three instances in the order they are made. Together with the
  // six orders of release and the two forms of the material table this makes 7 * 6 * 2 = 84 runs.
  const std::uint32_t flagSets[][3] = {{2, 2, 2}, {3, 2, 7}, {1, 2, 2}, {0, 2, 6}, {6, 1, 2}, {7, 7, 7}, {2, 0, 2}};
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
  // The second material left out of the model's table as well: its packets get no list.
  Z3DMaterial* const second = row.model->mMaterials[1];
  for (const bool gap : {false, true}) {
  row.model->mMaterials[1] = gap ? nullptr : second;
  for (const auto& flags : flagSets) {
    for (const auto& order : orders) {
      SCOPED_TRACE(::testing::Message() << "flags " << flags[0] << flags[1] << flags[2] << " order " << order[0]
                                        << order[1] << order[2] << (gap ? " without material 1" : ""));
      // A new object for each run, so each starts without an owner or borrowers and no state
      // carries over from the release order before it.
      TSharedModelData shared(row.model);
      TSharedDataModel* instances[3];
      for (int i = 0; i < 3; ++i) instances[i] = new TSharedDataModel(&shared, flags[i], 1);
      bool gone[3] = {};
      for (int step = 0; step < 3; ++step) {
        const int going = order[step];
        // releaseShared comes before the delete: in this step the instance hands on or gives up
        // its lists and leaves the owner and borrower links, while its own memory is still valid.
        instances[going]->releaseShared();
        delete instances[going];
        gone[going] = true;
        for (int i = 0; i < 3; ++i) {
          if (gone[i]) continue;
          for (std::uint32_t m = 0; m < row.model->mMaterialCount; ++m) {
            Z3DDisplayListBuffer* b = instances[i]->mMaterialPackets[m].mDisplayListBuffer;
            if (row.model->mMaterials[m] == nullptr) {
              EXPECT_EQ(b, nullptr);
              continue;
            }
            ASSERT_NE(b, nullptr) << "instance " << i << " material " << m;
            ASSERT_NE(b->mFront, nullptr);
            // Writing the full capacity of both buffers touches every byte an instance could
            // record. A list freed too early, or one shorter than its stated capacity, shows up
            // here in a build that checks memory.
            std::memset(b->mFront, 0x61, b->mCapacity);
            std::memset(b->mBack, 0x61, b->mCapacity);
          }
        }
        // A null owner is accepted at this point, since instances with lists of their own need
        // none. If there is one, it must be an instance that is still there.
        if (shared.mOwner != nullptr) {
          bool ownerStays = false;
          for (int i = 0; i < 3; ++i) ownerStays = ownerStays || (!gone[i] && shared.mOwner == instances[i]);
          EXPECT_TRUE(ownerStays) << "the owner is one that went";
        }
        const TSharedDataModel* last = nullptr;
        // Walks the borrowers from the front and keeps the last one seen. It must equal the stored
        // end of the list, and with no borrowers both are null; a stale end would make the next
        // append write through an instance that has gone.
        for (TSharedDataModel* b = shared.mFirstBorrower; b != nullptr; b = b->mNextBorrower) {
          for (int i = 0; i < 3; ++i) EXPECT_FALSE(gone[i] && b == instances[i]) << "a borrower that went";
          last = b;
        }
        EXPECT_EQ(shared.mLastBorrower, last) << "the list's end";
      }
      EXPECT_EQ(shared.mOwner, nullptr);
      EXPECT_EQ(shared.mFirstBorrower, nullptr);
      EXPECT_EQ(shared.mLastBorrower, nullptr);
    }
  }
  }
  row.model->mMaterials[1] = second;
}

TEST(SharedModels, EachCreateCallMakesItsOwnSharedData) {
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t dir = builder.addDirectory(0, "row");
  builder.addFile(dir, "row.bmd", fx::model_file(fx::material_row(1)));
  Mounted archive(builder);
  ASSERT_TRUE(archive.ok());
  TAnmModelData data;
  TAnmModel** first = createAnmModels("/scene/row/row.bmd", &data, 2, 6, 0);
  TAnmModel** second = createAnmModels("/scene/row/row.bmd", &data, 1, 6, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The cast relies on how these wrappers were made: the model behind each one comes from
  // createAnmModels, which builds shared instances. It does not fit a wrapper around a plain
  // Z3DModelInstance.
  auto sharedOf = [](TAnmModel* m) { return static_cast<TSharedDataModel*>(m->mModel)->mShared; };
  EXPECT_EQ(sharedOf(first[0]), sharedOf(first[1]));
  EXPECT_NE(sharedOf(first[0]), sharedOf(second[0]));
  // The registry is common to the whole program, so the exact count of 2 also requires that the
  // tests run before this one have taken their shared data out of it.
  EXPECT_EQ(TSharedModelData::registry().size(), 2u);
  EXPECT_EQ(createAnmModels("/scene/row/none.bmd", &data, 1, 6, 0), nullptr);

  for (TAnmModel** set : {second, first}) {
    const std::int32_t n = set == first ? 2 : 1;
    TSharedModelData* shared = sharedOf(set[0]);
    Z3DModelResource* model = shared->mModel;
    // Runs from the last model to the first, so the instance made first, which owns the lists, is
    // the last to go. The instance pointer is read before the wrapper is deleted, as the wrapper
    // is the way to it and does not free it.
    for (std::int32_t i = n - 1; i >= 0; --i) {
      auto* instance = static_cast<TSharedDataModel*>(set[i]->mModel);
      delete set[i];
      instance->releaseShared();
      delete instance;
    }
    delete[] set;
    // The shared data goes after its last instance, and the model resource after the shared data
    // that refers to it. The model pointer was read above, while the shared data still existed.
    delete shared;
    Z3DDisposeModelResource(model);
  }
}

// ---- The wrapper ----------------------------------------------------------------------------------

// A 52-material model whose animation folder holds a colour animation of materials 3 and 50 and
// a joint animation; material 7 generates through a texture matrix.
struct WrapperScene {
  WrapperScene() : row(fx::material_row(52, {7})) {
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t dir = b.addDirectory(0, "row");
    b.addFile(dir, "glow.bpk", colors({"mat3", "mat50"}, 30));
    b.addFile(dir, "step.bck", joints(10));
    archive = std::make_unique<Mounted>(b);
    data.load("/scene/row", nullptr);
    if (row.model != nullptr) instance = std::make_unique<Z3DModelInstance>(row.model, 0, 1);
  }
  ~WrapperScene() {
    // The instance is released here, before the members are destroyed. They then go in reverse
    // order of declaration, so the instance goes before the model in row that it was built on.
    if (instance) instance->release();
  }
  // Bit 0 of a material packet's flags marks its display list as locked.
  bool locked(std::uint32_t m) const { return (instance->mMaterialPackets[m].mFlags & 1) != 0; }

  LoadedModel row;
  std::unique_ptr<Mounted> archive;
  TAnmModelData data;
  std::unique_ptr<Z3DModelInstance> instance;
};

TEST(AnmModel, MaterialsNoAnimationDrivesAreLockedAndMaterial50AnimatesLikeTheOthers) {
  WrapperScene s;
  ASSERT_NE(s.row.model, nullptr);
  ASSERT_NE(s.data.mBpk, nullptr);
  TAnmModel wrapper(&s.data);
  wrapper.setModel(s.instance.get(), 0);
  EXPECT_EQ(wrapper.mLockingEnabled, 1);
  EXPECT_NE(s.data.mPartsTable, nullptr);
  // Animators for every material an animation may drive, and for the texture-matrix one.
  for (std::uint32_t m : {3u, 7u, 50u}) EXPECT_TRUE(Z3DAnimatorValid(s.row.model->mMaterials[m]->mAnimator)) << m;
  for (std::uint32_t m : {0u, 49u, 51u}) EXPECT_FALSE(Z3DAnimatorValid(s.row.model->mMaterials[m]->mAnimator)) << m;
  // Before any selection only the texture-matrix material stays open.
  for (std::uint32_t m = 0; m < 52; ++m) EXPECT_EQ(s.locked(m), m != 7) << m;

  wrapper.setBpk("glow");
  ASSERT_EQ(wrapper.getCurAnmIndex(kAnmBpk), 0);
  for (std::uint32_t m = 0; m < 52; ++m) EXPECT_EQ(s.locked(m), m != 3 && m != 7 && m != 50) << m;

  // Idling the colour slot keeps its marks: nothing is re-locked behind a later selection.
  wrapper.setBpkByIndex(-1);
  EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBpk), -1);
  EXPECT_FALSE(s.locked(50));

  // Unlocking is permanent for this wrapper: it opens every material and also turns locking off,
  // which is why the next selection leaves material 0 open, where the first selection had it
  // locked.
  wrapper.unlockMaterials();
  for (std::uint32_t m = 0; m < 52; ++m) EXPECT_FALSE(s.locked(m)) << m;
  wrapper.setBpk("glow");
  EXPECT_FALSE(s.locked(0)) << "locking stays off";
}

// Without this flag the test above finds 51 of the 52 materials locked straight after setModel;
// with it none is.
TEST(AnmModel, Flag10000LeavesLockingOff) {
  WrapperScene s;
  ASSERT_NE(s.row.model, nullptr);
  TAnmModel wrapper(&s.data);
  wrapper.setModel(s.instance.get(), 0x10000);
  EXPECT_EQ(wrapper.mLockingEnabled, 0);
  for (std::uint32_t m = 0; m < 52; ++m) EXPECT_FALSE(s.locked(m)) << m;
}

TEST(AnmModel, SelectionAndQueries) {
  WrapperScene s;
  ASSERT_NE(s.row.model, nullptr);
  TAnmModel wrapper(&s.data);
  wrapper.setModel(s.instance.get(), 0);
  // Kinds without a slot.
  EXPECT_EQ(wrapper.getAnmFrameCtrl(kAnmBtp), nullptr);
  EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBrk), -1);
  // A kind without a slot counts as finished, so code that waits for its end does not wait for
  // ever.
  EXPECT_TRUE(wrapper.isAnmFinished(kAnmBtk));
  EXPECT_FALSE(wrapper.checkCurAnm("glow", kAnmBlk));
  // A name the list lacks matches a slot that plays nothing.
  EXPECT_TRUE(wrapper.checkCurAnm("run", kAnmBck));
  EXPECT_FALSE(wrapper.hasAnm("run", kAnmBck));
  EXPECT_TRUE(wrapper.hasAnm("step", kAnmBck));
  wrapper.setBck("step");
  EXPECT_TRUE(wrapper.isCurBckIndex(0));
  EXPECT_TRUE(wrapper.checkCurAnm("step", kAnmBck));
  EXPECT_FALSE(wrapper.checkCurAnm("run", kAnmBck));
  wrapper.setAnmByName("nothing", kAnmBck);
  EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBck), -1) << "an unknown name idles the slot";
  // The slot is idle here but keeps its frame control. The rate is stored as given, 0.5 frames per
  // step, without the scaling that selecting an animation applies.
  wrapper.setAnmRate(0.5f, kAnmBck);
  EXPECT_EQ(wrapper.getAnmFrameCtrl(kAnmBck)->mRate, 0.5f);
}

// Animations authored at 60 frames per second keep their speed: 2 frames a step at 30 Hz, 2.4 at
// 25 Hz (the European program).
TEST(AnmModel, FramesAdvanceBySixtiethsPerGameFrame) {
  const bool pal = port::build_region() == port::Region::Europe;
  WrapperScene s;
  ASSERT_NE(s.row.model, nullptr);
  TAnmModel wrapper(&s.data);
  wrapper.setModel(s.instance.get(), 0);
  wrapper.setBckByIndex(0);
  const Z3DFramePlayer* f = wrapper.getAnmFrameCtrl(kAnmBck);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->mRate, pal ? 2.4f : 2.0f);
  EXPECT_EQ(f->mEnd, 10);
  EXPECT_EQ(f->mMode, 0) << "the file's play mode";

  struct Step {
    float frame;
    bool finished, willEnd;
  };
  // Ten frames: at 30 Hz 2, 4, 6, 8 then the end; at 25 Hz 2.4, 4.8, 7.2, 9.6 then the end.
  const Step ntsc[] = {{2, false, false}, {4, false, false}, {6, false, false}, {8, false, true}};
  const Step palSteps[] = {{2.4f, false, false}, {4.8f, false, false}, {7.2f, false, false}, {9.6f, false, true}};
  // Both tables must have the same number of steps: the conditional picks between two arrays, and
  // the loop needs them to be of one array type.
  for (const Step& step : pal ? palSteps : ntsc) {
    wrapper.updateFrames();
    EXPECT_NEAR(f->mFrame, step.frame, 1e-4f);
    EXPECT_EQ(wrapper.isAnmFinished(kAnmBck), step.finished) << step.frame;
    // Looks one step ahead: from 8 the next step is 8 + 2 = 10, the end, and from 9.6 it is 12,
    // past it. From 6 and from 7.2 the next step gives 8 and 9.6, still inside the ten frames.
    EXPECT_EQ(wrapper.willAnmEnd(kAnmBck, nullptr), step.willEnd) << step.frame;
  }
  wrapper.updateMaterialFrames();
  EXPECT_NEAR(f->mFrame, pal ? 9.6f : 8.0f, 1e-4f) << "material frames leave the joints alone";
  wrapper.updateFrames();
  EXPECT_TRUE(wrapper.isAnmFinished(kAnmBck));
  // The tolerance is wider than above because the player may hold the last frame slightly short of
  // 10.
  EXPECT_NEAR(f->mFrame, 10.0f, 0.01f);
  // Within a tenth of the end counts as finished before the end is reached.
  wrapper.setBckByIndex(0);
  // The rate is set after the selection, since selecting sets a rate of its own. One step of 9.95
  // leaves the frame 0.05 short of the end: the player's state is still 0, but the distance is
  // under a tenth.
  wrapper.setAnmRate(9.95f, kAnmBck);
  wrapper.updateFrames();
  EXPECT_EQ(f->mState, 0);
  EXPECT_TRUE(wrapper.isAnmFinished(kAnmBck));
}

TEST(AnmModel, PatternIgnoresANegativeIndexWhereOtherKindsIdle) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "tp");
  b.addFile(dir, "blink.btp", fx::anim_patterns({{"mat0", 0, {{0, 1, 2}}}}, 3));
  b.addFile(dir, "glow.bpk", colors({"mat0"}, 5));
  Mounted archive(b);
  LoadedModel row(fx::material_row(1));
  ASSERT_NE(row.model, nullptr);
  Z3DModelInstance instance(row.model, 0, 1);
  TAnmModelData data;
  data.load("/scene/tp", nullptr);
  {
    // The wrapper lives in an inner block so that it is destroyed before the instance it refers to
    // is released.
    TAnmModel wrapper(&data);
    wrapper.setModel(&instance, 0);
    wrapper.setBtpByIndex(0);
    wrapper.setBpkByIndex(0);
    // The same -1 goes to both kinds. The pattern slot stays at 0 and the colour slot goes idle,
    // so a caller cannot stop a pattern with a negative index.
    wrapper.setBtpByIndex(-1);
    wrapper.setBpkByIndex(-1);
    EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBtp), 0);
    EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBpk), -1);
  }
  instance.release();
}

TEST(AnmModel, LightType) {
  TAnmModelData data;
  TAnmModel wrapper(&data);
  EXPECT_EQ(wrapper.mLightType, 0xFFFF);
  TCollisionTriangle flat;
  flat.mNormal = {0, 1, 0};
  flat.mD = -100.0f;  // the plane y = 100
  flat.mKind = 0x4000;
  flat.mAttribute = 3;
  // In the Japanese behaviour the height above the triangle is not looked at, so the attribute
  // applies at each height in the table.
  const bool heightTest = port::game_behaviour() != port::kBehaviourJapan;
  struct Case {
    float y;
    std::int32_t type;
  };
  // The plane lies at y = 100, so the heights above it are 50, 199, 200 and 800. At 199 the
  // attribute still counts and at 200 it does not: the limit is 200 and is itself outside.
  const Case cases[] = {{150.0f, 3}, {299.0f, 3}, {300.0f, heightTest ? 0 : 3}, {900.0f, heightTest ? 0 : 3}};
  for (const Case& c : cases) {
    // Starts each case from 7, a value no case expects, so a call that wrote nothing would be
    // noticed.
    wrapper.mLightType = 7;
    wrapper.updateLightType(&flat, Vec{10.0f, c.y, -20.0f});
    EXPECT_EQ(wrapper.mLightType, c.type) << c.y;
  }
  // At 50 above the plane the attribute 3 would count, but with the kind at 0 the result is 0: a
  // triangle of this kind resets the light type and does not leave the old one.
  flat.mKind = 0;
  wrapper.updateLightType(&flat, Vec{0, 150, 0});
  EXPECT_EQ(wrapper.mLightType, 0);
  wrapper.mLightType = 5;
  wrapper.updateLightType(nullptr, Vec{0, 150, 0});
  EXPECT_EQ(wrapper.mLightType, 5) << "without a triangle it stays";
  // The same triangle would have given 0, as it did above. With the automatic light type off, the
  // 5 stays.
  wrapper.mAutoLightType = 0;
  wrapper.updateLightType(&flat, Vec{0, 150, 0});
  EXPECT_EQ(wrapper.mLightType, 5);
  wrapper.setLightType(-1);
  // The start value 0xFFFF is 65535 and the -1 set here stays negative, so the two are different
  // values although their low 16 bits are equal.
  EXPECT_EQ(wrapper.mLightType, -1) << "sign-extended";
}

}  // namespace

namespace {

TEST(AnmModel, EntryDrawsANegativeLightTypeAsZeroAndKeepsTheUnlitMark) {
  WrapperScene s;
  ASSERT_NE(s.row.model, nullptr);
  TAnmModel wrapper(&s.data);
  wrapper.setModel(s.instance.get(), 0);
  DrawBuffers buffers;
  buffers.makeCurrent();
  wrapper.setBpk("glow");
  wrapper.perform(0x200, nullptr);
  EXPECT_EQ(wrapper.mLightType, 0xFFFF) << "drawn without a light set";
  EXPECT_EQ(buffers.opaquePackets().size(), 52u);
  // The packets carry their own link to the next one, so the bucket has to be emptied before the
  // same 52 packets are entered again.
  buffers.opaque.clear();
  wrapper.setLightType(-3);
  wrapper.perform(0x200, nullptr);
  // The negative type is replaced in the wrapper itself when it is drawn, not just for this one
  // draw; 0xFFFF, being positive, was left alone.
  EXPECT_EQ(wrapper.mLightType, 0);
  // An inactive wrapper draws nothing.
  buffers.opaque.clear();
  wrapper.mActive = 0;
  wrapper.perform(0x200, nullptr);
  EXPECT_TRUE(buffers.opaquePackets().empty());
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
}

TEST(AnmModel, SwitchTableRowsPickJointAndPatternAnimations) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "sw");
  for (const char* name : {"a.bck", "b.bck", "c.bck"}) b.addFile(dir, name, joints(10));
  for (const char* name : {"p.btp", "q.btp"}) b.addFile(dir, name, fx::anim_patterns({{"mat0", 0, {{0, 1}}}}, 2));
  Mounted archive(b);
  LoadedModel row(fx::material_row(1));
  ASSERT_NE(row.model, nullptr);
  Z3DModelInstance instance(row.model, 0, 1);
  TAnmModelData data;
  data.load("/scene/sw", nullptr);
  {
    TAnmModel wrapper(&data);
    wrapper.setModel(&instance, 0);
    // A row has four numbers; the first picks the joint animation and the third the pattern. Row 1
    // is 2, 0, 1, 0 and gives joint 2 ("c") and pattern 1 ("q"). The -2 in the first column ends
    // the table, so two rows are counted.
    const std::int32_t rows[] = {0, 1, 0, 1, /**/ 2, 0, 1, 0, /**/ -2, 0, 0, 0};
    const std::int32_t jointRemap[] = {0, 1, -1, 0};
    TAnmSwitchTable table(&wrapper, rows, 0, 1.0f);
    EXPECT_EQ(table.mRowCount, 2);
    EXPECT_EQ(table.mCurrentRow, -1);
    struct Step {
      std::int32_t row;
      bool changed;
      std::int32_t bck, btp;
    };
    // Asking for the current row again reports no change. Row -1 does count as a change: it idles
    // the joint slot, but the pattern stays at 0 because that kind ignores a negative index.
    const Step steps[] = {{1, true, 2, 1}, {1, false, 2, 1}, {0, true, 0, 0}, {-1, true, -1, 0}};
    for (const Step& st : steps) {
      EXPECT_EQ(table.setRow(st.row), st.changed) << st.row;
      EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBck), st.bck) << st.row;
      EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBtp), st.btp) << st.row;
      EXPECT_EQ(table.mCurrentRow, st.row);
    }
    // Row 0 asks for joint animation 0, and the leading pair 0, 1 of the remap turns it into 1.
    // Used as a plain index the array would give 0 for 0.
    table.mJointRemap = jointRemap;
    EXPECT_TRUE(table.setBckRow(0));
    EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBck), 1) << "joint 0 remapped to 1";
    EXPECT_FALSE(table.setBckRow(0));
    // No row is current at this point, yet the call reports no change, because pattern 0 is still
    // playing from the earlier row 0. The half compares with what plays, not with the current row.
    EXPECT_FALSE(table.setBtpRow(0));
    EXPECT_TRUE(table.setBtpRow(1));
    EXPECT_EQ(wrapper.getCurAnmIndex(kAnmBtp), 1);
    EXPECT_EQ(table.mCurrentRow, -1) << "the halves leave the row alone";
  }
  instance.release();
}

TEST(MatAnmSet, PlaysTextureSRTOnTheModelAtHalfTheSixtiethsPerFrame) {
  const bool pal = port::build_region() == port::Region::Europe;
  LoadedModel row(fx::material_row(2, {1}));
  ASSERT_NE(row.model, nullptr);
  fx::SRTEntry entry;
  entry.material = "mat1";
  entry.texMatrix = 0;
  entry.center = {0, 0, 0};
  // The bytes stay in this vector until the animation has been deleted at the end of the test.
  Bytes file = fx::anim_tex_srt({entry}, {}, 20);
  Z3DAnimation* anim = Z3DAnimLoader::load(file.data(), static_cast<std::uint32_t>(file.size()), "spin.btk");
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->mKind, 4u);
  {
    TMatAnmSet set(1, row.model);
    set.setAnm(0, static_cast<Z3DAnimTexSRT*>(anim));
    EXPECT_EQ(set.mFrames[0].mEnd, 20);
    // Half of sixty frames a second is 30: one frame per step at 30 Hz and 30 / 25 = 1.2 at 25 Hz.
    // Three updates therefore reach 3.0 or 3.6.
    EXPECT_FLOAT_EQ(set.mFrames[0].mRate, pal ? 1.2f : 1.0f);
    for (std::uint32_t m = 0; m < 2; ++m) EXPECT_TRUE(Z3DAnimatorValid(row.model->mMaterials[m]->mAnimator)) << m;
    for (int i = 0; i < 3; ++i) set.update();
    // The frame is read from the animation object itself: update writes the player's position into
    // it, so whatever is attached to the model sees it.
    EXPECT_NEAR(anim->mFrame, pal ? 3.6f : 3.0f, 1e-5f);
    set.setAnm(1, nullptr);  // out of range: nothing
    // The records the library made for the attach live with the stage heap in the game.
    const Z3DTexSRTLink* made = row.model->mMaterials[1]->mAnimator->mTexMatrix[0];
    EXPECT_NE(made, nullptr);
    row.model->detachTexSRTAnim(static_cast<Z3DAnimTexSRT*>(anim));
    delete[] made;
  }
  delete anim;
}

}  // namespace

// ---- The model keeper -----------------------------------------------------------------------------

namespace {

struct KeeperScene {
  KeeperScene() {
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t dir = b.addDirectory(0, "kp");
    // Three model files are stored but the table below names two. "extra.bmd" can thus be loaded
    // by name and appended to the list, while "wait.bck" gives the folder one joint animation.
    for (const char* name : {"default.bmd", "extra.bmd", "ab.bmd"}) b.addFile(dir, name, fx::model_file(fx::material_row(1)));
    b.addFile(dir, "wait.bck", joints(10));
    archive = std::make_unique<Mounted>(b);
    // The row with a null name ends the table. The 1 in the last column of "default.bmd" is what
    // the manager counts as its one flagged model.
    static const TActorManagerBase::ModelRow table[] = {{"default.bmd", 0, 1}, {"ab.bmd", 0, 0}, {nullptr, 0, 0}};
    manager.createModelDataList(table, "/scene/kp");
  }
  // The manager gives up its models here, while the archive is still mounted; the members are
  // destroyed after this body has run.
  ~KeeperScene() { manager.releaseModelData(); }
  std::unique_ptr<Mounted> archive;
  LiveManager manager{"keeper test"};
};

TEST(ModelKeeper, KeepersOfOneManagerShareItsList) {
  KeeperScene s;
  ASSERT_TRUE(s.archive);
  EXPECT_EQ(s.manager.mModelCount, 2);
  EXPECT_EQ(s.manager.mFlaggedModelCount, 1);
  TModelDataList* list = s.manager.getModelDataList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->countEntries(), 2);
  {
    TAnmModelKeeper a(&s.manager, 3), b(&s.manager, 2);
    EXPECT_EQ(a.mList, list);
    ASSERT_NE(a.create("extra.bmd", 0), nullptr);
    EXPECT_EQ(b.mList->indexOf("extra.bmd"), 2) << "appended through one keeper, seen by the other";
    ASSERT_NE(b.create("extra.bmd", 0), nullptr);
    EXPECT_EQ(list->countEntries(), 3);
    EXPECT_EQ(b.mListIndex[0], 2);
    EXPECT_EQ(b.find("extra.bmd"), b.mModels[0]);
    EXPECT_EQ(b.find("default.bmd"), nullptr) << "listed but not made here";
    EXPECT_EQ(a.find("never.bmd"), nullptr);
    EXPECT_EQ(a.create("missing.bmd", 0), nullptr);
    EXPECT_EQ(list->countEntries(), 3) << "a file that does not load adds no entry";
    // A name of the same key but other characters is another name.
    EXPECT_EQ(ZTLNameTable::hashName("b_.bmd"), ZTLNameTable::hashName("ab.bmd"));
    // The two names share a key, so a lookup that stopped at the key would answer 1 for a model
    // that is not listed. The characters have to be compared as well.
    EXPECT_EQ(list->indexOf("b_.bmd"), -1);
    EXPECT_EQ(list->indexOf("ab.bmd"), 1);
    // The models share their file's data, one shared data per file.
    EXPECT_EQ(static_cast<TSharedDataModel*>(a.mModels[0]->mModel)->mShared,
              static_cast<TSharedDataModel*>(b.mModels[0]->mModel)->mShared);
  }
}

// Actors of one manager replay the display lists the first of them recorded and are drawn in one
// batch; any of them may go first, even while queued for this frame's batch, and the others keep
// drawing from the lists until the last of them goes.
TEST(ModelKeeper, AnyOfSeveralSharingInstancesMayGoFirst) {
  KeeperScene s;
  Z3DPacketBuffer opaque, translucent;
  opaque.setup(1);
  translucent.setup(1);
  gZ3DSys.mOpaqueBuffer = &opaque;
  gZ3DSys.mTranslucentBuffer = &translucent;
  constexpr std::uint32_t kSharedLists = 2, kBatched = 4;
  std::unique_ptr<TAnmModelKeeper> keepers[3];
  TSharedDataModel* models[3] = {};
  for (int i = 0; i < 3; ++i) {
    // One keeper per instance, each with room for one model, so that resetting a keeper removes
    // exactly one of the three instances from the shared data.
    keepers[i] = std::make_unique<TAnmModelKeeper>(&s.manager, 1);
    ASSERT_NE(keepers[i]->createByIndex(0, kSharedLists | kBatched), nullptr);
    // These pointers outlive what they point to: after keepers[i] is reset, models[i] may not be
    // read. Later lines use it for instances that are still there.
    models[i] = static_cast<TSharedDataModel*>(keepers[i]->mModels[0]->mModel);
  }
  TSharedModelData* shared = models[0]->mShared;
  ASSERT_EQ(shared, s.manager.getModelDataList()->getAt(0));
  ASSERT_EQ(shared->mOwner, models[0]);
  Z3DDisplayListBuffer* list = models[1]->mMaterialPackets[0].mDisplayListBuffer;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(models[2]->mMaterialPackets[0].mDisplayListBuffer, list);
  // Collects the queued instances of every group by following mNextQueued, so the checks do not
  // depend on which group the current buffers fell into.
  const auto queued = [&] {
    std::vector<TSharedDataModel*> out;
    for (const TSharedModelData::Group& g : shared->mGroups) {
      for (TSharedDataModel* m = g.mQueue; m != nullptr; m = m->mNextQueued) out.push_back(m);
    }
    return out;
  };
  // All three queued (newest first); the owner goes, then the middle one, before the batch is drawn.
  for (auto& k : keepers) k->mModels[0]->entry();
  ASSERT_EQ(queued(), (std::vector<TSharedDataModel*>{models[2], models[1], models[0]}));
  // Destroying the owner has to do two things while it is still queued: take it out of the queue,
  // and pass the recorded lists to the next instance. If it stayed queued, drawShared would follow
  // a pointer to freed memory.
  keepers[0].reset();
  EXPECT_EQ(shared->mOwner, models[1]) << "the next one keeps the lists";
  EXPECT_EQ(models[2]->mMaterialPackets[0].mDisplayListBuffer, list);
  EXPECT_EQ(queued(), (std::vector<TSharedDataModel*>{models[2], models[1]}));
  keepers[1].reset();
  EXPECT_EQ(shared->mOwner, models[2]);
  EXPECT_EQ(queued(), std::vector<TSharedDataModel*>{models[2]});
  shared->drawShared();
  EXPECT_TRUE(queued().empty());
  // The last instance is calculated, entered and drawn once more by itself, which needs lists that
  // were recorded when the first owner was still there.
  keepers[2]->mModels[0]->calc();
  keepers[2]->mModels[0]->entry();
  shared->drawShared();
  keepers[2].reset();
  EXPECT_EQ(shared->mOwner, nullptr);
  opaque.clear();
  translucent.clear();
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  opaque.release();
  translucent.release();
}

TEST(ModelKeeper, FindByListIndexAndWithoutAList) {
  KeeperScene s;
  TModelDataList* list = s.manager.getModelDataList();
  ASSERT_NE(list, nullptr);
  {
    // A model made from shared data keeps list index 0: it answers for the first entry.
    TAnmModelKeeper k(&s.manager, 2);
    TAnmModel* fromData = k.createFromSharedData(list->getAt(1), 0);
    TAnmModel* fromEntry = k.createByIndex(0, 0);
    ASSERT_NE(fromData, nullptr);
    ASSERT_NE(fromEntry, nullptr);
    // Both models carry list index 0, and the one made first answers. It was made from the data of
    // entry 1, "ab.bmd", so a search for that name finds nothing although its model is there.
    EXPECT_EQ(k.find("default.bmd"), fromData);
    EXPECT_EQ(k.find("ab.bmd"), nullptr);
    // Full: the third model is refused and nothing is written past the arrays.
    EXPECT_EQ(k.createByIndex(1, 0), nullptr);
    EXPECT_EQ(k.mCount, 2);
  }
  {
    TAnmModelKeeper alone(nullptr, 1);
    EXPECT_EQ(alone.find("default.bmd"), nullptr);
    TAnmModel* model = alone.createFromFolder("/scene/kp", 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(alone.find("anything"), model) << "without a list the first model answers";
    ASSERT_NE(alone.mAnmData, nullptr);
    EXPECT_EQ(alone.mAnmData->mBck->mCount, 1) << "the folder's animations come with it";
  }
  {
    // A second model from a folder brings its own animation data; the first model keeps playing
    // from the data it was made with.
    TAnmModelKeeper alone(nullptr, 2);
    TAnmModel* first = alone.createFromFolder("/scene/kp", 0);
    TAnmModel* second = alone.createFromFolder("/scene/kp", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The keeper points at the animation data of the newest model, while each model holds the data
    // it was made with in its own mData.
    EXPECT_EQ(alone.mAnmData, second->mData);
    first->setBck("wait");
    ASSERT_EQ(first->getCurAnmIndex(kAnmBck), 0);
    // Three steps move 6 frames, or 7.2 at 25 Hz, so the animation is still inside its ten frames
    // when its end is read.
    for (int n = 0; n < 3; ++n) first->updateAndCalc();
    EXPECT_EQ(first->getAnmFrameCtrl(kAnmBck)->mEnd, 10);
  }
  {
    TAnmModelKeeper all(&s.manager, 0);
    // A capacity of 0 is given first, and the room then comes from the manager: two places for its
    // two listed models. createAll fills them in list order, so place 1 holds list index 1.
    all.initFromManager(&s.manager);
    EXPECT_EQ(all.mCapacity, 2);
    all.createAll(0);
    EXPECT_EQ(all.mCount, 2);
    EXPECT_EQ(all.mListIndex[1], 1);
  }
}

}  // namespace

namespace {

TEST(SharedModels, SwapViewBuffersKeepsThePreviousSetAndFillsTheNewOneFromTheCamera) {
  LoadedModel row(fx::material_row(1));
  ASSERT_NE(row.model, nullptr);
  TSharedModelData shared(row.model);
  TSharedDataModel m(&shared, 0, 1);
  ASSERT_TRUE(m.mOk);
  // Joint 0 one unit up; the camera moves the world 10 along x.
  MTXMakeIdentity(m.mJointMatrices[0]);
  // The fourth column of the 3 by 4 matrix holds the translation, so row 1, column 3 is the y
  // position.
  m.mJointMatrices[0][1][3] = 1.0f;
  // The view matrix is global and is overwritten below, so a copy is taken for the tests that run
  // later in the same program.
  const Mtx saved = {{gZ3DSys.mViewMatrix[0][0], gZ3DSys.mViewMatrix[0][1], gZ3DSys.mViewMatrix[0][2], gZ3DSys.mViewMatrix[0][3]},
                     {gZ3DSys.mViewMatrix[1][0], gZ3DSys.mViewMatrix[1][1], gZ3DSys.mViewMatrix[1][2], gZ3DSys.mViewMatrix[1][3]},
                     {gZ3DSys.mViewMatrix[2][0], gZ3DSys.mViewMatrix[2][1], gZ3DSys.mViewMatrix[2][2], gZ3DSys.mViewMatrix[2][3]}};
  // The camera turns a quarter about z (x to y) and moves 10 along x.
  MTXMakeIdentity(gZ3DSys.mViewMatrix);
  gZ3DSys.mViewMatrix[0][0] = 0.0f;
  gZ3DSys.mViewMatrix[0][1] = -1.0f;
  gZ3DSys.mViewMatrix[1][0] = 1.0f;
  gZ3DSys.mViewMatrix[1][1] = 0.0f;
  gZ3DSys.mViewMatrix[0][3] = 10.0f;
  // The addresses are kept because the swap is expected to exchange the two sets by pointer;
  // comparing matrix contents would not show which set is which.
  Mtx* const before[2] = {m.mViewMatrices[0][0], m.mViewMatrices[1][0]};
  m.swapViewBuffers();
  EXPECT_EQ(m.mViewMatrices[0][0], before[1]) << "the last calculation becomes the previous one";
  EXPECT_EQ(m.mViewMatrices[1][0], before[0]);
  const Mtx& out = m.mViewMatrices[1][0][0];
  // View x joint: the joint's (0, 1, 0) turned to (-1, 0, 0), then moved to (9, 0, 0).
  EXPECT_FLOAT_EQ(out[0][3], 9.0f);
  EXPECT_FLOAT_EQ(out[1][3], 0.0f);
  EXPECT_FLOAT_EQ(out[2][3], 0.0f);
  // The turn must come through as well as the position: the joint has no rotation of its own, so
  // this element is the camera's own 1.
  EXPECT_FLOAT_EQ(out[1][0], 1.0f);
  // The checks above let the test go on after a failure, so the camera is put back in that case
  // too.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) gZ3DSys.mViewMatrix[r][c] = saved[r][c];
  }
  m.releaseShared();
}

}  // namespace
