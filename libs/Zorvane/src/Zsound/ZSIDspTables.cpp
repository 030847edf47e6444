// The DSP's table data: the resampling filter, the four oscillator tables, the pan sine and the
// ADPCM predictors, kept as words of two 16-bit entries (the earlier in the high half).
#include <cmath>
#include <cstdint>

#include "Zsound/ZSIDspVoice.h"

namespace {

using port::audio::DspTableWords;

// Rows of the 4-tap resampler that the table is built around; row 63 - p is row p reversed, and
// the rows between are interpolated tap by tap.
struct Anchor {
  int phase;
  std::int16_t taps[4];
};
constexpr Anchor kAnchors[] = {
    {0, {3129, 26285, 3398, -33}},
    {16, {347, 23379, 9246, -212}},
    {31, {-330, 16970, 16480, -337}},
};

// The three anchors and their mirrors become six at phases 0, 16, 31, 32, 47 and 63, and each gap
// is filled linearly. Row 8, halfway from 0 to 16, gets 3129 + (347 - 3129) * 0.5 = 1738 as its
// first tap.
void ResampleTable(std::int16_t (&rows)[64][4]) {
  std::int16_t anchor[6][4];
  int phase[6];
  for (int a = 0; a < 3; ++a) {
    phase[a] = kAnchors[a].phase;
    phase[5 - a] = 63 - kAnchors[a].phase;
    for (int t = 0; t < 4; ++t) {
      anchor[a][t] = kAnchors[a].taps[t];
      anchor[5 - a][t] = kAnchors[a].taps[3 - t];
    }
  }
  for (int a = 0; a + 1 < 6; ++a) {
    const int from = phase[a], to = phase[a + 1];
    // Both ends are included, so an inner anchor row is written twice with the same value. The
    // phases strictly rise, so to - from is never zero.
    for (int p = from; p <= to; ++p) {
      for (int t = 0; t < 4; ++t) {
        const double f = static_cast<double>(p - from) / (to - from);
        rows[p][t] = static_cast<std::int16_t>(std::lround(anchor[a][t] + (anchor[a + 1][t] - anchor[a][t]) * f));
      }
    }
  }
}

// The cast of the low half stops a negative value from sign-extending over the high one:
// Pack(3398, -33) is 0x0D46FFDF.
std::uint32_t Pack(std::int16_t high, std::int16_t low) {
  return std::uint32_t{static_cast<std::uint16_t>(high)} << 16 | static_cast<std::uint16_t>(low);
}

DspTableWords Build() {
  DspTableWords w{};
  std::int16_t rows[64][4];
  ResampleTable(rows);
  for (int p = 0; p < 64; ++p) {
    w.resample[2 * p] = Pack(rows[p][0], rows[p][1]);
    w.resample[2 * p + 1] = Pack(rows[p][2], rows[p][3]);
  }
  std::int16_t osc[4][64] = {};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 64; ++k) {
    osc[0][k] = static_cast<std::int16_t>(std::lround(32767.0 * std::sin(2.0 * pi * k / 64.0)));
    int tri;
    // Without this case the branches below would give -1 at 0 and 1 at 32.
    if (k == 0 || k == 32) tri = 0;
    else if (k <= 16) tri = 2048 * k - 1;
    else if (k <= 31) tri = 2048 * (32 - k);
    else if (k <= 48) tri = -(2048 * (k - 32) - 1);
    else tri = -2048 * (64 - k);
    osc[1][k] = static_cast<std::int16_t>(tri);
  }
  // Tables 2 and 3 are zero except for their last two entries and differ only in the sign of the
  // last.
  osc[2][62] = 8191;
  osc[2][63] = 16383;
  osc[3][62] = 8191;
  osc[3][63] = -16383;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 32; ++i) w.oscillators[t][i] = Pack(osc[t][2 * i], osc[t][2 * i + 1]);
  }
  std::int16_t pan[128];
  // A quarter wave: entry 0 is 0 and entry 64 is 23170.
  for (int k = 0; k < 128; ++k) pan[k] = static_cast<std::int16_t>(std::lround(32767.0 * std::sin(k * pi / 256.0)));
  for (int i = 0; i < 64; ++i) w.panSine[i] = Pack(pan[2 * i], pan[2 * i + 1]);
  static constexpr std::int16_t kAdpcm[16][2] = {{0, 0},         {2048, 0},     {0, 2048},     {1024, 1024},
                                                 {4096, -2048},  {3584, -1536}, {3072, -1024}, {4608, -2560},
                                                 {4200, -2248},  {4800, -2300}, {5120, -3072}, {2048, -2048},
                                                 {1024, -1024},  {-1024, 1024}, {-1024, 0},    {-2048, 0}};
  for (int i = 0; i < 16; ++i) w.adpcm[i] = Pack(kAdpcm[i][0], kAdpcm[i][1]);
  return w;
}

}  // namespace

const DspTableWords& dspTableWords() {
  // Built on the first call and kept for the whole run, because dspResendSetup passes addresses
  // inside it to the DSP.
  static const DspTableWords words = Build();
  return words;
}
