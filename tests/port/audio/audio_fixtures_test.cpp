// The audio fixture writers: the ADPCM encoder's frames decode close to what was encoded, and the
// history it reports is the decoder's.
#include <gtest/gtest.h>

#include <cmath>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

// Encodes sine waves as ADPCM, decodes them frame by frame with the mixer's decoder and checks the
// samples, the recorded history and the RMS error.
TEST(AudioFixtures, AdpcmFramesDecodeBackToTheEncodedSignal) {
  struct Case {
    double hz, amplitude, maxRmsError;
  } cases[] = {{200, 12000, 10}, {3000, 20000, 400}, {50, 30000, 10}};
  const port::audio::DspTables tables = port::audio::unpack_dsp_tables(dspTableWords());
  for (const Case& c : cases) {
    const std::vector<std::int16_t> signal = fixtures::audio::sine(c.hz, 1024, c.amplitude);
    const fixtures::audio::Adpcm a = fixtures::audio::encode_adpcm4(signal);
    // 1024 samples at 16 to a frame give 64 frames of 9 bytes each.
    ASSERT_EQ(a.frames.size(), 64u * 9);
    double error = 0;
    std::int16_t h1 = 0, h2 = 0, out[16];
    for (std::size_t f = 0; f < 64; ++f) {
      // The history holds a pair for each sample, so frame 1 starts at entry 32. Compare before
      // decoding, which moves the state on.
      EXPECT_EQ(h1, a.history[2 * f * 16]) << "frame " << f;
      EXPECT_EQ(h2, a.history[2 * f * 16 + 1]) << "frame " << f;
      port::audio::decode_adpcm_frame(a.frames.data() + f * 9, 9, tables.adpcm, h1, h2, out);
      for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(out[n], a.decoded[f * 16 + n]);
        error += std::pow(out[n] - signal[f * 16 + n], 2);
      }
    }
    EXPECT_LT(std::sqrt(error / 1024), c.maxRmsError) << c.hz << " Hz";
  }
}

}  // namespace
