// THP file reader: header, component records and frame layout, bounded by the file and frame sizes.
#include "port/console/thp/thp_file.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "port/console/thp/thp_decode.h"
#include "port/disc/endian.h"

namespace {

bool fail(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Always returns false, so a caller can set the message and leave in one statement. Text beyond
// 255 characters is cut.
bool fail(std::string& error, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  error = text;
  return false;
}

// Whether [offset, offset + length) lies inside a file of `fileLength` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint32_t fileLength) {
  // Subtracting instead of adding offset and length keeps huge values from wrapping past the test;
  // the first comparison must come first so the subtraction stays non-negative.
  return offset <= fileLength && length <= fileLength - offset;
}

}  // namespace

// Checks each value before a later step relies on it: the header first, then the component list,
// then the records, whose position depends on that list. On failure `info` keeps whatever was
// parsed so far, so use it only after a true result.
bool THPReadMovieInfo(THPReadFunction read, void* context, std::uint32_t fileLength, THPMovieInfo& info,
                      std::string& error) {
  info = THPMovieInfo{};
  if (fileLength < kTHPHeaderBytes) {
    return fail(error, "the file is %u bytes, shorter than the %u-byte header", fileLength, kTHPHeaderBytes);
  }
  std::uint8_t h[kTHPHeaderBytes];
  if (!read(context, h, kTHPHeaderBytes, 0)) return fail(error, "the header cannot be read");
  // Four bytes are compared, so the literal's terminating zero is part of the magic.
  if (std::memcmp(h, "THP", 4) != 0) {
    return fail(error, "magic %02x %02x %02x %02x is not \"THP\" and a zero byte", h[0], h[1], h[2], h[3]);
  }
  THPHeader& hd = info.header;
  hd.version = port::disc::load_be32(h + 4);
  hd.maxFrameSize = port::disc::load_be32(h + 8);
  hd.maxAudioSamples = port::disc::load_be32(h + 12);
  const std::uint32_t rateBits = port::disc::load_be32(h + 16);
  // The field holds the bits of a float; copying them keeps the pattern, where an assignment would
  // convert the integer's value.
  std::memcpy(&hd.frameRate, &rateBits, sizeof(hd.frameRate));
  hd.numFrames = port::disc::load_be32(h + 20);
  hd.firstFrameSize = port::disc::load_be32(h + 24);
  hd.frameDataSize = port::disc::load_be32(h + 28);
  hd.componentInfoOffset = port::disc::load_be32(h + 32);
  hd.offsetTableOffset = port::disc::load_be32(h + 36);
  hd.firstFrameOffset = port::disc::load_be32(h + 40);
  hd.lastFrameOffset = port::disc::load_be32(h + 44);
  if (hd.version != kTHPVersion) return fail(error, "version 0x%08x is not 0x%08x", hd.version, kTHPVersion);
  if (hd.numFrames == 0) return fail(error, "the movie has no frames");
  // Also refuses NaN.
  if (!(hd.frameRate > 0.0f && hd.frameRate <= 1000.0f)) {
    return fail(error, "frame rate %g is outside 0 to 1000 frames per second", static_cast<double>(hd.frameRate));
  }
  if (hd.maxFrameSize == 0 || hd.maxFrameSize > fileLength) {
    return fail(error, "largest frame size 0x%x is 0 or larger than the file (0x%x)", hd.maxFrameSize, fileLength);
  }
  // Compared with the rounded maximum, the same figure THPWorkBytes sizes its frame buffers by.
  if (hd.firstFrameSize > THPRound32(hd.maxFrameSize)) {
    return fail(error, "first frame size 0x%x exceeds the largest frame size 0x%x", hd.firstFrameSize,
                hd.maxFrameSize);
  }
  if (!inside(hd.firstFrameOffset, hd.firstFrameSize, fileLength)) {
    return fail(error, "first frame at 0x%x + 0x%x runs past the end of the file (0x%x)", hd.firstFrameOffset,
                hd.firstFrameSize, fileLength);
  }
  if (!inside(hd.firstFrameOffset, hd.frameDataSize, fileLength)) {
    return fail(error, "frame data at 0x%x + 0x%x runs past the end of the file (0x%x)", hd.firstFrameOffset,
                hd.frameDataSize, fileLength);
  }
  // Offset 0 means there is no table. The 64-bit product matters: 0x40000001 entries times 4 would
  // wrap to 4 in 32 bits and pass.
  if (hd.offsetTableOffset != 0 && !inside(hd.offsetTableOffset, 4ull * hd.numFrames, fileLength)) {
    return fail(error, "frame offset table at 0x%x with %u entries runs past the end of the file (0x%x)",
                hd.offsetTableOffset, hd.numFrames, fileLength);
  }

  // The kind list has a fixed number of slots, so the records start after all of them, however few
  // `componentCount` uses.
  std::uint8_t c[4 + kTHPMaxComponents];
  if (!inside(hd.componentInfoOffset, sizeof(c), fileLength)) {
    return fail(error, "component information at 0x%x runs past the end of the file (0x%x)",
                hd.componentInfoOffset, fileLength);
  }
  if (!read(context, c, sizeof(c), hd.componentInfoOffset)) return fail(error, "the component information cannot be read");
  info.componentCount = port::disc::load_be32(c);
  if (info.componentCount == 0 || info.componentCount > kTHPMaxComponents) {
    return fail(error, "component count %u is outside 1 to %u", info.componentCount, kTHPMaxComponents);
  }
  // 64-bit, so adding to an offset near the top of the 32-bit range cannot wrap before `inside`
  // tests it.
  std::uint64_t at = std::uint64_t(hd.componentInfoOffset) + sizeof(c);
  for (std::uint32_t i = 0; i < info.componentCount; ++i) {
    const std::uint8_t kind = c[4 + i];
    info.kinds[i] = kind;
    if (kind != kTHPVideoComponent && kind != kTHPAudioComponent) {
      return fail(error, "component %u has kind %u (0 video, 1 audio)", i, kind);
    }
    // Records are packed one after another, three words for video and four for audio, so a wrong
    // size here would misread every following record.
    const std::uint32_t bytes = kind == kTHPVideoComponent ? 12 : 16;
    std::uint8_t r[16];
    if (!inside(at, bytes, fileLength)) {
      return fail(error, "component %u's record at 0x%llx runs past the end of the file (0x%x)", i,
                  static_cast<unsigned long long>(at), fileLength);
    }
    if (!read(context, r, bytes, static_cast<std::uint32_t>(at))) return fail(error, "component %u's record cannot be read", i);
    if (kind == kTHPVideoComponent) {
      info.video = {port::disc::load_be32(r), port::disc::load_be32(r + 4), port::disc::load_be32(r + 8)};
      if (info.video.width == 0 || info.video.height == 0 || info.video.width > 0xFFFF || info.video.height > 0xFFFF) {
        return fail(error, "picture size %ux%u is outside 1x1 to 65535x65535", info.video.width, info.video.height);
      }
    } else {
      info.audio = {port::disc::load_be32(r), port::disc::load_be32(r + 4), port::disc::load_be32(r + 8), port::disc::load_be32(r + 12)};
      info.hasAudio = true;
      if (info.audio.channels != 1 && info.audio.channels != 2) {
        return fail(error, "audio channel count %u is not 1 or 2", info.audio.channels);
      }
      // THPSplitFrame multiplies the listed audio size by this count, so zero would make audio
      // data take no room in a frame.
      if (info.audio.tracks == 0) return fail(error, "the audio component has no tracks");
    }
    at += bytes;
  }
  // Both modes are tested because the choice is made only when the movie is opened, and
  // THPMovieBufferSize reports the size in 32 bits.
  for (bool onMemory : {false, true}) {
    const std::uint64_t work = THPWorkBytes(info, onMemory);
    if (work > 0xFFFFFFFFull) {
      return fail(error, "the movie needs 0x%llx bytes of work memory, more than 0xffffffff",
                  static_cast<unsigned long long>(work));
    }
  }
  return true;
}

std::uint64_t THPLumaBytes(const THPVideoInfo& video) { return THPPlaneBytes(video.width, video.height); }
// The halves are cut to whole pixels before the plane is padded to tiles: a 642x480 picture has
// 321x240 chroma, stored as 328x240 = 78720 bytes.
std::uint64_t THPChromaBytes(const THPVideoInfo& video) { return THPPlaneBytes(video.width / 2, video.height / 2); }

// Holds either the whole frame data or ten frames of the largest size, then three picture sets
// with one Y and two chroma planes each. For 640x480 the planes come to 3 * 307200 + 6 * 76800 =
// 1382400 bytes. The arithmetic is 64-bit so that THPReadMovieInfo can refuse a total above 32
// bits.
std::uint64_t THPWorkBytes(const THPMovieInfo& info, bool onMemory) {
  const THPHeader& h = info.header;
  std::uint64_t bytes = onMemory ? THPRound32(h.frameDataSize) : 10 * THPRound32(h.maxFrameSize);
  bytes += 3 * THPRound32(THPLumaBytes(info.video)) + 6 * THPRound32(THPChromaBytes(info.video));
  // Four bytes per sample hold two 16-bit channels, even for a one-channel movie, since
  // THPAudioDecode always writes both.
  if (info.hasAudio) bytes += 3 * THPRound32(4ull * h.maxAudioSamples);
  return bytes + 4096;
}

// Needs an `info` that THPReadMovieInfo accepted, which bounds the component count. The parts
// point into `frame` without copying, so they last only as long as its bytes do. After a failure,
// `parts` may be partly filled.
bool THPSplitFrame(const std::uint8_t* frame, std::uint32_t size, const THPMovieInfo& info, THPFrameParts& parts,
                   std::string& error) {
  const std::uint32_t head = kTHPFrameHeadBytes + 4 * info.componentCount;
  if (size < head) return fail(error, "frame of 0x%x bytes is shorter than its 0x%x-byte header", size, head);
  parts.nextSize = port::disc::load_be32(frame);
  std::uint64_t at = head;
  for (std::uint32_t i = 0; i < info.componentCount; ++i) {
    const std::uint32_t listed = port::disc::load_be32(frame + kTHPFrameHeadBytes + 4 * i);
    // Audio lists the size of one track but stores all of them: 0x400 listed with 2 tracks
    // occupies 0x800 bytes.
    const std::uint64_t bytes =
        info.kinds[i] == kTHPAudioComponent ? std::uint64_t(listed) * info.audio.tracks : std::uint64_t(listed);
    // `at` never exceeds `size`, because it starts at a checked header length and grows only after
    // this test, so the subtraction cannot wrap.
    if (bytes > size - at) {
      return fail(error, "component %u's 0x%llx bytes at 0x%llx run past the end of the frame (0x%x)", i,
                  static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(at), size);
    }
    parts.data[i] = frame + at;
    // The listed size is kept, not the product, so for audio it covers a single track while `at`
    // moves past all of them.
    parts.size[i] = listed;
    at += bytes;
  }
  return true;
}
