// The file input stream over a disc file: reads cut at the file's end, seeks clamp, a closed file
// delivers nothing and sets the error bit.
#include <gtest/gtest.h>

#include "Zcore/ZCODvdFile.h"
#include "Zstream/ZSPFileInputStream.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"

namespace {

using zcore_disc::Bytes;

// Registers a disc environment holding one ten-byte file, 'a' to 'j', and drives a single stream
// over it through reads, seeks and a close. The steps share that stream, so its position and error
// bit carry over from one check to the next, and the close has to come last.
Bytes Ten() {
  Bytes b(10);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>('a' + i);
  return b;
}

const auto* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({{"s/ten.bin", Ten()}}));

TEST(FileInputStream, ReadsAndSeeksWithinTheFile) {
  ZCODvdFile file("/s/ten.bin");
  ASSERT_TRUE(file.isOpen());
  ZSPFileInputStream stream(&file);
  EXPECT_EQ(stream.length(), 10);
  std::uint8_t buffer[16] = {};
  stream.seek(8, kZSPSeekStart);
  EXPECT_EQ(stream.read(buffer, 4), 2) << "cut at the end of the file";
  EXPECT_EQ(Bytes(buffer, buffer + 2), Bytes({'i', 'j'}));
  EXPECT_TRUE(stream.hasError());
  EXPECT_EQ(stream.remaining(), 0);

  const struct {
    std::int32_t from;
    std::int32_t offset;
    int origin;
    std::int32_t position;
    std::int32_t moved;
  } seeks[] = {{0, 3, kZSPSeekEnd, 7, 7}, {5, -5, kZSPSeekStart, 0, -5}, {4, 100, kZSPSeekCurrent, 10, 6}};
  // An offset from the end counts backwards, 10 - 3 = 7. Targets outside the file clamp, and the
  // result is the distance really moved: 4 + 100 stops at 10 and gives 6.
  for (const auto& s : seeks) {
    stream.seek(s.from, kZSPSeekStart);
    EXPECT_EQ(stream.seekRaw(s.offset, s.origin), s.moved);
    EXPECT_EQ(stream.position(), s.position);
  }
  stream.seek(2, kZSPSeekStart);
  EXPECT_FALSE(stream.hasError()) << "seek clears the error bit";
  EXPECT_EQ(stream.peek(buffer, 3), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes({'c', 'd', 'e'}));
  EXPECT_EQ(stream.position(), 2);

  // Position 2 still has eight bytes ahead, so the zero below comes from the close and not from
  // the file's end.
  file.close();
  EXPECT_EQ(stream.read(buffer, 1), 0) << "a closed file delivers nothing";
  EXPECT_TRUE(stream.hasError());
}

}  // namespace
