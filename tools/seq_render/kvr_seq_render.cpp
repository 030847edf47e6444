// kvr_seq_render OUT.wav [SECONDS]: plays the synthetic demo bank and sequence through the engine's
// sequencer, channels and DSP voices and the DSP mixer emulation to a stereo WAV file at 32 kHz,
// and prints the WAV file's checksum. KVR_PORT_AUDIO_VOLDUMP prints the notes and track volumes.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tools/seq_render/seq_render.h"
#include "tools/common/cli.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_seq_render OUT.wav [SECONDS]\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_seq_render", kUsage); code >= 0) return code;
  if (argc < 2 || argc > 3) return kvr::tools::cliUsage(kUsage);
  const double seconds = argc == 3 ? std::atof(argv[2]) : 12.0;
  if (!(seconds > 0.0 && seconds <= 600.0)) {
    std::fprintf(stderr, "kvr_seq_render: %s seconds is outside 0 .. 600\n", argv[2]);
    return 2;
  }
  const seq_render::Result r = seq_render::render(seq_render::demo_song(), seconds);
  if (!r.error.empty()) {
    std::fprintf(stderr, "kvr_seq_render: %s\n", r.error.c_str());
    return 1;
  }
  const std::uint64_t sum = seq_render::write_wav(argv[1], r.samples);
  if (sum == 0) {
    std::fprintf(stderr, "kvr_seq_render: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("kvr_seq_render: %u DSP frames (%.2f s)%s written to %s, checksum %016" PRIx64 "\n", r.dspFrames,
              r.dspFrames * 560 / 32000.0, r.sequenceEnded ? ", the whole sequence," : "", argv[1], sum);
  return 0;
}
