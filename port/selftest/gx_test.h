// The graphics self-test (KVR_PORT_GXTEST): draws one model from the disc with the engine's 3D
// library, without the game, for a number of frames, and saves the window's picture halfway as a
// BMP file. Every line goes to standard error with the tag "[gxtest]".
#pragma once

#include <string>

namespace port::gxtest {

// The run's settings, read from the environment when the test starts.
struct Options {
  std::string archive = "/data/ruvio.szs";
  std::string model = "/ruvio/bmd/rv_mdl1.bmd";
  float eye_height = 90.0f;
  float eye_distance = 320.0f;
  float target_height = 80.0f;
  long frames = 300;
  std::string shot = "gxtest.bmp";
  bool dump = false;
};

// KVR_PORT_GXTEST_MODEL ("<archive>:<model>", used only with a colon and an archive part of at
// most 255 characters; the model part is cut to 255), _CAM ("eye height,eye distance,target
// height"; values not given keep their default), _FRAMES, _SHOT and _DUMP.
Options options_from_environment();

// The whole test on the program's main thread, after the console OS, the retrace interrupt and
// the graphics layer have started: 0 after all frames, 1 when the archive, the model or its data
// cannot be had. The screenshot's outcome does not change the result.
int run();

}  // namespace port::gxtest
