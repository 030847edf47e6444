// The engine's hooks on the console layer and the PC layer.
#include "System/PcGlue.h"

#include "Zcore/ZCODvdRipper.h"
#include "Zscene/ZSGPort.h"
#include "Zscene/ZSGRenderMode.h"
#include "StandIn/AutomationGame.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Zutil/ZTLControllerPad.h"
#include "nimbus/gx/gx.h"
#include "nimbus/input/pad.h"
#include "nimbus/vi.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/automation.h"
#include "port/bugreport_game.h"
#include "port/efb_readback.h"
#include "port/pad_script.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/widescreen.h"

// configureVideo reinterprets one record as the other. This compares sizes only, so a change to
// the order of fields in either struct must be matched in the other.
static_assert(sizeof(ZSGRenderMode) == sizeof(GXRenderModeRecord), "the two render-mode records share a layout");

namespace {

constexpr std::uint32_t kControllerSpec = 5;
constexpr std::uint32_t kStickMode = 3;

void configureVideo(const ZSGRenderMode& mode) {
  nimbus::vi::configure(reinterpret_cast<const GXRenderModeRecord*>(&mode));
  port::set_video_mode(static_cast<std::int32_t>(mode.tvMode));
}

// The port layer is told after the copy has been issued, whether or not the copy also clears.
void copyDisplay(void* frameBuffer, bool clear) {
  GXCopyDisplay(frameBuffer, clear ? 1 : 0);
  port::note_display_copy();
}

// The game state of a bug report. The player is a later subsystem: reports say there is none.
void readGameState(port::bugreport::GameStateFacts& facts) {
  facts.area = gApplication.mCurArea;
  facts.scenario = gApplication.mCurScenario;
  facts.app_state = gApplication.mState;
  int state = 0;
  const TRuvDirector* director = TRuvDirector::current();
  // The stage fields are written only when a director exists and the automation layer also yields
  // its state; otherwise they keep what the caller put there. The area and scenario above are
  // filled in either case.
  if (director != nullptr && port::automation::game().stage_director(&state)) {
    facts.in_stage = true;
    facts.director_state = state;
    facts.director_map = director->mArea;
    facts.director_scenario = director->mScenario;
  }
}

}  // namespace

// Fills the hook tables with plain functions and lambdas that capture nothing, so no hook depends
// on this call's locals. Apart from the two registrations with the port layer, the work happens
// later, when the engine calls a hook.
void installPcGlue() {
  ZSGPortHooks& video = ZSGPort();
  video.retraceCount = &VIRetraceCount;
  video.awaitRetrace = &VIAwaitRetrace;
  video.nextField = &VINextField;
  video.configureMode = &configureVideo;
  // Queuing a frame buffer does nothing here, but the hook is still filled so that it can be
  // called like the others.
  video.queueFrameBuffer = [](void*) {};
  video.setBlanking = [](bool blank) { VISetBlanking(blank ? 1 : 0); };
  video.commitSettings = &VICommitSettings;
  video.copyDisplay = &copyDisplay;
  video.widenCameraAspect = &port::widen_camera_aspect;
  video.widenOrthoSpan = &port::widen_ortho_span;
  // Frame-buffer copies go through the readback engine, which writes the ones the CPU reads back
  // into console memory.
  video.copySource = &port::efb::hook_copy_source;
  video.copyDestination = &port::efb::hook_copy_destination;
  // The colour arrives packed with red in the top byte and alpha in the lowest: 0x11223344 gives
  // red 0x11, green 0x22, blue 0x33 and alpha 0x44.
  video.copyClear = [](std::uint32_t colour, std::uint32_t depth) {
    port::efb::hook_copy_clear(GXColor{static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                                       static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)},
                               depth);
  };
  video.copyTex = &port::efb::copy_tex;

  ZTLPadHooks& pads = ZTLPadPort();
  // The controller spec and stick mode are set before PADInit, so initialisation already runs with
  // them.
  pads.initPads = [] {
    PADSetControllerSpec(kControllerSpec);
    PADSetStickMode(kStickMode);
    PADInit();
  };
  // The game is registered before the bug report reader, since readGameState asks
  // port::automation::game() for the stage director.
  port::automation::set_game(&automationGameState());
  port::bugreport::set_game_state_reader(&readGameState);
  // Pad reads go through port::read_pads, while clamping, motors and resets go to the PAD
  // functions. The array parameter is a pointer, so the caller's four records are worked on in
  // place.
  pads.readPads = [](PADStatusRecord status[4]) { port::read_pads(status); };
  pads.clampPads = [](PADStatusRecord status[4]) { PADClamp(status); };
  pads.controlMotor = [](std::int32_t port, std::uint32_t command) { PADSetMotor(port, command); };
  pads.resetChannels = [](std::uint32_t mask) { PADResetChannels(mask); };
  pads.timeNow = &OSTimeNow;
  pads.resetButtonHeld = [] { return OSResetButtonHeld() != 0; };

  // The disc rippers get the same wait function as the scene framework's awaitRetrace hook.
  ZCODvdRipper::setRetraceWait(&VIAwaitRetrace);
}
