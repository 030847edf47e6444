// The player's and the water gun's parameter files as a stage sees them: every block on its
// defaults without files, the stage's "/map/params" folder before the parameter archive's root,
// and values from the disc that would index or size out of range put back to their defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Player/Ruvio.h"
#include "System/ParamBlock.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tests/src/Strategic/mounted_archive.h"

namespace {

namespace fx = kvr::fixtures;

// The low n bytes of v, highest first, as the parameter files store numbers: be(5, 2) gives 00 05.
// Anything above n bytes is cut off.
std::vector<std::uint8_t> be(std::uint32_t v, int n) {
  std::vector<std::uint8_t> b;
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}
// One record of a parameter file: the hash of the name, the name, the width in bytes and the value
// in that width. The width should match the parameter's own type, such as 2 for mHPMax and 4 for
// mAmountMax.
fx::ParamFileEntry entry(const std::string& name, std::uint32_t value, int width) {
  return {fx::param_name_hash(name), name, static_cast<std::uint32_t>(width), be(value, width)};
}

TEST(PlayerFiles, EveryBlockOnItsDefaultsWithoutFiles) {
  // The binding belongs to the class, not to a player, so one left by another test would let files
  // change the defaults checked here.
  TParamBlock::unbindArchives();
  TRuvio p;
  ruvio::TPlayerParams& params = p.mParams;
  // A set, so two blocks with the same path would count once and the total would fall short of 73.
  std::set<std::string> paths;
  for (TParamBlock* b : params.mBlocks) {
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->mFirst, nullptr) << b->mPath;
    EXPECT_EQ(std::strncmp(b->mPath, "/Ruvio/", 7), 0) << b->mPath;
    paths.insert(b->mPath);
  }
  EXPECT_EQ(paths.size(), 73u) << "73 files, each its own block";
  // The first and last entries pin the order of the table at both ends.
  EXPECT_EQ(params.mBlocks[0], &params.mRuvio);
  EXPECT_EQ(params.mBlocks[72], &params.mOption);
  EXPECT_STREQ(params.mBlocks[34]->mPath, "/Ruvio/SlipParamAll.prm");  // after 32 blocks and the first two slips
  std::set<std::string> gunPaths;
  for (const ruvio::TWaterNozzleParams& b : p.mWaterGun.mParams.mNozzle) gunPaths.insert(b.mPath);
  gunPaths.insert(p.mWaterGun.mParams.mGun.mPath);
  EXPECT_EQ(gunPaths.size(), 8u) << "the burst file serves two blocks";
  // Values of the tables, and nothing put back.
  EXPECT_EQ(params.mRuvio.mHPMax.get(), 8);
  EXPECT_EQ(params.mController.mStickRotateTime.get(), 24);
  EXPECT_FLOAT_EQ(params.mOption.mXMin.get(), 846.0f);
  EXPECT_FLOAT_EQ(params.mOption.mZ.get(), -1000.0f);
  EXPECT_EQ(p.mWaterGun.mParams.mNozzle[ruvio::TWaterGunParamSet::kTurbo].mAmountMax.get(), 2100);
  EXPECT_FLOAT_EQ(p.mWaterGun.mParams.mNozzle[ruvio::TWaterGunParamSet::kSpray].mNum.get(), 1.0f);
  EXPECT_FLOAT_EQ(p.mWaterGun.mParams.mGun.mHoverHeight.get(), 160.0f);
  EXPECT_EQ(params.checkValues(), 0);
  EXPECT_EQ(p.mWaterGun.mParams.checkValues(), 0);
}

TEST(PlayerFiles, TheStageFolderComesFirstAndBadValuesKeepTheirDefaults) {
  // Archives hold lower-case names; the lookup folds the case of the path.
  fx::ArchiveBuilder scene("scene");
  // addDirectory returns the index that later calls take as the parent; 0 is the archive's root.
  const std::size_t map = scene.addDirectory(0, "map");
  const std::size_t stageRuvio = scene.addDirectory(scene.addDirectory(map, "params"), "ruvio");
  // The stage says 5 and the root 3, while the default is 8, so the value read tells which source
  // was used.
  scene.addFile(stageRuvio, "ruvio.prm", fx::param_file({entry("mHPMax", 5, 2)}));
  fx::ArchiveBuilder root("params");
  const std::size_t ruvioDir = root.addDirectory(0, "ruvio");
  root.addFile(ruvioDir, "ruvio.prm", fx::param_file({entry("mHPMax", 3, 2)}));
  root.addFile(ruvioDir, "controller.prm", fx::param_file({entry("mStickRotateTime", 60, 2),
                                                           entry("mLengthMultTimes", 3, 2)}));
  root.addFile(ruvioDir, "graffito.prm", fx::param_file({entry("mSinkTime", 0, 2)}));
  const std::size_t gun = root.addDirectory(ruvioDir, "watergun");
  // Two bad values beside a good one in the same file: the attack of 7 is kept while type and
  // amount go back to their defaults, so values are judged one by one.
  root.addFile(gun, "nozzledeformbomb.prm", fx::param_file({entry("mType", 17, 2), entry("mAmountMax", 0, 4),
                                                            entry("mAttack", 7, 2)}));
  // Type 16 is accepted where 17 is not, which marks the upper end of the range.
  root.addFile(gun, "nozzletrgturbo.prm", fx::param_file({entry("mType", 16, 2), entry("mAmountMax", 900, 4)}));
  Mounted a(scene), b(root);
  ASSERT_TRUE(a.ok() && b.ok());
  // Both files must be reachable before the player is built, or an archive that failed to serve
  // them would look like a fault in the order of lookup.
  ASSERT_NE(ZCOFileLoader::getResourceByPath("/scene/map/params/Ruvio/Ruvio.prm"), nullptr);
  ASSERT_NE(ZCOFileLoader::getResourceByPath("/params/Ruvio/Ruvio.prm"), nullptr);
  // The files are read while the player is constructed, so the binding has to come before it. It
  // is taken off straight after; the values stay in the blocks and later tests start unbound.
  TParamBlock::bindArchives();
  TRuvio p;
  TParamBlock::unbindArchives();
  const ruvio::TPlayerParams& params = p.mParams;
  EXPECT_EQ(params.mRuvio.mHPMax.get(), 5) << "the stage's folder first";
  // The starting health follows the value loaded from the file, not the default of 8.
  EXPECT_EQ(p.mHealth, 5);
  EXPECT_EQ(params.mController.mLengthMultTimes.get(), 3) << "the root when the stage has none";
  EXPECT_EQ(params.mController.mStickRotateTime.get(), 24) << "60 would run past the stick history";
  EXPECT_EQ(params.mGraffito.mSinkTime.get(), 240) << "a sink time of 0 would divide by 0";
  const ruvio::TWaterGunParamSet& g = p.mWaterGun.mParams;
  for (std::int32_t burst : {ruvio::TWaterGunParamSet::kSprayBurst, ruvio::TWaterGunParamSet::kTarboBurst}) {
    EXPECT_EQ(g.mNozzle[burst].mAttack.get(), 7) << "read for both burst parts";
    EXPECT_EQ(g.mNozzle[burst].mType.get(), 0) << "no drop type 17";
    EXPECT_EQ(g.mNozzle[burst].mAmountMax.get(), 2100) << "no empty tank";
  }
  EXPECT_EQ(g.mNozzle[ruvio::TWaterGunParamSet::kTurbo].mType.get(), 16);
  EXPECT_EQ(g.mNozzle[ruvio::TWaterGunParamSet::kTurbo].mAmountMax.get(), 900);
}

}  // namespace
