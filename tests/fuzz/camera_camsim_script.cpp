// Fuzz target: a camera-simulator script read through the stream reader and parsed into commands;
// every accepted command must hold numbers the simulation can use, and the frames stay bounded.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/camsim/camsim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  std::string script, error;
  const bool read = in != nullptr && kvr::camsim::readScript(in, &script, &error);
  if (in != nullptr) std::fclose(in);
  if (size > 0 && read && script != std::string(reinterpret_cast<const char*>(data), size)) std::abort();

  std::vector<kvr::camsim::Command> commands;
  error.clear();
  const bool ok = kvr::camsim::parse(std::string(reinterpret_cast<const char*>(data), size), &commands, &error);
  if (!ok && (error.empty() || error.size() > 120)) std::abort();
  std::size_t frames = 0;
  for (const kvr::camsim::Command& c : commands) {
    for (float v : {c.a, c.b, c.c, c.d}) {
      if (!std::isfinite(v)) std::abort();
    }
    if (c.frames < 0) std::abort();
    frames += static_cast<std::size_t>(c.frames);
  }
  if (frames > kvr::camsim::kMostFrames) std::abort();
  return 0;
}
