// The camera simulator.
#include "tools/camsim/camsim.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "Camera/CameraHero.h"
#include "Camera/CameraMath.h"
#include "Camera/PolarSubCamera.h"
#include "StandIn/CameraMapStandIn.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"

namespace kvr::camsim {

bool run(const std::string& script, std::vector<Frame>* out, std::string* error) {
  if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
  gApplication.mCurArea = 1;
  gApplication.mCurScenario = 1;
  TCameraHero hero;
  TPlayerPad pad(0);
  standin::TFlatBoxMap map;
  gpCameraHero = &hero;
  gpCameraMap = &map;
  auto camera = std::make_unique<CPolarSubCamera>("camera 1");
  camera->setPad(&pad);
  camera->afterLoad();
  bool started = false;
  int frame = 0;
  bool ok = true;
  std::istringstream lines(script);
  std::string line;
  int number = 0;
  auto step = [&](float speed) {
    hero.mPrevPosition = hero.mPosition;
    hero.mFacingAtFrameStart = hero.mFacing;
    hero.mPosition.x += speed * ZMathSinS16(hero.mFacing);
    hero.mPosition.z += speed * ZMathCosS16(hero.mFacing);
    TGfxContext context;
    camera->perform(kZSGPassControl, context);
    out->push_back({++frame,
                    {camera->mFinalEye.x, camera->mFinalEye.y, camera->mFinalEye.z},
                    {camera->mFinalTarget.x, camera->mFinalTarget.y, camera->mFinalTarget.z},
                    camera->mKind});
  };
  while (ok && std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    float a = 0, b = 0, c = 0, d = 0;
    if (word == "ratio" && in >> a && !started) {
      camera->resetToRatioAndYaw(a, camera->mSolver.mYaw);
    } else if (word == "wall" && in >> a >> b >> c >> d) {
      map.mBoxes.push_back({a, b, c, d, -100000.0f, 100000.0f});
    } else if (word == "face" && in >> a) {
      hero.mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(a));
    } else if ((word == "walk" && in >> a >> b) || (word == "stand" && in >> a)) {
      started = true;
      for (int i = 0; i < static_cast<int>(a); ++i) step(word == "walk" ? b : 0.0f);
    } else if (word == "stick" && in >> a >> b) {
      pad.mCStick[0] = a;
      pad.mCStick[1] = b;
    } else {
      *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      ok = false;
    }
  }
  camera.reset();
  gpCameraHero = nullptr;
  gpCameraMap = nullptr;
  return ok;
}

std::string format(const std::vector<Frame>& frames) {
  std::string text;
  char buffer[160];
  for (const Frame& f : frames) {
    std::snprintf(buffer, sizeof buffer, "%d %d %.3f %.3f %.3f %.3f %.3f %.3f\n", f.frame, f.kind, f.eye[0], f.eye[1],
                  f.eye[2], f.target[0], f.target[1], f.target[2]);
    text += buffer;
  }
  return text;
}

}  // namespace kvr::camsim
