// The sun's copy in the mirror scene: a "sun_mirror" map object placed as the sun, added to the
// stage's mirror scene, and moved with the sun to its far place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Map/objects/MapStaticObj.h"
#include "Map/sky/Sun.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"

namespace {

// 鏡シーン, 太陽in鏡
constexpr char kMirrorScene[] = "\x8B\xBE\x83\x56\x81\x5B\x83\x93";
constexpr char kSunInMirror[] = "\x91\xBE\x97\x7A" "in" "\x8B\xBE";

TEST(SunMirror, TheCopyJoinsTheMirrorSceneAndFollowsTheSun) {
  for (bool hasScene : {true, false}) {
    SCOPED_TRACE(hasScene);
    TViewObjPtrListT scene(hasScene ? kMirrorScene : "another group");
    TNameRefFactory factory;
    factory.mRoot = &scene;
    TNameRefFactory* previous = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);

    TSunModel sun("sun", false);
    sun.mPosition = {100, 5000, -2000};
    sun.mRotation = {0, 45, 0};
    sun.mScale = {4, 4, 4};
    ::testing::internal::CaptureStderr();
    sun.makeMirrorCopy();
    sun.makeMirrorCopy();  // once only
    ::testing::internal::GetCapturedStderr();
    std::unique_ptr<MapStaticObj> mirror(sun.mMirror);
    ASSERT_NE(mirror, nullptr);
    EXPECT_STREQ(mirror->mName, kSunInMirror);
    ASSERT_NE(mirror->mKind, nullptr);
    EXPECT_STREQ(mirror->mKindName, "sun_mirror");
    EXPECT_EQ(mirror->mPosition.y, 5000.0f);
    EXPECT_EQ(mirror->mRotation.y, 45.0f);
    EXPECT_EQ(mirror->mScale.x, 4.0f);
    EXPECT_EQ(scene.mChildren.size(), hasScene ? 1u : 0u);

    // The eye at the origin, the sun straight ahead at 250000.
    TSkyEnv env;
    env.hasCamera = true;
    Vec eye{0, 0, 0}, up{0, 1, 0}, target{0, 0, -1};
    MTXMakeViewMatrix(env.view, &eye, &up, &target);
    MTXMakePerspectiveProjection(env.projection, 90.0f, 1.0f, 1.0f, 1000000.0f);
    sun.mPosition = {0, 0, -1000};
    sun.movement(env);
    EXPECT_FLOAT_EQ(mirror->mPosition.z, -250000.0f);
    EXPECT_FLOAT_EQ(mirror->mPosition.x, 0.0f);

    TNameRefFactory::setInstance(previous);
  }
}

}  // namespace
