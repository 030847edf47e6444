// The application's own processor time per frame, as a share of a 30 fps frame: one frame of its
// loop in the title area (the four pads read and updated, the frame meter's samples, its marker
// and the marker's draw-sync token, the in-stage director's logic steps and state machine over an
// empty stage, the root fader and the frame display's begin and end) on a video interface that does not wait and without a graphics layer:
// the GX commands the frame writes are dropped each frame. The baseline is a frame of 1/30 s.
//
//   kvr_app_frame_bench              (9 interleaved repetitions unless told otherwise)
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "Screen/ScrnFader.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/FrameMeter.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGPort.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "port/gfx_hooks.h"

namespace {

std::uint32_t gFrame = 0;

// Port 0 with a controller whose buttons and stick change every frame, the others without one.
void readPads(PADStatusRecord status[4]) {
  for (int p = 0; p < 4; ++p) {
    status[p] = PADStatusRecord{};
    status[p].err = p == 0 ? PAD_ERR_NONE : PAD_ERR_NO_CONTROLLER;
  }
  status[0].button = static_cast<std::uint16_t>((gFrame & 1) != 0 ? 0x0100 : 0x0008);
  status[0].stickX = static_cast<std::int8_t>(static_cast<int>(gFrame % 100) - 50);
}

void setUpApplication() {
  static std::vector<std::uint8_t> frameBuffer(0xA5000);
  resetZSGPort();
  ZTLResetPads();
  ZTLPadPort().readPads = &readPads;
  TApplication& app = gApplication;
  ZSGRenderMode mode{};
  setupInitialRenderMode(&mode);
  app.mDisplay = new TFrameDisplay(2, frameBuffer.data(), frameBuffer.data(), mode);
  setupStageRenderMode(app.mDisplay, false);
  for (std::int32_t port = 0; port < 4; ++port) {
    app.mPads[port] = new TPlayerPad(port);
    app.mPads[port]->init();
  }
  app.mPads[0]->mMode = TPlayerPad::kModePlay;
  app.mFader = new ScrnFader(0x000000FF, getGameFrameRate(), "fader");
  // The frame's marker asks for a token, which reaches the meter as the draw-sync manager routes it.
  TFrameMeter* meter = TFrameMeter::create(0xDFC0);
  meter->mFlags = 0;
  port::set_draw_sync_callback([](std::uint16_t token) { TFrameMeter::instance()->onToken(token); });
  app.mState = TApplication::kStateStage;
  // A director over an empty stage: no loader, no scene graph, its lists empty.
  auto* stage = new TRuvDirector();
  stage->mDisplay = app.mDisplay;
  stage->mPads = app.mPads;
  stage->mArea = 15;
  stage->mSetUp = 1;
  stage->mState = TRuvDirector::kStatePlay;
  app.mCurArea = 15;
  app.mDirector = stage;
  app.mFader->setFadeState(ScrnFader::kOpen);
}

void BM_ApplicationFrame(benchmark::State& state) {
  for (auto _ : state) {
    ++gFrame;
    benchmark::DoNotOptimize(gApplication.runOneFrame(1));
    nimbus::gx::fifo::clear_buffer();
  }
}

BENCHMARK(BM_ApplicationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kvr::bench::frame_share_main(argc, argv, setUpApplication,
                                       "application frame as a share of a 30 fps frame",
                                       "BM_ApplicationFrame");
}
