// The movie player's host: the retrace chain, the video timing, the widescreen squeeze and the
// frame's quad on the GX path are the program's own; the audio mix goes to the audio stand-in
// until the audio system takes it.
#include "port/movie_host.h"

#include "nimbus/gx/gx.h"
#include "nimbus/vi.h"
#include "port/console/thp/thp_host.h"
#include "port/later_subsystems.h"
#include "port/movie_draw.h"
#include "port/retrace.h"
#include "port/widescreen.h"
#include "platform/malloc_scope.h"

namespace port {

namespace {

class ProgramMovieHost final : public thp::MovieHost {
 public:
  thp::RetraceCallback install_post_retrace_callback(thp::RetraceCallback callback) override {
    return VIInstallPostRetraceCallback(callback);
  }
  std::uint32_t tv_format() override { return nimbus::vi::tv_format(); }
  void squeeze_2d_span(float* x, float* width) override { port::squeeze_2d_span(x, width); }
  void set_external_mix_callback(thp::MixCallback callback, std::int32_t mode) override {
    audio::set_external_mix_callback(callback, mode);
  }
  void draw_frame(const GXRenderModeRecord* mode, const thp::FramePlanes& planes, const thp::FrameQuad& quad) override {
    draw_movie_frame(mode, planes, quad);
  }
  void wait_draw_complete() override { GXWaitDrawComplete(); }
};

}  // namespace

void install_movie_host() {
  // Never destroyed: the retrace step may run on the timer thread while the process ends.
  static ProgramMovieHost* const host = platform::host_new<ProgramMovieHost>();
  thp::set_movie_host(host);
}

}  // namespace port
