// The camera simulator.
#include "tools/camsim/camsim.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "Camera/CameraHero.h"
#include "port/platform/file.h"
#include "Camera/CameraMath.h"
#include "Camera/PolarSubCamera.h"
#include "StandIn/CameraMapStandIn.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"

namespace kvr::camsim {

namespace {
constexpr float kMostPlace = 1.0e6f;  // walls within a million units of the origin
constexpr float kMostSpeed = 1.0e4f;  // units a frame
}  // namespace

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
  // Numbers a line may give: finite, and within what a script can mean.
  auto within = [](float v, float low, float high) { return v >= low && v <= high; };
  while (ok && std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    float a = 0, b = 0, c = 0, d = 0;
    if (word == "ratio" && in >> a && !started && within(a, -1.0e6f, 1.0e6f)) {
      camera->resetToRatioAndYaw(a, camera->mSolver.mYaw);
    } else if (word == "wall" && in >> a >> b >> c >> d && within(a, -kMostPlace, kMostPlace) &&
               within(b, -kMostPlace, kMostPlace) && within(c, -kMostPlace, kMostPlace) &&
               within(d, -kMostPlace, kMostPlace)) {
      map.mBoxes.push_back({a, b, c, d, -100000.0f, 100000.0f});
    } else if (word == "face" && in >> a && within(a, -32768.0f, 65535.0f)) {
      hero.mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(a));
    } else if (((word == "walk" && in >> a >> b && within(b, -kMostSpeed, kMostSpeed)) || (word == "stand" && in >> a)) &&
               within(a, 0.0f, static_cast<float>(kMostFrames - out->size()))) {
      started = true;
      for (int i = 0; i < static_cast<int>(a); ++i) step(word == "walk" ? b : 0.0f);
    } else if (word == "stick" && in >> a >> b && within(a, -1.0f, 1.0f) && within(b, -1.0f, 1.0f)) {
      pad.mCStick[0] = a;
      pad.mCStick[1] = b;
    } else {
      // The line quoted as far as it is printable text, so that a binary file gives a short message.
      std::string shown;
      for (const char ch : line.substr(0, 60)) shown += ch >= 0x20 && ch < 0x7F ? ch : '?';
      if (line.size() > 60) shown += "...";
      *error = "line " + std::to_string(number) + ": cannot read \"" + shown + "\"";
      ok = false;
    }
  }
  camera.reset();
  gpCameraHero = nullptr;
  gpCameraMap = nullptr;
  return ok;
}

bool runFile(const std::string& path, std::vector<Frame>* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  switch (port::platform::read_whole_file(path, kMostScriptBytes, bytes, why)) {
    case port::platform::WholeRead::kRead:
      break;
    case port::platform::WholeRead::kMissing:
      *error = "cannot open " + path + ": no such file";
      return false;
    case port::platform::WholeRead::kRefused:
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
