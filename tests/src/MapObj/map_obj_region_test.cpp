// The map objects' balloon-help ids in each program (built once per region): the plain indexes of
// the western programs, group 14 and its own indexes in the Japanese one, and each program's own
// message file answering its ids with the same hints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MapObj/MapObjRegion.h"
#include "Screen/BmgTable.h"
#include "port/build_info.h"
#include "tools/fixtures/bmg/bmg_writer.h"

namespace region_test {

struct HintCase {
  MapObjHint hint;
  const char* text;
  std::int32_t western;
  std::int32_t japanese;
};
const HintCase kCases[] = {
    {MapObjHint::kNozzleBoxFirst, "FIRST BOX", 90, 0xE0057},
    {MapObjHint::kNozzleBoxOpen, "OPEN BOX", 89, 0xE0056},
    {MapObjHint::kSandBird, "SAND BIRD", 44, 0xE002F},
};

TEST(MapObjRegion, HintIdsByProgram) {
  const struct {
    port::Region region;
    bool japanese;
  } programs[] = {{port::Region::US, false}, {port::Region::Europe, false}, {port::Region::Japan, true}};
  for (const auto& p : programs) {
    for (const HintCase& c : kCases) {
      EXPECT_EQ(mapObjHintIdFor(p.region, c.hint), p.japanese ? c.japanese : c.western)
          << c.text << " in region " << static_cast<int>(p.region);
    }
  }
  const bool japan = port::build_region() == port::Region::Japan;
  for (const HintCase& c : kCases) {
    EXPECT_EQ(mapObjHintId(c.hint), japan ? c.japanese : c.western) << c.text << " in " << port::build_region_name();
  }
}

// A message file laid out as this program's discs lay theirs out (the western indexes, or the
// Japanese group's) shows the intended hint for each id; the western index 89 in the Japanese
// file is another message.
TEST(MapObjRegion, EachProgramsOwnMessagesShowTheSameHints) {
  const bool japan = port::build_region() == port::Region::Japan;
  kvr::fixtures::bmg::File file;
  file.messages.resize(91);
  for (std::size_t i = 0; i < file.messages.size(); ++i) file.messages[i].text = "OTHER " + std::to_string(i);
  for (const HintCase& c : kCases) {
    const std::int32_t index = (japan ? c.japanese : c.western) & 0xFFFF;
    file.messages[static_cast<std::size_t>(index)].text = c.text;
  }
  std::vector<std::uint8_t> image = kvr::fixtures::bmg::write(file).bytes;
  TBmgTable table;
  ASSERT_GE(table.loadImage(image.data(), static_cast<std::uint32_t>(image.size()), "balloon.bmg"), 0);
  for (const HintCase& c : kCases) {
    const char* text = table.getText(static_cast<std::uint32_t>(mapObjHintId(c.hint)));
    ASSERT_NE(text, nullptr) << c.text;
    EXPECT_EQ(std::string(text), c.text) << "id 0x" << std::hex << mapObjHintId(c.hint);
  }
  if (japan) {
    EXPECT_NE(std::string(table.getText(89)), "OPEN BOX") << "the plain index is not the Japanese program's";
  }
}

}  // namespace region_test
