// The bug report's video (see bugreport_video.h): H.264 from x264, AAC from libavcodec, MP4 from
// libavformat.
#include "port/bugreport_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <x264.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace port::bugreport {

namespace {

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Outside the anonymous namespace: the encoder's state, declared in the header, holds them.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

void EncodedRing::add(EncodedSample sample) {
  m_bytes += sample.bytes.size();
  m_samples.push_back(std::move(sample));
  const std::int64_t keep = static_cast<std::int64_t>(m_seconds) * kTicks + 2 * kTicks;
  while (m_samples.size() > 1 &&
         (m_samples.back().time - m_samples.front().time > keep || m_bytes > kMaxEncodedBytes)) {
    m_bytes -= m_samples.front().bytes.size();
    m_samples.pop_front();
  }
}

void EncodedRing::extend_newest(std::int64_t end) {
  if (!m_samples.empty() && end > m_samples.back().time) m_samples.back().duration = end - m_samples.back().time;
}

std::size_t start_sample(const std::deque<EncodedSample>& samples, std::int32_t seconds) {
  const EncodedSample& newest = samples.back();
  const std::int64_t from = newest.time + newest.duration - static_cast<std::int64_t>(seconds) * kTicks;
  std::size_t newest_key = samples.size();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!samples[i].key) continue;
    if (samples[i].time >= from) return i;
    newest_key = i;
  }
  return newest_key < samples.size() ? newest_key : 0;
}

std::vector<std::int16_t> resample_to_48k(const std::vector<std::int16_t>& stereo, std::uint32_t rate) {
  std::vector<std::int16_t> out;
  const std::uint64_t frames = stereo.size() / 2;
  if (rate == 0 || frames == 0) return out;
  const std::uint64_t count = frames * 48000 / rate;
  out.resize(count * 2);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double p = static_cast<double>(i) * rate / 48000.0;
    std::uint64_t k = static_cast<std::uint64_t>(std::floor(p));
    if (frames >= 2 && k > frames - 2) k = frames - 2;
    for (int ch = 0; ch < 2; ++ch) {
      double v;
      if (frames == 1) {
        v = stereo[static_cast<std::size_t>(ch)];
      } else {
        const double a = stereo[k * 2 + ch], b = stereo[(k + 1) * 2 + ch];
        v = a + (b - a) * (p - static_cast<double>(k));
      }
      v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
      out[i * 2 + ch] = static_cast<std::int16_t>(v);  // toward zero
    }
  }
  return out;
}

namespace {

// The first byte after each 00 00 01 of a byte stream.
std::vector<std::size_t> nal_starts(const std::vector<std::uint8_t>& s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 <= s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) starts.push_back(i + 3);
  return starts;
}

}  // namespace

void mark_main_profile(std::vector<std::uint8_t>& s) {
  for (const std::size_t at : nal_starts(s)) {
    if (at + 2 < s.size() && (s[at] & 0x1F) == 7 && s[at + 1] == kProfileBaseline && (s[at + 2] & 0x40) != 0)
      s[at + 1] = kProfileMain;
  }
}

std::vector<std::uint8_t> parameter_sets(const std::vector<std::uint8_t>& s) {
  std::vector<std::uint8_t> out;
  const std::vector<std::size_t> starts = nal_starts(s);
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t begin = starts[n];
    if (begin >= s.size()) continue;
    const int type = s[begin] & 0x1F;
    if (type != 7 && type != 8) continue;
    std::size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : s.size();
    while (end > begin && s[end - 1] == 0) --end;  // the next start code's leading zero
    static const std::uint8_t kStart[] = {0, 0, 0, 1};
    out.insert(out.end(), kStart, kStart + 4);
    out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(begin), s.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

QuantiserControl::QuantiserControl(std::int32_t bit_rate, std::int32_t fps)
    : m_frame_bits(static_cast<double>(bit_rate) / fps), m_buffer_bits(static_cast<double>(bit_rate)), m_fps(fps) {}

int QuantiserControl::next(bool key) const {
  // A key frame three steps finer: about 1.4 times the quality of the frames that follow it.
  const double qp = key ? m_qp - 3 : m_qp;
  const int rounded = static_cast<int>(std::lround(qp));
  return rounded < kFinestQuantiser ? kFinestQuantiser : (rounded > kCoarsestQuantiser ? kCoarsestQuantiser : rounded);
}

void QuantiserControl::sent(std::size_t bytes, bool key) {
  const double bits = static_cast<double>(bytes) * 8;
  m_over = std::clamp(m_over + bits - m_frame_bits, -m_buffer_bits, m_buffer_bits);
  // A key frame is costly by its nature; the frames after it pay for it through m_over.
  if (key) return;
  // What the next frames may take: the budget less a second's share of the excess. Half the step
  // the sizes call for, and at most three, so that one unusual frame does not swing the picture.
  const double wanted = std::max(m_frame_bits - m_over / m_fps, m_frame_bits / 8);
  const double step = 3 * std::log2(std::max(bits, 8.0) / wanted);
  m_qp = std::clamp(m_qp + std::clamp(step, -3.0, 3.0), static_cast<double>(kFinestQuantiser),
                    static_cast<double>(kCoarsestQuantiser));
}

struct H264Encoder::State {
  x264_t* encoder = nullptr;
  x264_picture_t picture{};
  ~State() {
    if (encoder != nullptr) x264_encoder_close(encoder);
  }
};

H264Encoder::H264Encoder() = default;
H264Encoder::~H264Encoder() = default;

bool H264Encoder::open(std::int32_t width, std::int32_t height, std::int32_t fps, std::string& error) {
  // The audio encoder's own statistics would fill the captured log.
  av_log_set_level(AV_LOG_ERROR);
  x264_param_t p;
  // Encoding runs beside the game: the fastest preset (no CABAC, no trellis, the cheapest motion
  // search), and no look-ahead so each frame comes out at once. Without CABAC the encoder calls the
  // stream Constrained Baseline, a subset of Main that every Main decoder plays: its parameter sets
  // are marked Main (see encode), the profile it claims, at about two thirds of CABAC's cost.
  if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0) {
    error = "x264 has no ultrafast preset";
    return false;
  }
  m_fps = fps;
  m_bit_rate = 2 * static_cast<std::int32_t>(static_cast<double>(width) * height * fps * 0.12);
  // One thread, the recorder's: the encoder's own threads would run at the game's priority, and
  // splitting a small picture among them costs more processor time in all than it saves.
  p.i_threads = 1;
  p.b_sliced_threads = 0;
  p.i_lookahead_threads = 1;
  p.i_log_level = X264_LOG_ERROR;
  p.i_width = width;
  p.i_height = height;
  p.i_csp = X264_CSP_NV12;
  p.i_fps_num = static_cast<std::uint32_t>(fps);
  p.i_fps_den = 1;
  p.i_timebase_num = 1;
  p.i_timebase_den = static_cast<std::uint32_t>(kTicks);
  p.vui.i_sar_width = p.vui.i_sar_height = 1;
  p.i_keyint_max = p.i_keyint_min = fps;
  p.i_scenecut_threshold = 0;
  p.i_bframe = 0;
  // Each frame's quantiser comes from QuantiserControl. A constant quantiser also bounds the ones a
  // frame may be given, to those of its key, predicted and bidirectional frames: the factors
  // between them stretch that range over the finest to the coarsest.
  p.rc.i_rc_method = X264_RC_CQP;
  p.rc.i_qp_constant = 32;
  p.rc.f_ip_factor = std::exp2(static_cast<float>(32 - kFinestQuantiser) / 6);
  p.rc.f_pb_factor = std::exp2(static_cast<float>(kCoarsestQuantiser - 32) / 6);
  p.b_annexb = 1;
  p.b_repeat_headers = 1;  // the parameter sets with each key frame
  p.analyse.b_psnr = p.analyse.b_ssim = 0;
  auto state = std::make_unique<State>();
  if (x264_param_apply_profile(&p, "main") < 0 || (state->encoder = x264_encoder_open(&p)) == nullptr) {
    error = "x264 refused " + std::to_string(width) + "x" + std::to_string(height) + " NV12 at " + std::to_string(fps) +
            " fps";
    return false;
  }
  x264_picture_init(&state->picture);
  state->picture.img.i_csp = X264_CSP_NV12;
  state->picture.img.i_plane = 2;
  state->picture.img.i_stride[0] = state->picture.img.i_stride[1] = width;
  m_quantiser = std::make_unique<QuantiserControl>(m_bit_rate, fps);
  m_state = std::move(state);
  m_width = width;
  m_height = height;
  return true;
}

bool H264Encoder::encode(const std::uint8_t* nv12, std::int64_t time, EncodedRing& ring) {
  if (!m_state) return false;
  x264_picture_t& in = m_state->picture;
  const std::int64_t sample_time = time > m_last_time + 1 ? time : m_last_time + 1;
  m_last_time = sample_time;
  // A key frame every second, chosen here: its quantiser depends on it.
  const bool key = (m_frames + m_repeats) % static_cast<std::uint32_t>(m_fps) == 0;
  in.img.plane[0] = const_cast<std::uint8_t*>(nv12);
  in.img.plane[1] = const_cast<std::uint8_t*>(nv12) + static_cast<std::size_t>(m_width) * m_height;
  in.i_pts = sample_time;
  in.i_type = key ? X264_TYPE_IDR : X264_TYPE_P;
  in.i_qpplus1 = m_quantiser->next(key) + 1;
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t out;
  const int size = x264_encoder_encode(m_state->encoder, &nals, &count, &in, &out);
  if (size < 0) return false;
  // Without look-ahead or B-frames every frame comes out at once.
  if (size == 0 || count == 0) return true;
  EncodedSample sample;
  sample.key = out.b_keyframe != 0;
  sample.time = out.i_pts;
  sample.duration = kTicks / m_fps;
  // The units of one frame lie one after another.
  sample.bytes.assign(nals[0].p_payload, nals[0].p_payload + size);
  m_quantiser->sent(sample.bytes.size(), sample.key);
  if (sample.key) mark_main_profile(sample.bytes);  // the parameter sets come with each key frame
  ++m_frames;
  if (sample.key) ++m_keys;
  ring.add(std::move(sample));
  return true;
}

bool H264Encoder::repeat(std::int64_t time, EncodedRing& ring) {
  if (!m_state || ring.samples().empty() || (m_frames + m_repeats) % static_cast<std::uint32_t>(m_fps) == 0) return false;
  const std::int64_t sample_time = time > m_last_time + 1 ? time : m_last_time + 1;
  m_last_time = sample_time;
  ++m_repeats;
  ring.extend_newest(sample_time + kTicks / m_fps);
  return true;
}

bool encode_captured(FrameBuffer& frame, std::int32_t width, std::int32_t height, std::int64_t time,
                     ColumnTable& columns, ConvertedFrames& nv12, H264Encoder& encoder, EncodedRing& ring) {
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 2;
  if (frame.nv12) {
    if (frame.pixels.size() != size) return false;
    nv12.current.swap(frame.pixels);
    nv12.sampled.clear();
  } else {
    // A still picture: comparing the sampled pixels costs a fraction of converting them.
    if (!nv12.sampled.empty() && frame.bgra == nv12.sampled_bgra && frame.pixels == nv12.sampled)
      return encoder.repeat(time, ring) || encoder.encode(nv12.last.data(), time, ring);
    nv12.current.resize(size);
    convert_to_nv12(frame.pixels.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    width * 4, frame.bgra, width, height, columns, nv12.current.data());
    // Kept for the next frame's comparison; the frame's buffer takes the older pixels, which the
    // next capture into it overwrites.
    nv12.sampled.swap(frame.pixels);
    nv12.sampled_bgra = frame.bgra;
  }
  // Sampled pixels that differ may still make the same picture (a changed alpha).
  if (nv12.current == nv12.last && encoder.repeat(time, ring)) return true;
  if (!encoder.encode(nv12.current.data(), time, ring)) {
    nv12.sampled.clear();  // `last` is not the picture they make
    return false;
  }
  nv12.current.swap(nv12.last);
  return true;
}

namespace {

struct Muxer {
  AVFormatContext* format = nullptr;
  bool opened = false;
  ~Muxer() {
    if (format != nullptr) {
      if (opened) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// AAC encoding of 48 kHz stereo into the muxer's audio stream.
struct AacStream {
  CodecPtr codec;
  FramePtr frame;
  PacketPtr packet;
  AVStream* stream = nullptr;

  bool open(AVFormatContext* format, std::string& error) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) {
      error = "libavcodec has no AAC encoder";
      return false;
    }
    codec.reset(avcodec_alloc_context3(aac));
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!codec || !frame || !packet) {
      error = "out of memory";
      return false;
    }
    AVCodecContext* c = codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = 48000;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 128000;
    c->profile = FF_PROFILE_AAC_LOW;
    c->time_base = AVRational{1, 48000};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, aac, nullptr);
    if (result < 0) {
      error = av_text(result);
      return false;
    }
    stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, c) < 0) {
      error = "cannot add the audio stream";
      return false;
    }
    stream->time_base = c->time_base;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 48000;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
      error = "out of memory";
      return false;
    }
    return true;
  }

  // Sends `count` frames from `pcm` (or the end of stream when null) and writes what comes out;
  // false with the failed call's code in last_error.
  bool send(const std::int16_t* pcm, int count, std::int64_t pts, AVFormatContext* format) {
    AVCodecContext* c = codec.get();
    int result;
    if (pcm != nullptr) {
      if ((result = av_frame_make_writable(frame.get())) < 0) return fail(result);
      auto* left = reinterpret_cast<float*>(frame->data[0]);
      auto* right = reinterpret_cast<float*>(frame->data[1]);
      for (int i = 0; i < frame->nb_samples; ++i) {
        left[i] = i < count ? static_cast<float>(pcm[i * 2]) / 32768.0f : 0.0f;
        right[i] = i < count ? static_cast<float>(pcm[i * 2 + 1]) / 32768.0f : 0.0f;
      }
      frame->pts = pts;
      result = avcodec_send_frame(c, frame.get());
    } else {
      result = avcodec_send_frame(c, nullptr);
    }
    if (result < 0) return fail(result);
    for (;;) {
      result = avcodec_receive_packet(c, packet.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return fail(result);
      av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if ((result = av_interleaved_write_frame(format, packet.get())) < 0) return fail(result);
    }
  }
  int last_error = 0;

 private:
  bool fail(int code) {
    last_error = code;
    return false;
  }
};

}  // namespace

std::string write_mp4(const std::string& path, const std::deque<EncodedSample>& samples, std::int32_t seconds,
                      std::int32_t width, std::int32_t height, std::int32_t fps, const ReportAudio& audio, bool& ok) {
  ok = false;
  char text[512];
  const std::size_t first = start_sample(samples, seconds);
  const std::int64_t t0 = samples[first].time;
  const std::int64_t end = samples.back().time + samples.back().duration;

  // The audio from T0 on, at 48 kHz.
  std::vector<std::int16_t> pcm;
  std::int64_t audio_start = 0;
  const std::uint64_t available = audio.samples.size() / 2;
  if (available > 0 && audio.rate > 0) {
    const std::int64_t begins = audio.end_time - static_cast<std::int64_t>(available * kTicks / audio.rate);
    std::int64_t skip = (t0 - begins) * static_cast<std::int64_t>(audio.rate) / kTicks;
    if (skip < 0) skip = 0;
    if (static_cast<std::uint64_t>(skip) < available) {
      const std::uint64_t taken = available - static_cast<std::uint64_t>(skip);
      audio_start = audio.end_time - static_cast<std::int64_t>(taken * kTicks / audio.rate);
      std::vector<std::int16_t> part(audio.samples.begin() + skip * 2, audio.samples.end());
      pcm = resample_to_48k(part, audio.rate);
    }
  }

  Muxer mux;
  int result = avformat_alloc_output_context2(&mux.format, nullptr, "mp4", path.c_str());
  if (result < 0 || mux.format == nullptr) {
    std::snprintf(text, sizeof text, "cannot create %s (%s)", path.c_str(), av_text(result).c_str());
    return text;
  }
  AVStream* video = avformat_new_stream(mux.format, nullptr);
  if (video == nullptr) return "video stream refused (out of memory)";
  video->time_base = AVRational{1, 90000};
  video->avg_frame_rate = AVRational{fps, 1};
  AVCodecParameters* par = video->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->width = width;
  par->height = height;
  par->sample_aspect_ratio = AVRational{1, 1};
  const std::vector<std::uint8_t> header = parameter_sets(samples[first].bytes);
  if (!header.empty()) {
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return "video stream refused (out of memory)";
    std::memcpy(par->extradata, header.data(), header.size());
    par->extradata_size = static_cast<int>(header.size());
  }
  AacStream aac;
  bool with_audio = false;
  if (!pcm.empty()) {
    std::string error;
    with_audio = aac.open(mux.format, error);
    if (!with_audio) std::fprintf(stderr, "[port] bugreport: AAC stream refused (%s): video only\n", error.c_str());
  }
  result = avio_open(&mux.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) {
    std::snprintf(text, sizeof text, "cannot create %s (%s)", path.c_str(), av_text(result).c_str());
    return text;
  }
  mux.opened = true;
  result = avformat_write_header(mux.format, nullptr);
  if (result < 0) {
    mux.opened = false;
    avio_closep(&mux.format->pb);
    std::remove(path.c_str());
    std::snprintf(text, sizeof text, "video stream refused (%s)", av_text(result).c_str());
    return text;
  }

  bool writes_ok = true;
  int first_error = 0;  // the first failed write's code: the status names its cause
  const auto failed = [&first_error](int code) {
    if (first_error == 0) first_error = code;
    return false;
  };
  PacketPtr packet(av_packet_alloc());
  if (!packet) writes_ok = failed(AVERROR(ENOMEM));
  std::uint32_t written = 0;
  const AVRational ticks{1, static_cast<int>(kTicks)};
  for (std::size_t i = first; writes_ok && i < samples.size(); ++i) {
    const EncodedSample& s = samples[i];
    av_packet_unref(packet.get());
    if (const int code = av_new_packet(packet.get(), static_cast<int>(s.bytes.size())); code < 0) {
      writes_ok = failed(code);
      break;
    }
    std::memcpy(packet->data, s.bytes.data(), s.bytes.size());
    packet->pts = packet->dts = av_rescale_q(s.time - t0, ticks, video->time_base);
    packet->duration = av_rescale_q(s.duration, ticks, video->time_base);
    packet->flags = s.key ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = video->index;
    if (const int code = av_interleaved_write_frame(mux.format, packet.get()); code < 0) writes_ok = failed(code);
    else ++written;
  }
  if (with_audio && writes_ok) {
    // Audio frames from T0 on that start no later than E.
    const std::int64_t offset = (audio_start - t0) * 48000 / kTicks;  // in 48 kHz frames, >= 0
    const int chunk = aac.frame->nb_samples;
    const std::int64_t total = static_cast<std::int64_t>(pcm.size() / 2);
    const std::int64_t last_start = (end - t0) * 48000 / kTicks;
    for (std::int64_t at = 0; writes_ok && at < total && offset + at <= last_start; at += chunk) {
      const int count = static_cast<int>(total - at < chunk ? total - at : chunk);
      writes_ok = aac.send(pcm.data() + at * 2, count, offset + at, mux.format) || failed(aac.last_error);
    }
    if (writes_ok) writes_ok = aac.send(nullptr, 0, 0, mux.format) || failed(aac.last_error);
  }
  // A write that the buffer took may fail only when it reaches the disk: at the trailer or the close.
  if (const int code = av_write_trailer(mux.format); code < 0) failed(code);
  if (mux.format->pb != nullptr && mux.format->pb->error < 0) failed(mux.format->pb->error);
  mux.opened = false;
  if (const int code = avio_closep(&mux.format->pb); code < 0) failed(code);
  ok = writes_ok && first_error == 0;
  const std::string cause = ok ? std::string() : " (write/finalize error: " + av_text(first_error) + ")";
  std::snprintf(text, sizeof text, "%s: %u frames, %.1f s%s%s", ok ? "video.mp4 written" : "video.mp4 FAILED", written,
                static_cast<double>(end - t0) / static_cast<double>(kTicks), with_audio ? ", with audio" : ", no audio",
                cause.c_str());
  return text;
}

}  // namespace port::bugreport
