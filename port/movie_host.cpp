// The movie player's host: the retrace chain, the video timing and the widescreen squeeze are the
// program's own; the audio mix and the movie quad go to the audio and GX stand-ins until those
// subsystems exist.
#include "port/movie_host.h"

#include "nimbus/vi.h"
#include "port/console/thp/thp_host.h"
#include "port/later_subsystems.h"
#include "port/retrace.h"
#include "port/widescreen.h"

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
    gx::draw_movie_frame(mode, planes, quad);
  }
  void wait_draw_complete() override { gx::wait_draw_complete(); }
};

}  // namespace

void install_movie_host() {
  // Never destroyed: the retrace step may run on the timer thread while the process ends.
  static ProgramMovieHost* const host = new ProgramMovieHost;
  thp::set_movie_host(host);
}

}  // namespace port
