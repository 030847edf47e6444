// The talk window in the stage: its files, the world it asks (director, camera, sound, flags, HUD)
// and its drawing.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/CameraKinds.h"
#include "Camera/PolarSubCamera.h"
#include "Screen/ScreenCommon.h"
#include "Screen/Talk2D.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGNameRef.h"
#include "port/build_info.h"
#include "port/qol.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/console/os/os.h"

namespace {

// Ties the talk window to the running game. The world class answers the window's questions from
// the director, camera, sound, flag and HUD objects, and gives a neutral answer or does nothing
// when the one it needs is not there. Loading settles the region's rules first, because file paths
// depend on them, then builds the two screens and hands them to bind; afterLoad finishes the cells
// and only then looks up scene objects by name. Drawing shows one of the two layouts in states 4
// to 8, after a single invisible warm-up pass.
class TStageTalkWorld : public TTalkWorld {
public:
  bool talking() override {
    TRuvDirector* d = TRuvDirector::current();
    return d != nullptr && d->mDemoState == TRuvDirector::kDemoTalking;
  }
  TLiveActor* partner() override {
    TRuvDirector* d = TRuvDirector::current();
    return d != nullptr ? d->mTalkPartner : nullptr;
  }
  std::uint32_t partnerKind(TLiveActor* p) override { return p != nullptr ? p->mActorKind : 0; }
  bool partnerHappy(TLiveActor* p) override {
    const auto* npc = dynamic_cast<const TNpcBase*>(p);
    return npc != nullptr && npc->mHappy;
  }
  Vec partnerScale(TLiveActor* p) override { return p != nullptr ? p->mScale : Vec{1.0f, 1.0f, 1.0f}; }
  std::int32_t flag(std::uint32_t id) override {
    return TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(id) : 0;
  }
  TNameRef* findObject(const char* name) override { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }
  std::int32_t fruitCount(TNameRef* basket, std::int32_t type) override { return standin::fruitBasketCount(basket, type); }
  void sound(std::uint32_t id) override { startSoundNoPosGated(id); }
  // An id the sound gate refuses starts nothing, so the music already playing goes on.
  void music(std::uint32_t id) override {
    if (RSound* s = RSound::instance(); s != nullptr && s->passesGate(id)) RSBgm::startBGM(id);
  }
  void ducking(bool start, bool withSound) override {
    RSound* s = RSound::instance();
    if (s == nullptr) return;
    if (start) {
      s->startTalkDucking(withSound);
    } else {
      s->endTalkDucking();
    }
  }
  std::int32_t cameraKind() override { return gpCamera != nullptr ? gpCamera->mKind : -1; }
  // Without a camera this answers true, so a caller waiting for the camera is not held up.
  bool cameraSettled() override {
    return gpCamera == nullptr || (isTalkKind(gpCamera->mKind) && !gpCamera->isInbetweenActive());
  }
  // The partner counts as small only when all three axes are under 0.7: a scale of 0.6, 0.6, 0.8
  // gets the ordinary camera.
  void startTalkCamera(TLiveActor* p) override {
    if (gpCamera == nullptr) return;
    const Vec s = partnerScale(p);
    gpCamera->startTalkCamera(partnerKind(p), s.x < 0.7f && s.y < 0.7f && s.z < 0.7f);
  }
  void endTalkCamera() override {
    if (gpCamera != nullptr) gpCamera->endTalkCamera();
  }
  void rumble(bool resume) override { screenRumble(resume); }
  void hud(std::int32_t call) override {
    TKXConsole2* console = stageConsole();
    if (console == nullptr) return;
    switch (call) {
      case 0: console->hideTicker(); break;
      case 1: console->closeBalloonMessage(true); break;
      case 2: console->hideLivesPanel(); break;
      default: console->showTicker(false); break;
    }
  }
  std::int32_t textSpeed() override { return port::qol::text_speed(); }
  std::int32_t behaviour() override { return port::game_behaviour(); }
  // KVR_PORT_TRACE containing "talk": each state the window passes to, with the program frame (as
  // KVR_PORT_SHOT counts).
  void stateChanged(std::int32_t state) override {
    // The variable is read once, at the first state change; setting it later in the run has no
    // effect.
    static const bool trace = [] {
      const char* t = std::getenv("KVR_PORT_TRACE");
      return t != nullptr && std::strstr(t, "talk") != nullptr;
    }();
    if (trace) OSPrintReport("[screen] talk: state %d at frame %u\n", state, port::frame_count());
  }
};

// The language flag matters only under the European rules. An unknown language, or no flag store
// (-1), falls back to message.bmg.
const char* talkStageMessageFile(bool us) {
  if (us) return "/scene/map/message.bmg";
  switch (TFlagStore::instance() != nullptr ? TFlagStore::instance()->getValue(TFlagStore::kLanguage) : -1) {
    case 0: return "/scene/map/message_en.bmg";
    case 1: return "/scene/map/message_ge.bmg";
    case 2: return "/scene/map/message_fr.bmg";
    case 3: return "/scene/map/message_sp.bmg";
    case 4: return "/scene/map/message_it.bmg";
    default: return "/scene/map/message.bmg";
  }
}

}  // namespace

TTalkWorld& stageTalkWorld() {
  static TStageTalkWorld world;
  return world;
}

std::uint32_t TTalk2D2::padHeld() const { return mPad != nullptr ? mPad->mActions : 0; }
std::uint32_t TTalk2D2::padPressed() const { return mPad != nullptr ? mPad->mActionsStarted : 0; }

void TTalk2D2::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mRegion = port::build_region();
  // The Japanese build takes the US rules too. This must be set before the message tables are
  // made, since both paths are chosen by it.
  mUsRules = mRegion != port::Region::Europe;
  ZCOArchive* archive = screenArchive("game_6");
  // With nothrow a failed allocation gives null, which is why draw tests each screen before using
  // it.
  auto* window = new (std::nothrow) Z2DScreen("message_2.blo", archive);
  if (void* back = ZCOFileLoader::getResourceByPath("/game_6/timg/message_back_1.bti")) {
    mBackTexture.setImage(back, ZCOFileLoader::getResourceSize(back, nullptr));
  }
  mStageMessages = new (std::nothrow) TBmgTable(talkStageMessageFile(mUsRules));
  mSystemMessages = new (std::nothrow) TBmgTable(mUsRules ? "/common/2d/sys_message.bmg" : "/cmn2d/sys_message.bmg");
  auto* board = new (std::nothrow) Z2DScreen("message_board_1.blo", archive);
  bind(window, board, gApplication.mGameFont);
}

void TTalk2D2::afterLoad() {
  complete();
  static constexpr const char* kNames[2] = {
      "\x8B\xF3\x8D\x60\x92\xBE\x82\xDD\x83\x82\x83\x93\x83\x65",  // 空港沈みモンテ
      "\x83\x82\x83\x93\x83" "e1",                                   // モンテ1
  };
  // Ids pair with the names by index. The other eight records keep a null partner, and so does a
  // name the scene does not have.
  static constexpr std::int32_t kIds[2] = {38, 35};
  for (std::int32_t i = 0; i < 2; ++i) {
    mPartnerMessages[i].partner = mWorld->findObject(kNames[i]);
    mPartnerMessages[i].id = kIds[i];
  }
}

void TTalk2D2::draw(TGfxContext& context) {
  resetGXDefaults();
  resetModelGXState();
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  // This runs on the first draw with a screen, even while the window is closed, because it comes
  // before the state test. The backgrounds are made visible so that they take part, and are hidden
  // again afterwards.
  if (mWarmUpDraw != 0 && mScreen != nullptr) {
    for (Z2DPaneNode* b : mBackgrounds) {
      if (b != nullptr) b->mVisible = 1;
    }
    Z2DPaneNode* root = mScreen->search(Z2DFourCC("ROOT"));
    // Zero alpha on the root keeps the warm-up off the picture; it must go back to 255 or the real
    // window would stay invisible.
    if (root != nullptr) root->mAlpha = 0;
    mScreen->drawScreen(0, 0, &ortho);
    if (root != nullptr) root->mAlpha = 255;
    ortho.prepareGX();
    mWarmUpDraw = 0;
    for (Z2DPaneNode* b : mBackgrounds) {
      if (b != nullptr) b->mVisible = 0;
    }
  }
  if (mState < 4 || mState > 8) return;
  ortho.prepareGX();
  if (mBoardMode != 0) {
    if (mBoardScreen != nullptr) mBoardScreen->drawScreen(0, 0, &ortho);
    return;
  }
  // Position and angle are copied from the fields at each draw, so a change to them shows on the
  // next one.
  if (mWindow != nullptr) {
    mWindow->move(mWindowX, mWindowY);
    mWindow->mAngle = mWindowAngle;
  }
  if (mScreen != nullptr) mScreen->drawScreen(0, 0, &ortho);
}
