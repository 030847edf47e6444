// The four material animation slots (colour, texture pattern, texture SRT, TEV register) over one
// row model: which materials each marks and with what value, and the links each hangs on the
// materials' animators when it plays and takes off when it stops.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "tests/src/Strategic/loaded_model.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;
using Markers = std::array<std::int16_t, 6>;
// Marker arrays are filled with this before each call, so an N in an expected row stands for a
// material that the slot must leave unmarked.
constexpr std::int16_t N = kAnmNotAnimated;

// The tests compare markers and link addresses, not animated values, so one constant track can
// serve every channel.
const fx::KeyTrack kHalf = fx::KeyTrack::constant(128);

// The entry drives texture matrix 0, which is the index the btk row reads back as mTexMatrix[0];
// change both together.
fx::SRTEntry srt(const char* material) {
  fx::SRTEntry e;
  e.material = material;
  e.texMatrix = 0;
  e.center = {0, 0, 0};
  for (auto& t : e.tracks) t = fx::KeyTrack::constant(1);
  return e;
}

// The links a slot hung on the animators of materials 4 and 1 (its entries 0 and 1).
struct Hung {
  // Untyped, because the slots use different link types and the test only compares addresses.
  const void* mat4;
  const void* mat1;
};

struct SlotCase {
  const char* file;
  // Index into TAnmModel::mSlots. It must agree with the type that own casts the slot to.
  std::int32_t kind;
  Bytes bytes;
  // Indexed by material. In the bpk row entry 0 names mat4 and entry 1 names mat1, so mapped[4] is
  // 0 and mapped[1] is 1.
  Markers mapped;  // mapMaterials over the list, after the selection bound the entries to the model
  // Only material 4 tells the two numberings apart: in the bpk row it is marked 4 here but 0 in
  // mapped, while material 1 is also entry 1.
  Markers marked;  // markMaterials of the selection
  // Called after apply and again after remove, so it must read the animators afresh each time.
  std::function<Hung(const Z3DMaterialAnimator&, const Z3DMaterialAnimator&)> hung;
  std::function<Hung(TAnmSlot&)> own;  // the slot's own links for entries 0 and 1
};

std::vector<SlotCase> Cases() {
  std::vector<SlotCase> rows;
  std::vector<fx::ColorEntry> colors(2);
  // The entries run against the material order on purpose: with mat4 first, an entry number cannot
  // pass for a material number.
  colors[0].material = "mat4";
  colors[1].material = "mat1";
  for (auto& c : colors) c.rgba = {kHalf, kHalf, kHalf, kHalf};
  // Colours mark with the entry number; patterns with the material the entry binds to.
  rows.push_back({"a.bpk", kAnmBpk, fx::anim_colors(colors, 10), {N, 1, N, N, 0, N}, {N, 1, N, N, 4, N},
                  [](const Z3DMaterialAnimator& m4, const Z3DMaterialAnimator& m1) {
                    return Hung{m4.mColor[0], m1.mColor[0]};
                  },
                  [](TAnmSlot& s) {
                    const auto& l = static_cast<TAnmSlotBpk&>(s).mLinks;
                    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function
                    // returning void and this lambda returns Hung.
                    EXPECT_GE(l.size(0), 2u);
                    // Row 0 belongs to animation 0, the one the test selects, and the column is
                    // the entry number.
                    return Hung{&l.row(0)[0], &l.row(0)[1]};
                  }});
  rows.push_back({"a.btp", kAnmBtp, fx::anim_patterns({{"mat4", 0, {{0, 1}}}, {"mat1", 0, {{0, 1}}}}, 2),
                  {N, 1, N, N, 4, N}, {N, 1, N, N, 4, N},
                  [](const Z3DMaterialAnimator& m4, const Z3DMaterialAnimator& m1) {
                    return Hung{m4.mTexNo[0], m1.mTexNo[0]};
                  },
                  [](TAnmSlot& s) {
                    const auto& l = static_cast<TAnmSlotBtp&>(s).mLinks;
                    EXPECT_GE(l.size(0), 2u);
                    return Hung{&l.row(0)[0], &l.row(0)[1]};
                  }});
  rows.push_back({"a.btk", kAnmBtk, fx::anim_tex_srt({srt("mat4"), srt("mat1")}, {}, 10), {N, 1, N, N, 0, N},
                  {N, 1, N, N, 4, N},
                  [](const Z3DMaterialAnimator& m4, const Z3DMaterialAnimator& m1) {
                    return Hung{m4.mTexMatrix[0], m1.mTexMatrix[0]};
                  },
                  [](TAnmSlot& s) {
                    const auto& l = static_cast<TAnmSlotBtk&>(s).mLinks;
                    EXPECT_GE(l.size(0), 2u);
                    return Hung{&l.row(0)[0], &l.row(0)[1]};
                  }});
  // TEV registers may reach any material: all are marked, each with its own index.
  rows.push_back({"a.brk", kAnmBrk,
                  fx::anim_tev_regs({{"mat4", 1, {kHalf, kHalf, kHalf, kHalf}}},
                                    {{"mat1", 2, {kHalf, kHalf, kHalf, kHalf}}}, 10),
                  {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5},
                  [](const Z3DMaterialAnimator& m4, const Z3DMaterialAnimator& m1) {
                    // Registers 1 and 2 repeat the numbers given to the two entries above.
                    return Hung{m4.mTevColor[1], m1.mKonstColor[2]};
                  },
                  [](TAnmSlot& s) {
                    auto& b = static_cast<TAnmSlotBrk&>(s);
                    EXPECT_GE(b.mColorLinks.size(0), 1u);
                    EXPECT_GE(b.mKonstLinks.size(0), 1u);
                    // Colour and konst entries are numbered separately, so each material's link is
                    // element 0 of its own table.
                    return Hung{&b.mColorLinks.row(0)[0], &b.mKonstLinks.row(0)[0]};
                  }});
  return rows;
}

// Mounts an archive holding the case's one animation file and loads it beside a model with six
// materials.
struct RowScene {
  explicit RowScene(const SlotCase& c) : row(fx::material_row(6)) {
    kvr::fixtures::ArchiveBuilder b("scene");
    b.addFile(b.addDirectory(0, "row"), c.file, c.bytes);
    // The mount has to come before the load, whose path joins the archive name "scene" and the
    // directory "row".
    archive = std::make_unique<Mounted>(b);
    data.load("/scene/row", nullptr);
    if (row.model != nullptr) instance = std::make_unique<Z3DModelInstance>(row.model, 0, 1);
  }
  ~RowScene() {
    // Runs before any member is destroyed, so the model is still there when its instance is
    // released.
    if (instance) instance->release();
  }
  const Z3DMaterialAnimator* animator(std::uint32_t m) const {
    const Z3DMaterialAnimator* a = row.model->mMaterials[m]->mAnimator;
    // An animator that fails the validity check becomes null, which the test's ASSERT_NE then
    // reports.
    return Z3DAnimatorValid(a) ? a : nullptr;
  }

  // Members are destroyed from the bottom up: the instance goes before the model it was built on,
  // and the data before the archive it was loaded from.
  LoadedModel row;
  std::unique_ptr<Mounted> archive;
  TAnmModelData data;
  std::unique_ptr<Z3DModelInstance> instance;
};

TEST(AnmSlots, EachMaterialKindMarksLinksAndUnlinksItsMaterials) {
  for (const SlotCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    RowScene s(c);
    ASSERT_NE(s.row.model, nullptr);
    TAnmModel wrapper(&s.data);
    wrapper.setModel(s.instance.get(), 0);
    TAnmSlot* slot = wrapper.mSlots[c.kind];
    ASSERT_NE(slot, nullptr);

    Markers marked;
    marked.fill(N);
    // Selecting comes first, since mapMaterials below reports the entries that this call bound.
    slot->setByIndex(0, marked.data());
    EXPECT_EQ(marked, c.marked);
    // A fresh array, so that marks left by the selection cannot hide ones that mapMaterials fails
    // to write.
    Markers mapped;
    mapped.fill(N);
    slot->mapMaterials(mapped.data());
    EXPECT_EQ(mapped, c.mapped);

    const Z3DMaterialAnimator* m4 = s.animator(4);
    const Z3DMaterialAnimator* m1 = s.animator(1);
    ASSERT_NE(m4, nullptr);
    ASSERT_NE(m1, nullptr);
    slot->apply();
    // These are addresses inside the slot's own tables, so a link that apply left null would not
    // match them.
    const Hung own = c.own(*slot);
    const Hung hung = c.hung(*m4, *m1);
    EXPECT_EQ(hung.mat4, own.mat4);
    EXPECT_EQ(hung.mat1, own.mat1);
    slot->remove();
    const Hung left = c.hung(*m4, *m1);
    EXPECT_EQ(left.mat4, nullptr);
    EXPECT_EQ(left.mat1, nullptr);
  }
}

// Entry e's link names entry e of the animation that holds it.
TEST(AnmSlots, LinksNumberTheEntriesOfTheirAnimation) {
  std::vector<fx::ColorEntry> colors(3);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i].material = "mat" + std::to_string(i);
    colors[i].rgba = {kHalf, kHalf, kHalf, kHalf};
  }
  // RowScene reads only the file name and the bytes; the empty markers and functions are not used
  // here.
  SlotCase c{"a.bpk", kAnmBpk, fx::anim_colors(colors, 4), {}, {}, {}, {}};
  RowScene s(c);
  ASSERT_NE(s.data.mBpk, nullptr);
  // Built straight from the loaded list with no model set, so the links must already be numbered
  // by the constructor.
  TAnmSlotBpk slot(s.data.mBpk);
  // One file gives one row, and its three colours give three links. Both are asserted because the
  // loop indexes by them.
  ASSERT_EQ(slot.mLinks.mCount, 1u);
  ASSERT_EQ(slot.mLinks.size(0), 3u);
  for (std::uint16_t e = 0; e < 3; ++e) {
    EXPECT_EQ(slot.mLinks.row(0)[e].mEntry, e);
    EXPECT_EQ(slot.mLinks.row(0)[e].mAnim, s.data.mBpk->mAnims[0]);
  }
}

}  // namespace
