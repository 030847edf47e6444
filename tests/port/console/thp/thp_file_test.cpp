// The movie file reader: a written movie reads back; every crafted header field, component
// record and frame layout that does not fit its file or frame is refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "port/console/thp/thp_file.h"
#include "port/disc/endian.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

namespace fx = fixtures::thp;
using fx::Bytes;
using port::disc::load_be32;
using port::disc::store_be32;

// Serves as the reader's callback, with the file's bytes as its context. A range that does not fit
// returns false and leaves the buffer alone.
bool read_bytes(void* context, void* buffer, std::uint32_t length, std::uint32_t offset) {
  const auto* file = static_cast<const Bytes*>(context);
  // The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10
  // and pass the check.
  if (std::uint64_t(offset) + length > file->size()) return false;
  std::memcpy(buffer, file->data() + offset, length);
  return true;
}

bool read_info(const Bytes& file, THPMovieInfo& info, std::string& error) {
  // The context parameter is a plain void pointer, which forces the cast. read_bytes turns it back
  // into a const pointer and does not write to the file.
  return THPReadMovieInfo(read_bytes, const_cast<Bytes*>(&file), std::uint32_t(file.size()), info, error);
}

// Built on first use and then shared by the tests, so a test that changes bytes must work on a
// copy, as patched() does.
const Bytes& movie() {
  static const Bytes m = fx::write_movie(fx::flat_movie(32, 16, 3, true, 40, 2));
  return m;
}

TEST(THPReadMovieInfo, ReadsWhatTheWriterWrote) {
  THPMovieInfo info;
  std::string error;
  ASSERT_TRUE(read_info(movie(), info, error)) << error;
  EXPECT_EQ(info.header.numFrames, 3u);
  EXPECT_EQ(info.header.frameRate, 30.0f);
  EXPECT_EQ(info.header.maxAudioSamples, 40u);
  EXPECT_EQ(info.componentCount, 2u);
  EXPECT_EQ(info.kinds[0], kTHPVideoComponent);
  EXPECT_EQ(info.kinds[1], kTHPAudioComponent);
  EXPECT_EQ(info.video.width, 32u);
  EXPECT_EQ(info.video.height, 16u);
  ASSERT_TRUE(info.hasAudio);
  EXPECT_EQ(info.audio.channels, 2u);
  EXPECT_EQ(info.audio.frequency, 32000u);
  // Three frames of 40 sample pairs make 120.
  EXPECT_EQ(info.audio.samples, 120u);
  EXPECT_EQ(info.audio.tracks, 2u);
  // The streaming layout: 10 read buffers, 3 texture sets (planes of w*h and w*h/4), 3 audio
  // buffers of 4 bytes a pair, and 4096 bytes.
  const std::uint64_t readBuffers = 10 * THPRound32(info.header.maxFrameSize);
  // One luma plane is 32 * 16 = 512 bytes, and the three sets hold six chroma planes of 128. An
  // audio buffer is 40 * 4 = 160 bytes, already a multiple of 32. Playing from memory replaces the
  // ten read buffers with the whole frame data.
  EXPECT_EQ(THPWorkBytes(info, false), readBuffers + 3 * 512 + 6 * 128 + 3 * 160 + 4096);
  EXPECT_EQ(THPWorkBytes(info, true), THPRound32(info.header.frameDataSize) + 3 * 512 + 6 * 128 + 3 * 160 + 4096);

  const Bytes& m = movie();
  THPFrameParts parts{};
  const std::uint32_t first = info.header.firstFrameOffset;
  ASSERT_TRUE(THPSplitFrame(m.data() + first, info.header.firstFrameSize, info, parts, error)) << error;
  // The frame header here is two words followed by one size for each of the two components, so the
  // first component starts at byte 16.
  EXPECT_EQ(parts.data[0], m.data() + first + 16);
  EXPECT_EQ(parts.data[1], parts.data[0] + parts.size[0]);
  const std::uint8_t* table = m.data() + info.header.offsetTableOffset;
  // A table entry holds where its frame ends, counted from the first frame. The difference between
  // entries 1 and 0 is thus the size of the second frame.
  EXPECT_EQ(parts.nextSize, load_be32(table + 4) - load_be32(table)) << "the second frame's size";
}

// Replaces one big-endian word in a fresh copy, so that a case breaks a single field and the rest
// of the movie stays valid.
Bytes patched(std::size_t at, std::uint32_t value) {
  Bytes m = movie();
  store_be32(m.data() + at, value);
  return m;
}

TEST(THPReadMovieInfo, RefusesWhatDoesNotFit) {
  const Bytes& m = movie();
  const std::uint32_t size = std::uint32_t(m.size());
  // A NaN compares false with both limits, so a test for "below 0 or above 1000" alone would let
  // it through.
  const std::uint32_t nan = 0x7FC00000;
  Bytes shortFile(m.begin(), m.begin() + 60);
  const struct {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"short file", shortFile, "the file is 60 bytes, shorter than the 64-byte header"},
      {"magic", patched(0, 0x54485050), "magic 54 48 50 50 is not \"THP\" and a zero byte"},
      {"version", patched(4, 0x00010000), "version 0x00010000 is not 0x00011000"},
      {"no frames", patched(20, 0), "the movie has no frames"},
      {"NaN frame rate", patched(16, nan), "frame rate nan is outside 0 to 1000 frames per second"},
      {"largest frame past the file", patched(8, size + 1), "largest frame size"},
      {"first frame larger than the largest", patched(24, 0x10000), "exceeds the largest frame size"},
      {"first frame past the file", patched(40, size - 8), "first frame at"},
      {"frame data past the file", patched(28, size), "frame data at"},
      {"offset table past the file", patched(36, size - 4), "frame offset table at"},
      {"component information past the file", patched(32, size - 8), "component information at"},
      {"no components", patched(64, 0), "component count 0 is outside 1 to 16"},
      {"17 components", patched(64, 17), "component count 17 is outside 1 to 16"},
      {"component kind 2", patched(68, 0x00020000), "component 1 has kind 2 (0 video, 1 audio)"},
      {"width 0", patched(84, 0), "picture size 0x16 is outside 1x1 to 65535x65535"},
      {"width 65536", patched(84, 0x10000), "picture size 65536x16 is outside"},
      {"work memory past 32 bits", [] {
         // 65535x65535 is within the picture size limits, so this row gets as far as the memory
         // total. One luma plane nearly fills 32 bits, and three of them overflow it.
         Bytes b = patched(84, 0xFFFF);
         store_be32(b.data() + 88, 0xFFFF);
         return b;
       }(), "bytes of work memory, more than 0xffffffff"},
      {"three audio channels", patched(96, 3), "audio channel count 3 is not 1 or 2"},
      {"no audio tracks", patched(108, 0), "the audio component has no tracks"},
  };
  for (const auto& c : cases) {
    THPMovieInfo info;
    std::string error;
    EXPECT_FALSE(read_info(c.file, info, error)) << c.name;
    // Matching part of the message shows that the intended check refused the file, and not an
    // earlier one.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  // A component record that runs past the end: the component information moved to the file's end.
  Bytes tail = m;
  // These 20 bytes are the component count and the 16 kinds, without any records. The block itself
  // ends exactly at the end of the file, so the first record is what falls outside.
  tail.insert(tail.end(), m.begin() + 64, m.begin() + 84);
  store_be32(tail.data() + 32, std::uint32_t(m.size()));
  THPMovieInfo info;
  std::string error;
  EXPECT_FALSE(read_info(tail, info, error));
  EXPECT_NE(error.find("component 0's record at"), std::string::npos) << error;
}

TEST(THPSplitFrame, ComponentsMustFitTheFrame) {
  THPMovieInfo info;
  std::string error;
  ASSERT_TRUE(read_info(movie(), info, error));
  const Bytes& m = movie();
  const std::uint32_t first = info.header.firstFrameOffset;
  Bytes frame(m.begin() + first, m.begin() + first + info.header.firstFrameSize);
  const std::uint32_t video = load_be32(frame.data() + 8);
  const std::uint32_t audio = load_be32(frame.data() + 12);
  const struct {
    const char* name;
    // This is the length passed to the call. The buffer behind it stays a full frame, even in the
    // 12-byte row.
    std::uint32_t bytes;
    // The second-track row picks a size that fits once but not twice: with 100 bytes left after
    // the video, 100 / 2 + 1 = 51, and two tracks need 102. The size 0xFFFFFFFF, doubled and added
    // in 32 bits, would wrap round to an end inside the frame.
    std::uint32_t videoSize, audioSize;
    const char* message;
  } cases[] = {
      {"shorter than its header", 12, video, audio, "frame of 0xc bytes is shorter than its 0x10-byte header"},
      {"video past the end", std::uint32_t(frame.size()), std::uint32_t(frame.size()), audio, "component 0's"},
      // Two tracks: the audio component holds twice the listed size.
      {"second track past the end", std::uint32_t(frame.size()), video,
       (std::uint32_t(frame.size()) - 16 - video) / 2 + 1, "component 1's"},
      {"huge audio size", std::uint32_t(frame.size()), video, 0xFFFFFFFF, "component 1's"},
  };
  for (const auto& c : cases) {
    Bytes f = frame;
    store_be32(f.data() + 8, c.videoSize);
    store_be32(f.data() + 12, c.audioSize);
    THPFrameParts parts{};
    EXPECT_FALSE(THPSplitFrame(f.data(), c.bytes, info, parts, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
