// The talk window's Japanese build beside the others: its system-message numbers, the message with
// its own sounds, two-byte cells, rows spaced by glyph width under the Japanese behaviour, the
// fade steps, and texts that end inside a two-byte character.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/Screen/talk_rig.h"

namespace talk_jp_test {

using port::Region;
using talk_rig::Rig;

constexpr std::uint32_t kPressA = 0x20000;

struct Npc : TLiveActor {
  Npc(std::uint32_t kind, float scale) : TLiveActor("npc") {
    mActorKind = kind;
    mScale = {scale, scale, scale};
  }
};

// Widths by the code of a cell's first byte: 0x82 (sign-extended -126) 24, 0x83 (-125) 16,
// a single byte 10.
class SjisWidths : public talk_rig::FixedFont {
public:
  void getWidthEntry(int code, ZTLWidthEntry* out) const override {
    *out = {0, std::uint8_t(code == -126 ? 24 : code == -125 ? 16 : 10)};
  }
};

struct World : talk_rig::World {
  std::int32_t behaviour() override { return behaviourValue; }
  std::int32_t behaviourValue = 0;
};

// A rig of the Japanese build (or another), the language flag at 256 as the Japanese build keeps it.
struct JpRig : Rig {
  JpRig(Region region, const std::vector<std::string>& texts, std::int32_t behaviour = 0) : Rig(texts) {
    jpWorld.behaviourValue = behaviour;
    jpWorld.flags[0xA0001] = 256;
    talk.mWorld = &jpWorld;
    talk.mRegion = region;
    talk.mUsRules = region != Region::Europe;
    talk.bind(&window, &board, &widths);
    talk.complete();
  }
  SjisWidths widths;
  World jpWorld;
};

TEST(TalkJapan, APartnersSystemMessageByBuild) {
  struct Case {
    std::uint32_t kind;
    float scale;
    std::int32_t european, japanese;
  };
  // The rig's system file has entries 0..49: the European 50 falls back to entry 4.
  const Case cases[] = {
      {0x4000001, 1.0f, 40, 35}, {0x4000009, 0.5f, 46, 41}, {0x400000A, 1.0f, 44, 39}, {0x400000D, 0.5f, 49, 44},
      {0x400000E, 1.0f, 41, 36}, {0x4000012, 0.5f, 47, 42}, {0x4000013, 1.0f, 45, 40}, {0x4000015, 0.5f, 4, 45},
      {0x4000016, 1.0f, 42, 37},
  };
  for (const Region region : {Region::Japan, Region::Europe, Region::US}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "region " << static_cast<int>(region) << " kind " << std::hex << c.kind);
      JpRig rig(region, {"stage"});
      Npc npc(c.kind, c.scale);
      rig.jpWorld.happy = true;
      rig.jpWorld.partnerActor = &npc;
      rig.talk.setTalkMsgID(0x10000, 0);
      const std::int32_t id = region == Region::Japan ? c.japanese : c.european;
      EXPECT_EQ(id, rig.talk.mMessageId);
      EXPECT_EQ("system " + std::to_string(id), rig.line(0));
    }
  }
}

TEST(TalkJapan, TheMessageWithItsOwnSounds) {
  struct Case {
    Region region;
    std::int32_t id;
    bool own;
  };
  const Case cases[] = {{Region::Japan, 25, true}, {Region::Japan, 30, false}, {Region::Europe, 30, true},
                        {Region::Europe, 25, false}, {Region::US, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << static_cast<int>(c.region) << " entry " << c.id);
    JpRig rig(c.region, {});
    rig.talk.setTalkMsgID(c.id, 1);
    ASSERT_EQ(c.id, rig.talk.mMessageId);
    rig.talk.startTalk(nullptr);
    EXPECT_EQ(c.own, rig.jpWorld.count(18504));
    EXPECT_EQ(c.own ? 0 : 1, rig.jpWorld.duckWithSound);
    for (int i = 0; i < 2000 && !(rig.talk.mState == 5 && rig.talk.mCursors[0]->mVisible != 0); ++i) rig.frame();
    ASSERT_EQ(5, rig.talk.mState);
    rig.jpWorld.sounds.clear();
    rig.pad.mActionsStarted = kPressA;
    TGfxContext context;
    rig.talk.perform(0x3, context);
    EXPECT_EQ(c.own, rig.jpWorld.count(18513));
    EXPECT_EQ(c.own ? 0 : 1, rig.jpWorld.duckEnd);
  }
}

// A row of two-byte characters: each cell holds one character; the row ends at the first cell whose
// parameter passes the cut. Its vertical position's constant is -37 (Japanese behaviour) or -40.
TEST(TalkJapan, RowsByGlyphWidthOrByPlainAdvance) {
  std::string row;
  for (int k = 0; k < 30; ++k) row += "\x82\xA0";
  struct Case {
    std::int32_t behaviour, language;
    double advance;  // per cell, before the curve's scale
    double cut;
    int constant;
  };
  const Case cases[] = {
      {0, 256, 24, 1.1, -37},
      {1, 256, 24 * 0.7 + 4, 1.05, -40},
      {2, 256, 24 * 0.7 + 4, 1.05, -40},
      {0, 0, 24 * 0.7 + 4, 1.1, -37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "behaviour " << c.behaviour << " language " << c.language);
    JpRig rig(Region::Japan, {row}, c.behaviour);
    rig.jpWorld.flags[0xA0001] = c.language;
    rig.talk.setTalkMsgID(0x10000, 0);
    const double scale = rig.talk.mCurveScale;
    int cut = 0;
    while (static_cast<float>((cut + 1) * c.advance * scale) <= c.cut) ++cut;
    ASSERT_LT(cut, 29);
    EXPECT_EQ(cut, rig.talk.mLastColumn[0]);
    for (int k = 0; k <= cut; ++k) {
      SCOPED_TRACE(k);
      const Z2DTextBoxPane* cell = rig.talk.cell(0, k);
      EXPECT_EQ(std::string("\x82\xA0"), cell->text());
      EXPECT_EQ(20, cell->mFontSizeX) << "the character size stays as made";
      EXPECT_EQ(24, cell->mFontSizeY);
    }
    // The first cell: from the curve's start, turned by the chord to t = advance x scale.
    float qx, qy, bx, by;
    rig.talk.curvePoint(0, 0.0f, &qx, &qy);
    rig.talk.curvePoint(0, static_cast<float>(c.advance * scale), &bx, &by);
    const double a = std::atan2(by - qy, bx - qx);
    const double angle = bx > 0 ? -std::fabs(a) : std::fabs(a);
    const double ry = qx * std::sin(angle) + qy * std::cos(angle);
    EXPECT_NEAR(rig.talk.cell(0, 0)->mRect.y1, c.constant - std::lround(ry), 1);
  }
}

// Mixed widths: a wider character moves the next one further along the curve.
TEST(TalkJapan, EachCellAdvancesByItsFirstBytesWidth) {
  JpRig rig(Region::Japan, {"\x82\xA0\x83\x41" "a\x82\xA0"});
  rig.talk.setTalkMsgID(0x10000, 0);
  const double scale = rig.talk.mCurveScale;
  const double ends[] = {24 * scale, 40 * scale, 50 * scale, 74 * scale};
  EXPECT_EQ("\x82\xA0\x83\x41" "a\x82\xA0", rig.line(0));
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    float qx, qy, bx, by;
    rig.talk.curvePoint(0, static_cast<float>(ends[k - 1]), &qx, &qy);
    rig.talk.curvePoint(0, static_cast<float>(ends[k]), &bx, &by);
    const double a = std::atan2(by - qy, bx - qx);
    const double angle = bx > 0 ? -std::fabs(a) : std::fabs(a);
    const double rx = qx * std::cos(angle) - qy * std::sin(angle);
    EXPECT_NEAR(rig.talk.cell(0, k)->mRect.x1, std::lround(rx), 1);
    EXPECT_NEAR(rig.talk.cell(0, k)->mAngle, angle * 180 / M_PI, 0.01);
  }
}

TEST(TalkJapan, SymbolsTakeTheTextsColourAndSize) {
  JpRig rig(Region::Japan, {"$*#"});
  rig.talk.setTalkMsgID(0x10000, 0);
  for (int k = 0; k < 3; ++k) {
    const Z2DTextBoxPane* cell = rig.talk.cell(0, k);
    EXPECT_EQ(255, cell->mCharColor.r);
    EXPECT_EQ(255, cell->mCharColor.g);
    EXPECT_EQ(255, cell->mCharColor.b);
    EXPECT_EQ(20, cell->mFontSizeX);
    EXPECT_EQ(24, cell->mFontSizeY);
  }
}

TEST(TalkJapan, FadeStepsByBehaviour) {
  struct Case {
    std::int32_t behaviour;
    std::int16_t normal, hurried;
  };
  const Case cases[] = {{0, 32, 90}, {1, 64, 128}, {2, 64, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    JpRig rig(Region::Japan, {"\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"}, c.behaviour);
    rig.talk.setTalkMsgID(0x10000, 1);
    EXPECT_EQ(c.normal, rig.talk.mAlphaStep);
    rig.talk.mPrevCell = 4;
    rig.pad.mActions = kPressA;
    rig.talk.revealText();
    EXPECT_EQ(c.hurried, rig.talk.mAlphaStep);
  }
}

// A first byte whose second is the terminator ends the text: the next entry's text is not read.
TEST(TalkJapan, AFirstByteBeforeTheTerminatorEndsTheText) {
  for (const std::uint8_t board : {0, 1}) {
    SCOPED_TRACE(int(board));
    JpRig rig(Region::Japan, {"ab\x82", "NEXT"});
    rig.talk.setTalkMsgID(0x10000, 0);
    rig.talk.mBoardMode = board;
    rig.talk.mPageOffset = 0;
    rig.talk.mEnded = 0;
    rig.talk.layoutPage(&rig.stage, rig.stage.getEntry(0));
    EXPECT_EQ(1, rig.talk.mEnded);
    if (board == 0) {
      EXPECT_EQ("ab", rig.line(0));
      EXPECT_EQ(0, rig.talk.mLineCount);
    } else {
      EXPECT_EQ("ab", std::string(rig.talk.mBoardText->text()));
    }
  }
}

// The choice box keeps the layout's place and angle whatever the camera.
TEST(TalkJapan, TheChoiceBoxKeepsItsPlace) {
  for (const std::int32_t kind : {45, 40}) {
    JpRig rig(Region::Japan, {"hi"});
    const ZTLRect before = rig.talk.mChoiceBox->mRect;
    const float angle = rig.talk.mChoiceBox->mAngle;
    rig.jpWorld.kind = kind;
    rig.talk.setTalkMsgID(0x10000, 1);
    rig.talk.startTalk(nullptr);
    EXPECT_EQ(before.x1, rig.talk.mChoiceBox->mRect.x1) << kind;
    EXPECT_EQ(before.y1, rig.talk.mChoiceBox->mRect.y1) << kind;
    EXPECT_EQ(angle, rig.talk.mChoiceBox->mAngle) << kind;
  }
}

}  // namespace talk_jp_test
