// The camera simulator.
#include "tools/camsim/camsim.h"

#include <cstdio>
#include <memory>

#include "Camera/CameraHero.h"
#include "platform/file.h"
#include "Camera/CameraMath.h"
#include "Camera/PolarSubCamera.h"
#include "StandIn/CameraMapStandIn.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"

namespace kvr::camsim {

// A script that fails to parse still falls through to the teardown at the end, because the camera
// globals must never outlive this call. In that case no frame is added to out.
bool run(const std::string& script, std::vector<Frame>* out, std::string* error) {
  // The sine table is global, so it is built on the first run in a process and reused by later
  // ones.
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
  std::vector<Command> commands;
  const bool ok = parse(script, &commands, error);
  int frame = 0;
  auto step = [&](float speed) {
    // The previous position and facing are saved before the move, so the camera can compare both
    // ends of the frame. At facing 0 and speed 5 the hero goes from z = 0 to z = 5, with
    // mPrevPosition.z still 0.
    hero.mPrevPosition = hero.mPosition;
    hero.mFacingAtFrameStart = hero.mFacing;
    hero.mPosition.x += speed * ZMathSinS16(hero.mFacing);
    hero.mPosition.z += speed * ZMathCosS16(hero.mFacing);
    TGfxContext context;
    context.movementPhase = 3;  // every logic frame is drawn
    camera->perform(kZSGPassControl | kZSGPassCalc, context);
    out->push_back({++frame,
                    {camera->mFinalEye.x, camera->mFinalEye.y, camera->mFinalEye.z},
                    {camera->mFinalTarget.x, camera->mFinalTarget.y, camera->mFinalTarget.z},
                    camera->mKind});
  };
  // A failed parse may leave the lines before the bad one in commands; testing ok keeps them from
  // running.
  for (std::size_t i = 0; ok && i < commands.size(); ++i) {
    const Command& c = commands[i];
    switch (c.kind) {
      case Command::kRatio:
        camera->resetToRatioAndYaw(c.a, camera->mSolver.mYaw);
        break;
      case Command::kWall:
        map.mBoxes.push_back({c.a, c.b, c.c, c.d, -100000.0f, 100000.0f});
        break;
      case Command::kFace:
        // The cast goes through 32 bits because parse accepts up to 65535, and converting a float
        // beyond the 16-bit range directly is undefined. 40000 wraps to -25536, the same angle.
        hero.mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(c.a));
        break;
      case Command::kWalk:
      case Command::kStand:
        // A stand carries speed 0, so it takes the same path as a walk and the camera keeps moving
        // while the hero rests. Other commands produce no frame; they take effect from the next
        // step.
        for (int n = 0; n < c.frames; ++n) step(c.b);
        break;
      case Command::kStick:
        pad.mCStick[0] = c.a;
        pad.mCStick[1] = c.b;
        break;
    }
  }
  // The camera is destroyed while the hero and map globals still point at live objects; the
  // globals are then cleared because both objects are locals of this function.
  camera.reset();
  gpCameraHero = nullptr;
  gpCameraMap = nullptr;
  return ok;
}

bool runFile(const std::string& path, std::vector<Frame>* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  switch (platform::read_whole_file(path, kMostScriptBytes, bytes, why)) {
    case platform::WholeRead::kRead:
      break;
    case platform::WholeRead::kMissing:
      *error = "cannot open " + path + ": no such file";
      return false;
    case platform::WholeRead::kRefused:
      *error = why;
      return false;
  }
  return run(std::string(bytes.begin(), bytes.end()), out, error);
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
