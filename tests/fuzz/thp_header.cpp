// Fuzz target: the THP header and component records, then the first frame's layout and its
// components through both decoders, as the player would hand them over.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "port/console/thp/thp_decode.h"
#include "port/console/thp/thp_file.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

bool read(void* context, void* buffer, std::uint32_t length, std::uint32_t offset) {
  const auto* in = static_cast<const Input*>(context);
  if (std::uint64_t(offset) + length > in->size) return false;
  std::memcpy(buffer, in->data + offset, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  Input input{data, size};
  THPMovieInfo info;
  std::string error;
  if (!THPReadMovieInfo(read, &input, std::uint32_t(size), info, error)) return 0;
  const THPHeader& h = info.header;
  // The reader has checked the first frame against the file.
  const std::uint8_t* frame = data + h.firstFrameOffset;
  THPFrameParts parts{};
  if (!THPSplitFrame(frame, h.firstFrameSize, info, parts, error)) return 0;
  const std::uint64_t luma = THPLumaBytes(info.video), chroma = THPChromaBytes(info.video);
  if (luma > (1u << 20) || h.maxAudioSamples > (1u << 16)) return 0;
  std::vector<std::uint8_t> y(luma), u(chroma), v(chroma);
  std::vector<std::int16_t> audio(2 * std::size_t(h.maxAudioSamples));
  for (std::uint32_t i = 0; i < info.componentCount; ++i) {
    if (info.kinds[i] == kTHPVideoComponent) {
      const THPPlanes planes{y.data(), u.data(), v.data(), std::uint32_t(luma), std::uint32_t(chroma)};
      THPDecodeFrame(parts.data[i], parts.size[i], planes, info.video.width, info.video.height);
    } else {
      for (std::uint32_t t = 0; t < info.audio.tracks && t < 4; ++t) {
        THPAudioDecode(audio.data(), h.maxAudioSamples, parts.data[i] + std::uint64_t(t) * parts.size[i], parts.size[i], 0);
      }
    }
  }
  return 0;
}
