// The software DSP's voice pipeline: decoders, resampler, filters and the mixing into the buses.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "port/audio/dsp_mixer_core.h"
#include "port/audio/dsp_mixer_kernels.h"
#include "port/audio/dsp_mixer_state.h"

namespace port::audio {

namespace {

using kernels::Clamp16;

// Source samples one sub-frame can consume: (0xFFFF + 80 x 16 x 0xFFFF) >> 16.
constexpr std::uint32_t kMaxFetch = 1281;

// The cast to a signed 16-bit type restores the sign of an entry, so a word of 0xFFFF0800 gives
// High -1 and Low 2048.
std::int16_t Low(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }
std::int16_t High(std::uint32_t w) { return static_cast<std::int16_t>(w >> 16); }

}  // namespace

// Splits the packed words into 16-bit tables, taking the high half of each word as the earlier
// entry. In the resample table two words make up one phase, so word 5 fills phase 2, taps 2 and 3.
// In the ADPCM table one word is a whole (c1, c2) pair.
DspTables unpack_dsp_tables(const DspTableWords& w) {
  DspTables t{};
  for (int i = 0; i < 128; ++i) {
    t.resample[i / 2][(i % 2) * 2] = High(w.resample[i]);
    t.resample[i / 2][(i % 2) * 2 + 1] = Low(w.resample[i]);
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 32; ++i) {
      t.oscillators[k][2 * i] = High(w.oscillators[k][i]);
      t.oscillators[k][2 * i + 1] = Low(w.oscillators[k][i]);
    }
  }
  for (int i = 0; i < 64; ++i) {
    t.panSine[2 * i] = High(w.panSine[i]);
    t.panSine[2 * i + 1] = Low(w.panSine[i]);
  }
  for (int i = 0; i < 16; ++i) {
    t.adpcm[i][0] = High(w.adpcm[i]);
    t.adpcm[i][1] = Low(w.adpcm[i]);
  }
  return t;
}

namespace {

// Runs the two-term predictor over one frame. Wide is the type of the sums: 32 bits where the
// coefficients allow it, otherwise 64. hist1 is the newest earlier output and hist2 the one before
// it; both are replaced at the end, so frames have to be decoded in playing order.
template <typename Wide>
void Predict(const std::int32_t* values, std::int32_t c1, std::int32_t c2, std::int16_t& hist1, std::int16_t& hist2,
             std::int16_t out[16]) {
  Wide h1 = hist1, h2 = hist2;
  for (int n = 0; n < 16; ++n) {
    // Each sample waits on the one before: the older term is summed first, and the rare clamp is
    // a branch, not a select, so the prediction does not wait on the comparison.
    Wide s = values[n] + ((c2 * h2 + c1 * h1) >> 11);
    // Adding 32768 maps the 16-bit range to 0..65535, and as unsigned a negative result turns
    // huge, so one comparison catches both ends. For example 40000 becomes 72768 and is clamped to
    // 32767.
    if (static_cast<std::uint64_t>(s + 32768) > 65535) [[unlikely]] s = s < 0 ? -32768 : 32767;
    out[n] = static_cast<std::int16_t>(s);
    // The history takes the clamped value, the same one that was written out, so an overshoot is
    // not fed back into later predictions.
    h2 = h1;
    h1 = s;
  }
  hist1 = static_cast<std::int16_t>(h1);
  hist2 = static_cast<std::int16_t>(h2);
}

}  // namespace

// Decodes one frame of 16 samples. The first byte holds the shift in its high nibble and the
// coefficient pair in its low nibble. Format 5 follows it with 4 bytes of 2-bit values, the other
// layout with 8 bytes of 4-bit values, the earliest sample in the top bits. With a header of 0x30,
// a 4-bit data byte of 0x9F gives -7 and -1, scaled by 8 to -56 and -8 before prediction.
void decode_adpcm_frame(const std::uint8_t* frame, int format, const std::int16_t (*coefficients)[2],
                        std::int16_t& hist1, std::int16_t& hist2, std::int16_t out[16]) {
  const int predictor = frame[0] & 0x0F;
  int shift = frame[0] >> 4;
  // value << shift stays within 2^18: format 9 values are -8..7 with shifts up to 15, format 5
  // values -2..1 with shifts up to 17.
  std::int32_t values[16];
  if (format == 5) {
    shift += 2;
    for (int n = 0; n < 16; ++n) {
      const int bits = (frame[1 + n / 4] >> (6 - 2 * (n % 4))) & 3;
      values[n] = (bits >= 2 ? bits - 4 : bits) * (1 << shift);
    }
  } else {
    for (int n = 0; n < 16; ++n) {
      const int nibble = (frame[1 + n / 2] >> ((n % 2) == 0 ? 4 : 0)) & 0xF;
      values[n] = (nibble >= 8 ? nibble - 16 : nibble) * (1 << shift);
    }
  }
  const std::int32_t c1 = coefficients[predictor][0];
  const std::int32_t c2 = coefficients[predictor][1];
  // With the magnitudes summing to at most 65535 and the history at most 32768, the products total
  // at most 2147450880, just under 2^31. Larger coefficients need the 64-bit sums.
  if (std::abs(c1) + std::abs(c2) <= 65535) Predict<std::int32_t>(values, c1, c2, hist1, hist2, out);
  else Predict<std::int64_t>(values, c1, c2, hist1, hist2, out);
}

// Addresses wrap at 24 bits, and one past the end of the memory reads as 0 instead of touching the
// host's memory.
std::uint8_t DspMixerCore::aramByte(std::uint64_t address) const {
  const std::uint32_t a = static_cast<std::uint32_t>(address) & 0xFFFFFFu;
  return a < mAram.size ? mAram.base[a] : 0;
}

// Decodes the given 16-sample frame into the voice's frame cache and records its number there. The
// predictor history in the voice state is both input and output, so decoding the same frame twice,
// or skipping one, would change the samples that follow.
void DspMixerCore::decodeFrame(int i, std::uint32_t frame) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  const int format = vb.format;
  const std::uint32_t size = format == 5 ? 5 : 9;
  const std::uint64_t at = vb.source + std::uint64_t{frame} * size;
  const std::uint32_t a = static_cast<std::uint32_t>(at) & 0xFFFFFFu;
  const std::uint8_t* bytes;
  std::uint8_t copy[9];
  // A frame wholly inside the memory is decoded in place. One that crosses the end is gathered
  // byte by byte, so that each byte gets aramByte's wrapping and zero fill. The sum cannot
  // overflow, because a is below 2^24.
  if (a + size <= mAram.size) {
    bytes = mAram.base + a;
  } else {
    for (std::uint32_t b = 0; b < size; ++b) copy[b] = aramByte(at + b);
    bytes = copy;
  }
  decode_adpcm_frame(bytes, format, mTables.adpcm, vs.hist1, vs.hist2, vs.frameSamples);
  vs.frame = static_cast<std::int32_t>(frame);
}

// Gives the next source sample and moves the position on by one. Once the source has run out it
// returns false with out set to 0, so callers that ignore the result get silence.
bool DspMixerCore::nextSample(int i, std::int16_t& out) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  out = 0;
  if (vs.ended != 0) return false;
  if (vb.format == 33) {
    // Format 33 ends by the count of samples left to play, not by a position. A count of -1 is
    // never decremented and so plays on endlessly.
    if (vb.ringToPlay == 0) {
      vs.ended = 1;
      return false;
    }
    const std::uint32_t length = vb.ringLength();
    // The wrap happens on the read after the last sample, so index may equal the ring length
    // between calls.
    if (vs.index + 1 > length) vs.index = 0;
    const auto* ring = reinterpret_cast<const std::uint16_t*>(static_cast<std::uintptr_t>(vb.source));
    // A ring of length 0 has no sample to read.
    out = ring != nullptr && length != 0 ? static_cast<std::int16_t>(ring[vs.index]) : 0;
    ++vs.index;
    if (vb.ringToPlay != -1) --vb.ringToPlay;
    return true;
  }
  if (vs.index >= vb.end) {
    if (vb.loop == 0) {
      vs.ended = 1;
      return false;
    }
    // A loop restarts from stored history, because the samples before the loop start are not
    // decoded again. Decoding begins at the start of the frame, so loopHist1 and loopHist2 have to
    // be the two samples before that frame, even when loopStart lies inside it. Setting frame to
    // -1 drops the cached frame, which was decoded with other history.
    vs.index = static_cast<std::uint32_t>(vb.loopStart);
    vs.hist1 = vb.loopHist1;
    vs.hist2 = vb.loopHist2;
    vs.frame = -1;
    if ((vb.format == 5 || vb.format == 9) && (vs.index & 15) != 0) decodeFrame(i, vs.index >> 4);
  }
  switch (vb.format) {
    case 5:
    case 9:
      // The cache is decoded only when the position enters another frame; index 16 is the first
      // sample of frame 1.
      if (static_cast<std::int32_t>(vs.index >> 4) != vs.frame) decodeFrame(i, vs.index >> 4);
      out = vs.frameSamples[vs.index & 15];
      break;
    case 8:
      // An 8-bit sample becomes the high byte of the 16-bit one, so 0x80 gives -32768.
      out = static_cast<std::int16_t>(aramByte(vb.source + vs.index) << 8);
      break;
    case 16: {
      // The 16-bit samples are stored high byte first and are put together by hand, whatever the
      // host's byte order.
      const std::uint64_t at = vb.source + 2 * std::uint64_t{vs.index};
      out = static_cast<std::int16_t>(aramByte(at) << 8 | aramByte(at + 1));
      break;
    }
    default:
      break;
  }
  ++vs.index;
  return true;
}

// The next n source samples, as n calls of nextSample would give them; ADPCM sources are copied a
// decoded frame's run at a time.
void DspMixerCore::fetchSamples(int i, std::int16_t* out, std::uint32_t n) {
  const DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  if (vb.format != 5 && vb.format != 9) {
    for (std::uint32_t j = 0; j < n; ++j) nextSample(i, out[j]);
    return;
  }
  std::uint32_t j = 0;
  while (j < n) {
    // A source that does not loop fills the rest of the request with zeros, so the resampler still
    // gets all n samples.
    if (vs.ended != 0 || (vs.index >= vb.end && vb.loop == 0)) {
      if (vs.ended == 0) vs.ended = 1;
      std::memset(out + j, 0, sizeof(std::int16_t) * (n - j));
      return;
    }
    if (vs.index >= vb.end) {
      // The wrap reads one sample whatever the loop start is.
      nextSample(i, out[j++]);
      continue;
    }
    if (static_cast<std::int32_t>(vs.index >> 4) != vs.frame) decodeFrame(i, vs.index >> 4);
    const std::uint32_t at = vs.index & 15;
    // A run stops at the end of the frame, of the source or of the request, whichever comes first.
    // At index 30 with 80 samples wanted and the end far off, the first run is 2 samples and the
    // next starts at frame 2.
    const std::uint32_t run = std::min({16 - at, vb.end - vs.index, n - j});
    std::memcpy(out + j, vs.frameSamples + at, sizeof(std::int16_t) * run);
    j += run;
    vs.index += run;
  }
}

// Resets the voice's state, acknowledges the start request and primes the interpolation history.
// Filter histories kept in the voice block are not reset here, whereas those in VoiceState are.
void DspMixerCore::startVoice(int i) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  // The limit is shared by all voices, so a long run does not flood the log.
  if (mSwitches.log && mLoggedStarts < 400) {
    ++mLoggedStarts;
    std::fprintf(stderr,
                 "[port] audio: v%02d start src %02x base %08x pitch %04x loop %u ls %u end %u n %d dolby %u vol "
                 "[%04x>%04x@%04x %04x>%04x@%04x %04x>%04x@%04x %04x>%04x@%04x] lp %d fm %02x\n",
                 i, vb.format, static_cast<unsigned>(vb.source), vb.pitch, vb.loop,
                 static_cast<unsigned>(vb.loopStart), vb.end, vb.sampleCount, vb.autoMode,
                 static_cast<std::uint16_t>(vb.outputs[0].current), static_cast<std::uint16_t>(vb.outputs[0].target),
                 vb.outputs[0].bus, static_cast<std::uint16_t>(vb.outputs[1].current),
                 static_cast<std::uint16_t>(vb.outputs[1].target), vb.outputs[1].bus,
                 static_cast<std::uint16_t>(vb.outputs[2].current), static_cast<std::uint16_t>(vb.outputs[2].target),
                 vb.outputs[2].bus, static_cast<std::uint16_t>(vb.outputs[3].current),
                 static_cast<std::uint16_t>(vb.outputs[3].target), vb.outputs[3].bus, vb.lowPass, vb.filterMode);
    if (vb.format == 8 || vb.format == 16) logSmoothness(i);
  }
  vs = VoiceState{};
  vs.frame = -1;
  // A ring starts at the position given in the block; the other formats start at sample 0.
  vs.index = vb.format == 33 ? vb.ringStart() : 0;
  vs.phase = vb.phase;
  vb.startRequest = 0;
  vb.endMark = 0;
  // The first slot stays 0 and the next three take the first three source samples, so output
  // starts with the window 0, s0, s1, s2 and the first fetch continues at s3. Oscillators read
  // their table directly and need no history.
  if (vb.format > 3) {
    for (int k = 1; k < 4; ++k) nextSample(i, vs.h[k]);
  }
}

// How smooth the first samples are read either way round: wrongly ordered bytes look like noise.
void DspMixerCore::logSmoothness(int i) const {
  const DspVoiceBlock& vb = mBlocks[i];
  const std::uint32_t n = static_cast<std::uint32_t>(std::clamp(vb.sampleCount, 0, 4000));
  double stepBig = 0, stepLittle = 0, levelBig = 0, levelLittle = 0;
  std::int32_t previousBig = 0, previousLittle = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::int32_t big, little;
    if (vb.format == 8) {
      // Single bytes have no order, so both readings are the same.
      big = little = static_cast<std::int8_t>(aramByte(vb.source + k)) * 256;
    } else {
      const std::uint8_t a = aramByte(vb.source + 2 * std::uint64_t{k});
      const std::uint8_t b = aramByte(vb.source + 2 * std::uint64_t{k} + 1);
      big = static_cast<std::int16_t>(a << 8 | b);
      little = static_cast<std::int16_t>(b << 8 | a);
    }
    if (k > 0) {
      stepBig += std::abs(big - previousBig);
      stepLittle += std::abs(little - previousLittle);
    }
    levelBig += std::abs(big);
    levelLittle += std::abs(little);
    previousBig = big;
    previousLittle = little;
  }
  // Each figure is the mean step between neighbours divided by the mean level. The byte pairs 01
  // 00 and 01 01 read as 256 and 257 high byte first, printing 0.00, but as 1 and 257 the other
  // way round, printing 0.99. The floor of 1 avoids dividing by zero for an empty source.
  const double count = n > 0 ? n : 1;
  const double meanBig = levelBig / count;
  const double meanLittle = levelLittle / count;
  std::fprintf(stderr, "    v%02d pcm smoothness BE %.2f LE %.2f (mean |x| %.0f)\n", i,
               meanBig > 0 ? stepBig / count / meanBig : 0.0, meanLittle > 0 ? stepLittle / count / meanLittle : 0.0,
               meanBig);
}

// Fills x with one sub-frame of the voice before any bus gain. ended reports that the source ran
// out while these samples were fetched; the samples are still valid and have to be mixed.
void DspMixerCore::renderVoice(int i, std::int16_t* x, bool& ended) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  ended = false;
  // A paused voice puts out a constant level. It returns before anything advances, so the
  // position, phase and filter histories are intact when it resumes.
  if (vb.pause != 0) {
    for (int k = 0; k < kDspSubframeSamples; ++k) x[k] = vb.holdValue;
    return;
  }
  if (vb.format <= 3) {
    // Formats 0 to 3 pick a 64-entry table that repeats without end. The upper 16 bits of the
    // phase are the entry, so a pitch of 0x1000 steps one entry per output. The function returns
    // before the filters, and ended stays false.
    const std::int16_t* t = mTables.oscillators[vb.format];
    std::uint32_t w = vs.oscPhase;
    const std::uint32_t step = std::uint32_t{vb.pitch} * 16;
    for (int k = 0; k < kDspSubframeSamples; k += 2) {
      x[k] = t[(w >> 16) & 63];
      x[k + 1] = t[((w + step) >> 16) & 63];
      w += step * 2;
    }
    vs.oscPhase = w;
    return;
  }
  // The phase stays below 0x10000 between sub-frames, so output k reads the four source samples
  // from (phase + k step) >> 16 on, counting the interpolation history as the first four, and the
  // sub-frame consumes (phase + 80 step) >> 16 new ones.
  const std::uint32_t phase = vs.phase;
  // The pitch has 12 fraction bits and the phase 16, hence the factor 16. A pitch of 0x0800 gives
  // a step of 0x8000, and from phase 0 a sub-frame consumes 40 source samples for its 80 outputs.
  const std::uint32_t step = std::uint32_t{vb.pitch} * 16;
  const std::uint32_t end = phase + kDspSubframeSamples * step;
  const std::uint32_t consumed = end >> 16;
  std::int16_t stream[4 + kMaxFetch];
  std::memcpy(stream, vs.h, sizeof vs.h);
  fetchSamples(i, stream + 4, consumed);
  // The kernel is used when mResampleFits32 is set; the loop below sums in 64 bits instead.
  if (mResampleFits32) {
    kernels::Resample(mTables.resample, stream, phase, step, x);
  } else {
    std::uint32_t p = phase;
    for (int k = 0; k < kDspSubframeSamples; ++k, p += step) {
      // The top six bits of the fraction choose one of 64 sets of taps: a phase of 0x8000, halfway
      // between two samples, uses set 32.
      const std::int16_t* c = mTables.resample[(p >> 10) & 63];
      const std::int16_t* h = stream + (p >> 16);
      x[k] = static_cast<std::int16_t>(Clamp16((std::int64_t{c[0]} * h[0] + std::int64_t{c[1]} * h[1] +
                                                std::int64_t{c[2]} * h[2] + std::int64_t{c[3]} * h[3]) >> 15));
    }
  }
  // The last four samples of the stream become the next sub-frame's history. If nothing was
  // consumed this copies the old history back, and only the phase moves on.
  std::memcpy(vs.h, stream + consumed, sizeof vs.h);
  vs.phase = end & 0xFFFF;
  vb.phase = static_cast<std::uint16_t>(end & 0xFFFF);
  // The ring's position and the samples left before its end go back into the block with 16
  // fraction bits of zero. A position at or past the end reports nothing left.
  if (vb.format == 33) {
    const std::uint32_t length = vb.ringLength();
    vb.ringPosition = static_cast<std::int32_t>(vs.index << 16);
    vb.ringLeft = vs.index < length ? (length - vs.index) << 16 : 0;
  }
  ended = vs.ended != 0;
  filterVoice(i, x);
}

// Filters of 16-bit samples: every stage clamps its output to 16 bits, and the low-pass output
// stays between its input and its previous output.
void DspMixerCore::filterVoice(int i, std::int16_t* x) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  const int taps = std::min(vb.filterMode & 0x1F, 8);
  if (taps != 0) {
    // Eight taps over eight history slots: the unused leading taps are zero.
    std::int16_t in[8 + kDspSubframeSamples] = {};
    std::int16_t c[8] = {};
    for (int t = 0; t < taps; ++t) {
      // History and taps are both aligned to the right. With 3 taps, slots 5 to 7 hold firHistory
      // 0 to 2 and fir 0 to 2, and slots 0 to 4 add nothing.
      in[8 - taps + t] = vb.firHistory[t];
      c[8 - taps + t] = vb.fir[t];
    }
    std::memcpy(in + 8, x, sizeof(std::int16_t) * kDspSubframeSamples);
    if (kernels::TapsFit32(c, 8)) {
      kernels::Fir8(in, c, x);
    } else {
      for (int k = 0; k < kDspSubframeSamples; ++k) {
        std::int64_t sum = 0;
        for (int t = 0; t < 8; ++t) sum += std::int64_t{c[t]} * in[k + t];
        x[k] = static_cast<std::int16_t>(Clamp16((sum + 0x4000) >> 15));
      }
    }
    // The history is taken from the copied input, because x already holds filtered samples by now.
    for (int t = 0; t < taps; ++t) vb.firHistory[t] = in[8 + kDspSubframeSamples - taps + t];
    if (mSwitches.log && mLoggedFilters < 5) {
      ++mLoggedFilters;
      std::fprintf(stderr, "[port] audio: v%02d FIR %d taps: %d %d %d %d %d %d %d %d\n", i, taps, vb.fir[0], vb.fir[1],
                   vb.fir[2], vb.fir[3], vb.fir[4], vb.fir[5], vb.fir[6], vb.fir[7]);
    }
  }
  // 0x7FFF is slightly less than one in Q15, so running the filter would still alter the samples:
  // 1000 would come out as 999. Skipping it passes them through unchanged.
  const bool iirIdentity = vb.iir[0] == 0x7FFF && vb.iir[1] == 0 && vb.iir[2] == 0 && vb.iir[3] == 0;
  if ((vb.filterMode & 0x20) != 0 && !iirIdentity) {
    std::int32_t x1 = vb.iirX1, x2 = vb.iirX2, y1 = vb.iirY1, y2 = vb.iirY2;
    const std::int32_t a0 = vb.iir[0], a1 = vb.iir[1], a2 = vb.iir[2], a3 = vb.iir[3];
    // The 32-bit sums are used only when TapsFit32 accepts the four coefficients; both loops
    // compute the same filter from the current and previous input and the last two outputs.
    if (kernels::TapsFit32(vb.iir, 4)) {
      for (int k = 0; k < kDspSubframeSamples; ++k) {
        const std::int32_t in = x[k];
        // Summed with the previous output last: it is the only term waiting on the last sample.
        const std::int32_t out = Clamp16(((a0 * in + a1 * x1 + a3 * y2) + a2 * y1) >> 15);
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        x[k] = static_cast<std::int16_t>(out);
      }
    } else {
      for (int k = 0; k < kDspSubframeSamples; ++k) {
        const std::int32_t in = x[k];
        const std::int64_t s = std::int64_t{a0} * in + std::int64_t{a1} * x1 + std::int64_t{a2} * y1 +
                               std::int64_t{a3} * y2;
        const std::int32_t out = Clamp16(s >> 15);
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        x[k] = static_cast<std::int16_t>(out);
      }
    }
    // The histories live in the voice block, so the filter carries on across sub-frames without a
    // break.
    vb.iirX1 = static_cast<std::int16_t>(x1);
    vb.iirX2 = static_cast<std::int16_t>(x2);
    vb.iirY1 = static_cast<std::int16_t>(y1);
    vb.iirY2 = static_cast<std::int16_t>(y2);
    if (mSwitches.log && mLoggedIir < 5) {
      ++mLoggedIir;
      std::fprintf(stderr, "[port] audio: v%02d IIR %d %d %d %d\n", i, vb.iir[0], vb.iir[1], vb.iir[2], vb.iir[3]);
    }
  }
  if (vb.lowPass != 0) {
    // |m (p - x)| <= 32768 x 65535 < 2^31.
    const std::int32_t m = std::abs(static_cast<std::int32_t>(vb.lowPass));
    std::int32_t p = vs.lowPassPrevious;
    for (int k = 0; k < kDspSubframeSamples; ++k) {
      // The previous output is pulled toward the input. With lowPass 0x4000, a previous output of
      // 0 and an input of 1000, the result is 1000 + (-500) = 500; a larger magnitude keeps more
      // of the previous output.
      p = x[k] + ((m * (p - x[k])) >> 15);
      x[k] = static_cast<std::int16_t>(p);
    }
    vs.lowPassPrevious = p;
  }
}

namespace {

template <typename Sample>
void AddClamped(std::int32_t* bus, const Sample* samples, int from, int to, std::int32_t gain) {
  for (int k = from; k < to; ++k) {
    // The gain counts in 1/65536, so a sample of 20000 at gain 0x4000 adds 5000. The bus is
    // clamped after every addition, so once it saturates the order of the voices affects the
    // result.
    bus[k] = Clamp16(std::int64_t{bus[k]} + ((std::int64_t{samples[k]} * gain) >> 16));
  }
}

bool Fits16(std::int32_t v) { return v >= -32768 && v <= 32767; }

// 16-bit samples take the vector kernel when the gain fits 16 bits.
void AddClamped(std::int32_t* bus, const std::int16_t* x, const std::int32_t* wide, int from, int to,
                std::int32_t gain) {
  // wide, when given, replaces x altogether. The two slower cases go to the template above, which
  // multiplies in 64 bits.
  if (wide != nullptr) AddClamped(bus, wide, from, to, gain);
  else if (Fits16(gain)) kernels::AddClamped16(bus, x, from, to, static_cast<std::int16_t>(gain));
  else AddClamped(bus, x, from, to, gain);
}

}  // namespace

// Adds the rendered sub-frame to the buses and moves the voice's gains on. With autoMode 0 each
// output has its own bus, gain and delay; otherwise one volume and a pan position are spread over
// eight fixed buses.
void DspMixerCore::mixVoice(int i, const std::int16_t* x, const std::int32_t* wide) {
  DspVoiceBlock& vb = mBlocks[i];
  VoiceState& vs = mState->voices[i];
  std::int32_t (*buses)[kDspSubframeSamples] = mState->buses;
  // A released voice gets a new target of half its current gain each sub-frame, and is marked
  // ended only once the gain is already 0. That fades it out instead of cutting it off.
  if (vb.release != 0) {
    if (vb.autoMode != 0) {
      vb.autoTarget = static_cast<std::int16_t>(static_cast<std::uint16_t>(vb.autoCurrent) >> 1);
      if (vb.autoCurrent == 0) vb.ended = 1;
    } else {
      bool silent = true;
      for (DspVoiceOutput& o : vb.outputs) {
        o.target = static_cast<std::int16_t>(static_cast<std::uint16_t>(o.current) >> 1);
        if (o.current != 0) silent = false;
      }
      if (silent) vb.ended = 1;
    }
  }
  if (vb.autoMode == 0) {
    // The voice's own last 255 samples in front of this sub-frame, for the channel delays; made
    // only when a delay is in use.
    std::int16_t s16[kVoiceHistory + kDspSubframeSamples];
    std::int32_t s32[kVoiceHistory + kDspSubframeSamples];
    bool joined = false;
    for (DspVoiceOutput& o : vb.outputs) {
      const int delay = o.currentDelay;
      // The delay moves by one sample per sub-frame toward its target, which avoids a jump in the
      // read position. This sub-frame still uses the value from before the step, and silent
      // outputs move theirs too.
      if (o.currentDelay < o.targetDelay) ++o.currentDelay;
      else if (o.currentDelay > o.targetDelay) --o.currentDelay;
      std::int32_t v = o.current;
      const std::int32_t d = o.target - v;
      if (d == 0 && v == 0) continue;
      const int bus = dsp_bus_index(o.bus);
      const std::int16_t* src = x;
      const std::int32_t* srcWide = wide;
      if (bus >= 0 && delay != 0) {
        if (!joined) {
          joined = true;
          std::memcpy(s16, vs.history, sizeof vs.history);
          if (wide != nullptr) {
            for (int k = 0; k < kVoiceHistory; ++k) s32[k] = vs.history[k];
            std::memcpy(s32 + kVoiceHistory, wide, sizeof(std::int32_t) * kDspSubframeSamples);
          } else {
            std::memcpy(s16 + kVoiceHistory, x, sizeof(std::int16_t) * kDspSubframeSamples);
          }
        }
        // Reading starts delay samples before the sub-frame: with a delay of 10, the first ten
        // samples come from the history and the eleventh is x[0].
        src = s16 + kVoiceHistory - delay;
        if (wide != nullptr) srcWide = s32 + kVoiceHistory - delay;
      }
      if (bus >= 0) AddClamped(buses[bus], src, srcWide, 0, 64, v);
      // The gain changes once per sub-frame, at sample 64, by 1/32 of the distance: from 0 toward
      // 8192 the last 16 samples use 256. The shift rounds down, so a released gain of 1 steps by
      // -1 and does reach 0. An output whose address names no bus still moves its gain, otherwise
      // its release could not finish.
      v = static_cast<std::int16_t>(v + (d >> 5));
      if (bus >= 0) AddClamped(buses[bus], src, srcWide, 64, kDspSubframeSamples, v);
      o.current = static_cast<std::int16_t>(v);
    }
    // The history is kept up even when no delay is in use, so that a delay set later finds real
    // samples. The ranges overlap, hence memmove.
    std::memmove(vs.history, vs.history + kDspSubframeSamples,
                 sizeof(std::int16_t) * (kVoiceHistory - kDspSubframeSamples));
    std::int16_t* tail = vs.history + kVoiceHistory - kDspSubframeSamples;
    if (wide != nullptr) {
      for (int k = 0; k < kDspSubframeSamples; ++k) tail[k] = static_cast<std::int16_t>(wide[k]);
    } else {
      std::memcpy(tail, x, sizeof(std::int16_t) * kDspSubframeSamples);
    }
    return;
  }
  // The index is limited to 127 so that both px and 127 - px stay inside the 128-entry table.
  const int px = std::min(vb.autoPan >> 8, 127);
  const int py = vb.autoPan & 0x7F;
  const std::int32_t e = mTables.panSine[px], f = mTables.panSine[127 - px];
  const std::int32_t g = mTables.panSine[py], h = mTables.panSine[127 - py];
  const std::int32_t v = vb.autoCurrent;
  const std::int32_t t = vb.autoTarget;
  const std::int32_t d = Clamp16(std::int64_t{t} - v);
  // Here the current volume takes the target at once, unlike the gains of single outputs, which
  // approach it over many sub-frames.
  vb.autoCurrent = static_cast<std::int16_t>(t);
  // Each gain is the product of one horizontal and one vertical table value. Two values of 0x7FFF
  // give (32767 x 32767) >> 16 = 16383.
  const std::int32_t gains[4] = {(h * f) >> 16, (h * e) >> 16, (f * g) >> 16, (g * e) >> 16};
  const std::int32_t fx = vb.autoFx;
  std::int32_t start[8], step[8];
  for (int k = 0; k < 4; ++k) {
    start[k] = (gains[k] * v) >> 16;
    step[k] = (gains[k] * d) >> 16;
    start[4 + k] = static_cast<std::int32_t>((std::int64_t{start[k]} * ((std::int64_t{fx} * v) >> 15)) >> 16);
    step[4 + k] = (step[k] * fx) >> 16;
  }
  // Bus indices as dsp_bus_index numbers them. The first four take the pan gains directly, the
  // last four the same gains scaled by autoFx.
  static constexpr int kDest[8] = {0, 1, 7, 6, 4, 5, 11, 12};
  for (int k = 0; k < 8; ++k) {
    if (start[k] == 0 && step[k] == 0) continue;
    AddClamped(buses[kDest[k]], x, wide, 0, 64, start[k]);
    AddClamped(buses[kDest[k]], x, wide, 64, kDspSubframeSamples, start[k] + (step[k] >> 5));
  }
}

// Renders one sub-frame into the buses. Voice 0 is the top bit of the mask. While the mixer is not
// ready the buses keep their earlier contents.
void DspMixerCore::mix_subframe(std::uint64_t mask) {
  if (!mReady) return;
  State& st = *mState;
  // Clearing has to come before the chains and the voices, since the voices add to what the buses
  // already hold.
  std::memset(st.buses, 0, sizeof st.buses);
  runEchoChains();
  runShadowChains();
  if (mSwitches.log) countStatistics();
  for (int i = 0; i < kDspVoices; ++i) {
    if ((mask >> (63 - i) & 1) == 0) continue;
    DspVoiceBlock& vb = mBlocks[i];
    // An ended voice is skipped even with a start request pending, so ended has to be cleared for
    // the voice to start again.
    if (vb.active == 0 || vb.ended != 0) continue;
    if (vb.startRequest != 0) startVoice(i);
    std::int16_t x[kDspSubframeSamples];
    bool ended = false;
    renderVoice(i, x, ended);
    // The voice is muted after rendering, so its position, filters and end of source proceed as
    // usual.
    if (mSwitches.effectsOnly && vb.autoMode == 0) std::memset(x, 0, sizeof x);
    std::int32_t scaled[kDspSubframeSamples];
    const std::int32_t* wide = nullptr;
    if (mVolumeHook != nullptr) {
      const float factor = mVolumeHook(i);
      if (factor != 1.0f) {
        bool fits = true;
        for (int k = 0; k < kDspSubframeSamples; ++k) {
          scaled[k] = static_cast<std::int32_t>(static_cast<float>(x[k]) * factor);
          fits = fits && Fits16(scaled[k]);
        }
        if (fits) {
          for (int k = 0; k < kDspSubframeSamples; ++k) x[k] = static_cast<std::int16_t>(scaled[k]);
        } else {
          // Samples beyond 16 bits stay wide so that the bus gain applies before any clamping. A
          // sample of 30000 at factor 1.5 is 45000, and gain 0x4000 adds 11250; clamped first it
          // would add only 8191.
          wide = scaled;
        }
      }
    }
    mixVoice(i, x, wide);
    // The flags are set after mixing, so the last partial sub-frame is heard. endMark is set only
    // for a source that ran out by itself, not for a voice that was being released.
    if (ended && vb.format > 3) {
      if (vb.release == 0) vb.endMark = 1;
      vb.ended = 1;
    }
  }
  finishSubframe();
}

// Adds to running totals from the blocks as they stand before the voices are rendered. The mask is
// not consulted, so active voices left out of this sub-frame count too.
void DspMixerCore::countStatistics() {
  for (int i = 0; i < kDspVoices; ++i) {
    const DspVoiceBlock& vb = mBlocks[i];
    if (vb.active == 0) continue;
    ++mStats.voiceSubframes;
    const bool iirIdentity = vb.iir[0] == 0x7FFF && vb.iir[1] == 0 && vb.iir[2] == 0 && vb.iir[3] == 0;
    if ((vb.filterMode & 0x20) != 0 && !iirIdentity) ++mStats.iir;
    if ((vb.filterMode & 0x1F) != 0) ++mStats.fir;
    if (vb.lowPass != 0) ++mStats.lowPass;
    if (vb.ended != 0) continue;
    if (vb.release != 0) ++mStats.ending;
    if (vb.autoMode != 0) continue;
    for (const DspVoiceOutput& o : vb.outputs) {
      if (dsp_bus_index(o.bus) >= 0 && (o.currentDelay != 0 || o.targetDelay != 0)) ++mStats.delays;
    }
  }
}

// Prints every active voice, ended or not. Voices without auto panning show their target gains,
// not the current ones.
void DspMixerCore::printStatistics() {
  int active = 0;
  for (int i = 0; i < kDspVoices; ++i) active += mBlocks[i].active != 0 ? 1 : 0;
  std::fprintf(stderr, "[port] audio: sub-frame %u, %d voices, level %04x\n", mSubframeCount, active, mLevel);
  for (int i = 0; i < kDspVoices; ++i) {
    const DspVoiceBlock& vb = mBlocks[i];
    if (vb.active == 0) continue;
    if (vb.autoMode != 0) {
      std::fprintf(stderr, "    v%02d src %02x auto vol %04x>%04x pos %04x fx %04x\n", i, vb.format,
                   static_cast<std::uint16_t>(vb.autoCurrent), static_cast<std::uint16_t>(vb.autoTarget), vb.autoPan,
                   static_cast<std::uint16_t>(vb.autoFx));
    } else {
      std::fprintf(stderr, "    v%02d src %02x vol %04x %04x %04x %04x lp %d fm %02x iir %d %d %d %d\n", i, vb.format,
                   static_cast<std::uint16_t>(vb.outputs[0].target), static_cast<std::uint16_t>(vb.outputs[1].target),
                   static_cast<std::uint16_t>(vb.outputs[2].target), static_cast<std::uint16_t>(vb.outputs[3].target),
                   vb.lowPass, vb.filterMode, vb.iir[0], vb.iir[1], vb.iir[2], vb.iir[3]);
    }
  }
}

// The mask wraps the number into the 64 voices, so 64 reads voice 0. The index is the next sample
// to fetch and so runs ahead of what is heard: right after a start from sample 0 it is already 3.
std::uint32_t DspMixerCore::sample_index(int voice) const { return mState->voices[voice & 63].index; }

// The pointer leads into the live state, so its contents change as later sub-frames are mixed.
const std::int16_t* DspMixerCore::voice_history(int voice) const { return mState->voices[voice & 63].history; }

const std::int32_t* DspMixerCore::bus(int index) const { return mState->buses[index]; }

}  // namespace port::audio
