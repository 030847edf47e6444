// The process entry of each program; everything it does is in port::main.
#include "port/console/os/os.h"
#include "port/crash.h"
#include "port/efb_capture.h"
#include "port/efb_readback.h"
#include "port/isle.h"
#include "port/main.h"
#include "port/prof.h"
#include "port/retrace.h"
#include "port/selftest/card_test.h"
#include "port/selftest/gx_test.h"

// The crash handlers, then the profiler, come first among the program's own initialisers
// (priority 101 runs before every constructor without one, the console OS's included).
__attribute__((constructor(101))) static void install_diagnostics() {
  port::crash::install_handlers(&port::frame_count);
  port::prof::start();
}

// The game's main (src/System); linked in by the programs, never by the PC layer.
int gameMain();
// The game's depth reads (the sun's visibility samples), handed the graphics layer's.
void installSunDepthPeek(bool (*peek)(std::uint16_t x, std::uint16_t y, std::uint32_t* depth));
// The player's read of its head marker's alpha, handed the graphics layer's colour peek.
void installHeadMarkerPeek(void (*peek)(std::uint16_t x, std::uint16_t y, std::uint32_t* argb));
// The goop layers' pixel counts, handed the graphics layer's.
void installGoopPixelMetric(bool (*read)(std::int32_t* pixels));

int main(int argc, char** argv) {
  port::set_card_self_test(&port::cardtest::run);
  port::set_graphics_self_test(&port::gxtest::run);
  OSSetIsleAutoHook(&port::isle::enable_if_present);
  port::isle::set_debug_section(&port::isle::menu_page);
  installSunDepthPeek(&port::efb::peek_z);
  installGoopPixelMetric(&port::efb::goop_pixel_metric);
  installHeadMarkerPeek(&GXPeekARGB);
  return port::main(argc, argv, &gameMain);
}
