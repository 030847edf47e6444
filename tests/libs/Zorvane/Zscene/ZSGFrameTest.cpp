// Frame passes: masking, couplers, one frame of a display tree, cameras' matrices, the video flip,
// copy controls, draw buffers and the stage interface.
#include <gtest/gtest.h>

#include <cmath>

#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGDrawBuf.h"
#include "tests/libs/Zorvane/Zscene/zsg_test_support.h"

namespace {

using zsg_test::SceneTest;
using zsg_test::trace;
using zsg_test::TTraceObj;
using Lines = std::vector<std::string>;

// A row passes when the trace holds the object's name with the flags that got through. The mask is
// taken out first, so 0x003 under mask 0x0001 arrives as 0x002. A freeze bit works only when the
// caller's flags and the object's mask both carry it: 0x1003 under 0x1000 loses the freeze bit and
// the control bit 0x001 and arrives as 0x002.
TEST_F(SceneTest, RunMaskedTable) {
  const struct {
    std::uint32_t flags;
    std::uint16_t mask;
    const char* performed;  // null: perform is not called
  } cases[] = {
      {0x008, 0x0000, "o 0x8"},
      {0x003, 0x0001, "o 0x2"},
      {0x008, 0x0008, nullptr},            // every bit masked: no call with 0
      {0x1003, 0x1000, "o 0x2"},           // freeze A drops the control step only
      {0x2003, 0x2000, "o 0x2"},           // freeze B likewise
      {0x1003, 0x2000, "o 0x1003"},        // the object carries the other freeze bit
      {0x1001, 0x1000, nullptr},           // nothing left after the control step
      {0x1008, 0x0000, "o 0x1008"},        // the caller's freeze bit alone changes nothing
      {0x20C, 0x0200, "o 0xC"},
  };
  for (const auto& c : cases) {
    // The trace is shared by the rows, so it is emptied before the next object runs.
    trace().clear();
    TTraceObj object("o", c.mask);
    TGfxContext context;
    TViewObj::runMasked(&object, c.flags, context);
    // A null expectation becomes an empty list, which tells "not called" apart from a call with
    // flags of 0.
    EXPECT_EQ(trace(), c.performed ? Lines{c.performed} : Lines{}) << zsg_test::hex(c.flags) << " mask "
                                                                    << zsg_test::hex(c.mask);
  }
}

TEST_F(SceneTest, CouplerRunsOnlyOnDrawingPassesAndWithoutAFirst) {
  TTraceObj first("first"), second("second");
  TViewCoupler both(&first, &second, 1, "<c>");
  TViewCoupler noFirst(nullptr, &second, 1, "<c>");
  TCamConnecter connecter(&first, &second, 0);
  TGfxContext context;
  // Movement and control bits alone reach neither object, so the trace is still empty when the
  // drawing passes below start to fill it.
  both.perform(0x003, context);
  EXPECT_EQ(trace(), Lines{});
  // The trace is not cleared between these three calls. The full coupler gives the first three
  // lines: set-up 0x80 on the first object, the second's drawing, then 0x8 on the first. The one
  // without a first object passes 0xC straight to its second, and the connecter sends its first
  // 0x10 before the second draws.
  both.perform(0x008, context);
  noFirst.perform(0x00C, context);
  connecter.perform(0x008, context);
  EXPECT_EQ(trace(), (Lines{"first 0x80", "second 0x8", "first 0x8", "second 0xC", "first 0x10", "second 0x8"}));
}

// A director's frame over a display root: frame-display group, display coupler, screen group
// holding a viewport coupler (camera and a 3D scene with an actor) and a 2D object.
TEST_F(SceneTest, OneFrameOfADisplayTree) {
  static std::uint8_t frameBuffers[2][16];
  ZSGRenderMode mode{};
  mode.tvMode = 2;
  mode.fbWidth = 640;
  mode.efbHeight = 480;
  mode.xfbHeight = 480;
  mode.viHeight = 480;
  TFrameDisplay display(1, frameBuffers[0], frameBuffers[1], mode);
  TDStageGroup displayRoot(&display);
  TDisplayCoupler stage("<DStageDisp>", 0);
  // The mode's 640 by 480 becomes the copy rectangle that the context must hold after the frame.
  stage.copyControl()->setRectToRenderMode(mode);
  TViewportCoupler view({0, 0, 640, 480}, "<Viewport3D>");
  TTraceObj camera("camera"), actor("actor"), hud("hud");
  KvZ3DScn scene;
  scene.append(&actor);
  view.setCamera(&camera);
  view.setContent(&scene);
  stage.screen()->append(&view);
  stage.screen()->append(&hud);
  displayRoot.append(&stage);
  TViewObjPtrListT movementRoot;
  TTraceObj mover("mover");
  movementRoot.append(&mover);
  // Lines traced while the tree was being built are dropped, so the expected list starts with the
  // frame itself.
  trace().clear();

  // The order matters: the frame is opened, movement runs before drawing, and endFrame flips only
  // after the display root has drawn and copied.
  display.beginFrame();
  TGfxContext context;
  context.copyClearColor = 0xFFFFFFFF;
  TViewObj::runMasked(&movementRoot, 0x003, context);
  context.movementPhase = 0;
  TViewObj::runMasked(&displayRoot, 0x008, context);
  display.endFrame();

  // One 0x008 pass reaches the objects with different bits: the hud gets it as it is, the camera
  // gets 0x10, and the actor inside the 3D scene gets 0x20C. The scene clears both buffers, lets
  // the actor fill them, then draws the opaque buffer 1 ahead of the translucent buffer 2.
  EXPECT_EQ(trace(), (Lines{
                         "mover 0x3",
                         // The viewport set-up goes to GX; the camera projects before the content.
                         "camera 0x10",
                         "viewMatrix",
                         "resetDrawState",
                         "clear 1",
                         "clear 2",
                         "opaque 1",
                         "translucent 2",
                         "actor 0x20C",
                         "drawMode 3",
                         "draw 1",
                         "drawMode 4",
                         "draw 2",
                         "hud 0x8",
                         // The display coupler copies after the screen has drawn.
                         "copyClear",
                         "copyDisplay clear=1",
                         // The first flip configures the progressive mode.
                         "configureMode 0x2",
                         "blank",
                         "commit",
                         "queueFrameBuffer",
                         "unblank",
                         "commit",
                     }));
  // The first frame is drawn for buffer 0, and endFrame then moves the current index on to 1.
  EXPECT_EQ(context.frameBuffer, frameBuffers[0]);
  EXPECT_EQ(context.copyRect, (ZTLRect{0, 0, 640, 480}));
  EXPECT_EQ(context.scissorRect, (ZTLRect{0, 0, 640, 480}));
  EXPECT_EQ(display.mCurrent, 1);
}

TEST_F(SceneTest, SingleBufferingCopiesAtTheEndOfTheFrame) {
  static std::uint8_t frameBuffer[16];
  // Passing the same address twice selects single buffering, which shows in the display flags.
  TFrameDisplay display(1, frameBuffer, frameBuffer, ZSGRenderMode{});
  EXPECT_EQ(display.mDisplayFlags, 0x60);
  TDStageGroup root(&display);
  TDisplayCoupler stage("<DStageDisp>", 0);
  root.append(&stage);
  display.beginFrame();
  TGfxContext context;
  TViewObj::runMasked(&root, 0x008, context);
  EXPECT_EQ(trace(), Lines{}) << "the coupler leaves the copy to the frame's end";
  display.endFrame();
  EXPECT_EQ(trace().back(), "copyDisplay clear=1");
  // The index still advances, although both of its values lead to the same memory here.
  EXPECT_EQ(display.mCurrent, 1);
}

// Compares row by row within 1e-4. The pointer to rows of four floats accepts both the 3-row view
// matrix and the 4-row projection, so the caller has to give the row count.
void expectMatrix(const float (*actual)[4], const float (*expected)[4], int rows, const char* what) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
}

TEST_F(SceneTest, PolarCameraBuildsItsViewAndProjection) {
  // A lambda without captures can write only to static locals, which is how the hook hands back
  // the aspect it was given.
  static float widened;
  ZSGPort().widenCameraAspect = [](float* aspect) {
    widened = *aspect;
    *aspect = 16.0f / 9.0f;
  };
  TPolarCamera camera;
  camera.mAngleX = 20.0f;
  camera.mAngleY = 35.0f;
  camera.mAngleZ = 10.0f;
  camera.mDistance = 500.0f;
  TGfxContext context;
  camera.perform(0x004, context);
  EXPECT_EQ(widened, 4.0f / 3.0f);

  // Ry(-angleY) T(0, 0, -distance) Rz(-angleZ) Rx(-angleX), composed with the matrix library.
  constexpr float kRad = 0.017453292f;
  // Read from the right, a point is turned about x, then z, moved back by the distance, and turned
  // about y last. The angles are negated and converted to radians, so 20 degrees becomes about
  // -0.349.
  Mtx ry, t, rz, rx, a, b, expected;
  MTXMakeRotation(ry, 'y', -35.0f * kRad);
  MTXMakeTranslation(t, 0, 0, -500.0f);
  MTXMakeRotation(rz, 'z', -10.0f * kRad);
  MTXMakeRotation(rx, 'x', -20.0f * kRad);
  MTXMultiplyMatrix(ry, t, a);
  MTXMultiplyMatrix(a, rz, b);
  MTXMultiplyMatrix(b, rx, expected);
  expectMatrix(context.view, expected, 3, "view");

  Mtx44 projection;
  // The expected matrix uses the hook's 16:9 and not the camera's own 4:3, so the test fails if
  // the projection is built before the hook has run.
  MTXMakePerspectiveProjection(projection, 45.0f, 16.0f / 9.0f, 50.0f, 10000.0f);
  expectMatrix(context.projection, projection, 4, "projection");
  EXPECT_EQ(context.nearZ, 50.0f);
  EXPECT_EQ(context.farZ, 10000.0f);

  trace().clear();
  TGfxContext untouched;
  camera.perform(0x008, untouched);
  EXPECT_EQ(untouched.nearZ, 0.0f) << "a drawing pass alone builds nothing";
}

TEST_F(SceneTest, LookAtCameraAndOrthographicSpans) {
  TLookAtCamera look;
  look.mPosition = {0, 100, 200};
  look.mTarget = {0, 0, 0};
  TGfxContext context;
  // Bit 0x010 is the one the couplers send to a camera ahead of the content.
  look.perform(0x010, context);
  Mtx view;
  MTXMakeViewMatrix(view, &look.mPosition, &look.mUp, &look.mTarget);
  expectMatrix(context.view, view, 3, "look-at view");

  static int widenings;
  ZSGPort().widenOrthoSpan = [](float* left, float* right) {
    ++widenings;
    *left -= 100.0f;
    *right += 100.0f;
  };
  // Only a span of 600 is widened, wherever it starts: 0 to 600 becomes -100 to 700 and 20 to 620
  // becomes -80 to 720, while 0 to 640 stays as it is.
  const struct {
    float left, right;
    float expectedLeft;
  } cases[] = {{0, 600, -100}, {0, 640, 0}, {20, 620, -80}};
  for (const auto& c : cases) {
    widenings = 0;
    TOrthoProj ortho;
    ortho.mLeft = c.left;
    ortho.mRight = c.right;
    ortho.mTop = 0;
    ortho.mBottom = 480;
    ortho.mPosition = {5, 6, 7};
    ortho.perform(0x004, context);
    Mtx44 expected;
    // The right edge moves by 100 exactly when the left edge does, so the row needs to state only
    // the left one.
    const float span = c.expectedLeft == c.left ? 0.0f : 100.0f;
    MTXMakeOrthoProjection(expected, 0, 480, c.expectedLeft, c.right + span, -1.0f, 1.0f);
    expectMatrix(context.projection, expected, 4, "ortho");
    EXPECT_EQ(ortho.mLeft, c.left) << "the widening works on copies";
    // The position goes into the view's translation column without a change of sign.
    EXPECT_EQ(context.view[1][3], 6.0f);
  }
}

TEST(ZSGActorMatrix, RotationAboutZByNinetyMapsXOntoY) {
  Mtx base;
  // The rotation is in degrees and the translation comes after it: (1, 0, 0) turns to (0, 1, 0)
  // and lands on (10, 21, 30).
  KvZ3DAct::makeBaseMatrix({10, 20, 30}, {0, 0, 90}, base);
  Vec x{1, 0, 0}, out;
  MTXTransformPoint(base, &x, &out);
  EXPECT_NEAR(out.x, 10.0f, 1e-5f);
  EXPECT_NEAR(out.y, 21.0f, 1e-5f);
  EXPECT_NEAR(out.z, 30.0f, 1e-5f);
  // Rotation x is applied negated: +90 about x takes y onto -z.
  KvZ3DAct::makeBaseMatrix({0, 0, 0}, {90, 0, 0}, base);
  Vec y{0, 1, 0};
  MTXTransformPoint(base, &y, &out);
  EXPECT_NEAR(out.z, -1.0f, 1e-5f);
}

TEST_F(SceneTest, CopyRectanglesAndClears) {
  // Edges are rounded to even numbers towards the inside, the first pair up and the second pair
  // down, and only then put in order. So 11 and 1 become 12 and 0 and are stored as 0 and 12,
  // larger than the rectangle given.
  const struct {
    ZTLRect in, stored;
  } rects[] = {{{1, 1, 11, 11}, {2, 2, 10, 10}}, {{11, 11, 1, 1}, {0, 0, 12, 12}}, {{-3, 5, 7, 9}, {-2, 6, 6, 8}}};
  for (const auto& r : rects) {
    TEfbCtrlDisp control;
    control.setRect(r.in);
    EXPECT_EQ(control.mRect, r.stored) << r.in.x1 << "," << r.in.y1 << "," << r.in.x2 << "," << r.in.y2;
  }
  // The last argument has one bit for each clear to keep. With 7 there is nothing to set and the
  // call returns false; with 3 one clear is left to change.
  EXPECT_FALSE(ZSGSetCopyClear(0, 0, 7));
  EXPECT_EQ(trace(), Lines{}) << "keeping all three clears changes nothing";
  EXPECT_TRUE(ZSGSetCopyClear(0, 0, 3));
  EXPECT_EQ(trace(), Lines{"copyClear"});
}

TEST_F(SceneTest, TextureCopyWithoutAnImageSetsUpButCopiesNothing) {
  static int copies;
  copies = 0;
  ZSGPort().copyTex = [](void*, bool) { ++copies; };
  TEfbCtrlTex copy("<EfbCtrlTex>", 0);
  copy.setRect({0, 0, 64, 64});
  TGfxContext context;
  // Pass 0x080 only sets the rectangle up and 0x008 does the copy, so the context is filled in
  // even while there is no image.
  copy.perform(0x080, context);
  EXPECT_EQ(context.copyRect, (ZTLRect{0, 0, 64, 64}));
  copy.perform(0x008, context);
  EXPECT_EQ(copies, 0);
  static std::uint8_t image[64];
  copy.mImage = image;
  copy.perform(0x008, context);
  EXPECT_EQ(copies, 1);
}

TEST_F(SceneTest, DrawBufferBecomesTheBufferItsModeNames) {
  const struct {
    std::uint32_t mode;
    Lines onDrawBuf;
  } cases[] = {{4, {"translucent 1"}}, {3, {"opaque 1"}}, {1, {"opaque 1"}}, {7, {"opaque 1", "translucent 1"}}};
  for (const auto& c : cases) {
    // Every row expects an empty trace and a buffer numbered 1, so the hooks are installed afresh.
    zsg_test::installTracingHooks();
    TDrawBufObj buffer(c.mode, 8, "<DrawBufObj>");
    TGfxContext context;
    // Bit 4 of the mode selects the translucent slot and the lower bits the opaque one, so 3 sets
    // opaque alone and 7 sets both.
    buffer.perform(0x400, context);
    EXPECT_EQ(trace(), c.onDrawBuf) << "mode " << c.mode;
    trace().clear();
    // Both bits in one call clear the buffer first and draw it afterwards.
    buffer.perform(0x088, context);
    EXPECT_EQ(trace(), (Lines{"clear 1", "drawMode " + std::to_string(c.mode), "draw 1"})) << "mode " << c.mode;
  }
}

TEST_F(SceneTest, ThreeDSceneOnMovementPassesDrawsNothing) {
  KvZ3DScn scene;
  TTraceObj child("child");
  scene.append(&child);
  TGfxContext context;
  // The child gets the flags unchanged, without the bits added for drawing, and no buffer is
  // cleared or drawn.
  scene.perform(0x003, context);
  EXPECT_EQ(trace(), Lines{"child 0x3"});
}

TEST_F(SceneTest, StageInterfaceReachesActorsAndCamerasOnly) {
  TLight light;
  KvZ3DAct actor;
  TOrthoProj ortho;
  EXPECT_EQ(ZSGStageInterfaceOf(&light), nullptr);
  TStageObject* act = ZSGStageInterfaceOf(&actor);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->kind(), TStageObject::kActor);
  Vec position{1, 2, 3}, read{};
  static_cast<TStageActor*>(act)->setPosition(&position);
  EXPECT_EQ(actor.mPosition.y, 2.0f);
  auto* camera = static_cast<TStageCamera*>(ZSGStageInterfaceOf(&ortho));
  // A null pointer stays null through static_cast, so this check still catches a missing
  // interface.
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getFovy(), 0.0f);
  EXPECT_EQ(camera->getFar(), 1.0f);
  camera->setFlags(5);
  EXPECT_EQ(ortho.mCameraFlags, 5);

  TStageLight* stageLight = &light;
  stageLight->setFlags(9);
  EXPECT_EQ(stageLight->getFlags(), 0);
  stageLight->setLightType(3);
  EXPECT_EQ(stageLight->getLightType(), 1u) << "only type 1 is accepted";
  // The field is written directly because setLightType refuses 2.
  light.mLightType = 2;
  stageLight->setPosition(&position);
  EXPECT_EQ(stageLight->getPosition(&read)->x, 0.0f) << "type 2 ignores position writes";
  GXColor colour{1, 2, 3, 4}, out{};
  stageLight->setColor(&colour);
  // Type 2 ignores positions but still takes a colour.
  EXPECT_EQ(stageLight->getColor(&out)->b, 3);
}

TEST_F(SceneTest, LightMapSkipsEntriesWithoutAnObject) {
  TTraceObj lamp("lamp");
  TLightMap map;
  TLightMap::Entry entries[] = {{5, nullptr}, {2, &lamp}};
  map.mEntries = entries;
  map.mCount = 2;
  TGfxContext context;
  map.perform(0x008, context);
  EXPECT_EQ(trace(), Lines{});
  // Bit 0x020 is what makes the map run its entries; 0x008 alone did nothing above. The entry with
  // slot 5 has no object and is passed over.
  map.perform(0x028, context);
  EXPECT_EQ(trace(), Lines{"lamp 0x28"}) << "called directly, with the incoming bits";
  EXPECT_EQ(context.lightSlot, 2);
  // The entries are a local array declared after the map and so are gone before the map is
  // destroyed. Detaching them keeps its destructor away from them.
  map.mEntries = nullptr;
  map.mCount = 0;
}

}  // namespace
