// kvr_wipeview: runs one wipe kind headless, frame by frame, and prints what each drawn frame
// holds: the module's state, the routine's phase and countdown, its radius or scale, the mark
// wipe's pause events. The GX commands are dropped after each frame.
//
//   kvr_wipeview KIND [WIDTH HEIGHT] [--widescreen ASPECT]
//
// KIND 0 to 13; the screen defaults to 640 x 448; ASPECT as KVR_PORT_WIDESCREEN takes it ("16:9").
// Pictures are left unset, as when the archives do not hold them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Screen/Wipe.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "port/widescreen.h"
#include "tools/common/cli.h"

namespace {

constexpr const char* kUsage = "usage: kvr_wipeview KIND [WIDTH HEIGHT] [--widescreen ASPECT]\n";

int usage() { return kvr::tools::cliUsage(kUsage); }

bool parseUnsigned(const char* text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > max) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_wipeview", kUsage, {{"--widescreen", 1}}); code >= 0) {
    return code;
  }
  unsigned long kind = 0, width = 640, height = 448;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--widescreen") == 0 && i + 1 < argc) {
      const float aspect = port::parse_widescreen_aspect(argv[++i]);
      if (aspect <= 0.0f) return usage();
      port::set_widescreen_override_for_test(aspect, -1);
      continue;
    }
    unsigned long* slots[] = {&kind, &width, &height};
    const unsigned long limits[] = {13, 4096, 4096};
    if (positional > 2 || !parseUnsigned(argv[i], limits[positional], slots[positional])) return usage();
    ++positional;
  }
  if (positional != 1 && positional != 3) return usage();
  wipeInit(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (kind == 12 || kind == 13) {
    // No disc here: the pictures count as missing resources, not as fallback files.
    wipeSetTexture(nullptr);
    wipeSetSubTexture(nullptr);
  }
  std::printf("kind %lu (%s) on %lu x %lu, widescreen factor %.4f\n", kind,
              wipeKindType(static_cast<std::int32_t>(kind)) != 0 ? "opens" : "closes", width, height,
              static_cast<double>(port::widescreen_factor()));
  wipeStart(static_cast<std::int32_t>(kind), 0);
  constexpr int kLimit = 1000;
  for (int frame = 1; frame <= kLimit; ++frame) {
    const std::uint8_t state = wipeUpdate(30.0f);
    nimbus::gx::fifo::clear_buffer();
    const std::int32_t pause = wipeCheckMarkPause();
    const TWipeProbe p = wipeProbe();
    std::printf("frame %3d: state %u phase %u countdown %3u value %9.4f%s\n", frame, state, p.phase, p.countdown,
                static_cast<double>(p.radius),
                pause == 1 ? "  pause 1 (writing)" : pause == 2 ? "  pause 2 (final fade)" : "");
    if (state == kWipeDone) {
      std::printf("done after %d drawn frames\n", frame);
      return 0;
    }
  }
  std::printf("not done after %d frames\n", kLimit);
  return 1;
}
