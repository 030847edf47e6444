// The crash report over a synthetic processor context and stack in console memory, and the
// map-file lookup over lines in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Zutil/ZTLExceptionReporter.h"
#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLTextConsole.h"
#include "tools/fixtures/scene/tables_writer.h"

namespace {

// Exercises the exception reporter without a crash. The fixture gives it a pixel buffer, a text
// console inside a fixed block and a zeroed processor context; each test sets registers, stack
// frames or map text, and most then search the lines the console stored. Map lookups read from a
// string through a line source, so no file is opened. The console and the map file list are
// reached through static functions, so both are reset around every test.
class MemoryLines : public ZTLLineSource {
public:
  explicit MemoryLines(std::string text) : mText(std::move(text)) {}
  // Hands out one line a call with its newline kept, or a piece of size - 1 characters when the
  // line is longer; the next call goes on from there. The terminator takes the last byte of the
  // buffer. The end of the text is -1, not 0.
  std::int32_t readLine(char* buffer, std::int32_t size) override {
    if (mAt >= mText.size()) return -1;
    std::int32_t n = 0;
    while (n < size - 1 && mAt < mText.size()) {
      buffer[n++] = mText[mAt++];
      if (buffer[n - 1] == '\n') break;
    }
    buffer[n] = 0;
    return n;
  }

private:
  std::string mText;
  std::size_t mAt = 0;
};

using kvr::fixtures::map_symbol_line;

class ReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The list of map files outlives a report object, so names left by an earlier test would
    // change the lookups of this one.
    ZTLExceptionReport::forgetMapFiles();
    ZTLConsoleManager::create(nullptr);
    mPixels.assign(320 * 240 * 2, 0);
    mPrint.setFrameBuffer(mPixels.data(), 320, 240);
    ASSERT_TRUE(ZTLExceptionReport::createConsole(mConsoleBlock, sizeof mConsoleBlock));
    // With both waits at zero the report runs straight through instead of pausing between sections
    // and lines.
    mReport.mSectionWait = 0;
    mReport.mLineWait = 0;
    // Registers a test does not set therefore read as zero, which the expected "R10:00000000H" and
    // " 0.0" entries rely on.
    std::memset(mContext, 0, sizeof mContext);
  }
  void TearDown() override {
    // The console lives in mConsoleBlock, which is not heap memory, so its destructor is called by
    // hand and nothing is deleted.
    ZTLExceptionReport::console()->~ZTLTextConsole();
    ZTLExceptionReport::forgetMapFiles();
  }

  void setGpr(int r, std::uint32_t v) { std::memcpy(mContext + 4 * r, &v, 4); }
  // Floating-point registers start at 0x90 and take 8 bytes each: F11 is at 0x90 + 88 = 0xE8.
  void setFpr(int r, double v) { std::memcpy(mContext + 0x90 + 8 * r, &v, 8); }
  // Every stored line of the report console, oldest first.
  std::string text() const {
    const ZTLTextConsole* c = ZTLExceptionReport::console();
    std::string all;
    // The lines form a ring: the walk starts at the oldest, wraps at mLines, and stops at an
    // unused line or after the one being written. The count bounds it if neither is met.
    for (std::uint32_t i = 0, line = c->mOldestLine; i < c->mLines; ++i, line = (line + 1) % c->mLines) {
      if (!c->lineInUse(line)) break;
      all += c->lineText(line);
      all += '\n';
      if (line == static_cast<std::uint32_t>(c->mWriteLine)) break;
    }
    return all;
  }

  std::vector<std::uint8_t> mPixels;
  ZTLFramePrint mPrint;
  alignas(8) std::uint8_t mConsoleBlock[5120];
  alignas(8) std::uint8_t mContext[ZTLExceptionReport::kContextSize];
  ZTLExceptionReport mReport{&mPrint};
};

TEST_F(ReportTest, RegistersAndFloatingPointForms) {
  mReport.mSectionMask = ZTLExceptionReport::kGpr | ZTLExceptionReport::kGprMap | ZTLExceptionReport::kFpr;
  setGpr(3, 0x80000000);
  setGpr(4, 0x83000000);
  setGpr(5, 0x82FFFFFF);
  // Registers print in three columns of eleven rows, so R21 ends up beside R10 in the last row,
  // just as F11 stands beside F00 in the first.
  setGpr(21, 0x1234);
  setFpr(0, 1.0 / 0.0);
  setFpr(1, -1.0 / 0.0);
  setFpr(2, std::nan(""));
  setFpr(11, 1.5);
  mReport.writeReport(2, mContext, 0x42000000, 0x80001234);
  const std::string report = text();
  for (const char* expected : {
           "******** EXCEPTION OCCURRED! ********",
           "(DSI EXCEPTION)",
           "DSISR:  42000000H   DAR: 80001234H",
           "R10:00000000H  R21:00001234H",
           "R03: 80000000H  no information",
           "R05: 82FFFFFFH  no information",
           "F00:-Inf      F11:+1.500E+00 F22: 0.0      ",
           "F01:-Inf      F12: 0.0       F23: 0.0      ",
           "F02: Nan       F13: 0.0       F24: 0.0      ",
       })
    EXPECT_NE(report.find(expected), std::string::npos) << "missing \"" << expected << "\" in\n" << report;
  EXPECT_EQ(report.find("R04: "), std::string::npos) << "0x83000000 is past main memory";
  EXPECT_EQ(report.find("TRACE"), std::string::npos) << "not in the section mask";
}

TEST_F(ReportTest, TraceStopsAtItsLimit) {
  // Four frames in console memory, each with its back chain and saved return address.
  const std::uint32_t frames[] = {0x81700000, 0x81700010, 0x81700020, 0x81700030};
  for (int i = 0; i < 4; ++i) {
    auto* p = reinterpret_cast<std::uint8_t*>(std::uintptr_t{frames[i]});
    // The last frame has a back chain of 0. Both words are stored high byte first, as the
    // console's processor lays them out, whatever the host's byte order.
    const std::uint32_t next = i < 3 ? frames[i + 1] : 0;
    const std::uint32_t lr = 0x80003000 + 4 * i;
    for (int b = 0; b < 4; ++b) {
      p[b] = static_cast<std::uint8_t>(next >> (24 - 8 * b));
      p[4 + b] = static_cast<std::uint8_t>(lr >> (24 - 8 * b));
    }
  }
  setGpr(1, frames[0]);
  mReport.mSectionMask = ZTLExceptionReport::kTrace;
  // One less than the number of frames, so the limit ends the trace and not the zero back chain:
  // the third frame prints with return address 0x80003008, then the notice follows.
  mReport.mTraceLimit = 3;
  mReport.writeReport(6, mContext, 0, 0);
  const std::string report = text();
  EXPECT_NE(report.find("81700000:  81700010    80003000"), std::string::npos) << report;
  EXPECT_NE(report.find("81700020:  81700030    80003008\nSuppress trace."), std::string::npos) << report;
  EXPECT_EQ(report.find("81700030:"), std::string::npos) << report;

  // A frame outside main memory ends the trace without reading it.
  mReport.mTraceLimit = 0xFFFFFFFF;
  setGpr(1, 0x7FFFFFF0);
  mReport.writeReport(6, mContext, 0, 0);
  EXPECT_EQ(text().find("7FFFFFF0:"), std::string::npos);
}

TEST_F(ReportTest, MapLinesMatchOnlyAlignmentFourAndTheirSection) {
  // Sections are numbered by the order of their headers: .init is 0, .text 1 and .data 2. The tab
  // and the runs of blanks in the names check that the lookup reduces them to single spaces and
  // drops trailing ones.
  const std::string map = ".init section layout\n" + map_symbol_line(0x80003000, 0x100, '4', "__start\tinit.o") +
                          "\n" + ".text section layout\n" + map_symbol_line(0x80004000, 0x40, '8', "aligned_eight main.o") +
                          map_symbol_line(0x80004000, 0x40, '4', "game_main   \t main.o  ") + ".data section layout\n" +
                          map_symbol_line(0x80005000, 0x10, '4', "table data.o");
  const struct {
    std::uint32_t address;
    std::int32_t section;
    bool found;
    const char* name;
  } cases[] = {
      {0x80003010, -1, true, "__start init.o"},
      {0x80004010, -1, true, "game_main main.o"},  // the alignment-8 line before it is never taken
      {0x80004040, -1, false, ""},                 // one past the symbol
      {0x80005000, 1, false, ""},                  // the search ends with section 1
      {0x80005000, 2, true, "table data.o"},
      {0x80003010, 1, false, ""},
  };
  for (const auto& c : cases) {
    // Each lookup consumes its source, so every case starts again with a new one.
    MemoryLines lines(map);
    std::uint32_t start = 0, size = 0;
    char name[64] = "";
    EXPECT_EQ(mReport.lookupMapLines(lines, c.address, c.section, &start, &size, name, sizeof name, false, false),
              c.found)
        << std::hex << c.address << " in section " << c.section;
    if (c.found) {
      EXPECT_STREQ(name, c.name) << std::hex << c.address;
    }
  }
  MemoryLines lines(map);
  // A caller that only wants the printed result may pass null outputs and a name size of 0; the
  // text then goes to the console.
  ASSERT_TRUE(mReport.lookupMapLines(lines, 0x80004008, -1, nullptr, nullptr, nullptr, 0, true, true));
  EXPECT_NE(text().find("  [80004008]: .text [80004000: 40H]\n  game_main main.o"), std::string::npos) << text();
}

TEST_F(ReportTest, MapFilesAreListedOnceAndConsolesNeedALine) {
  ZTLExceptionReport::appendMapFile("/game.MAP");
  ZTLExceptionReport::appendMapFile("/game.MAP");
  ZTLExceptionReport::appendMapFile(nullptr);
  ZTLExceptionReport::appendMapFile("/other.MAP");
  // Four calls leave two entries: the repeated name and the null add nothing.
  EXPECT_EQ(ZTLExceptionReport::mapFileCount(), 2u);
  std::uint8_t small[64];
  EXPECT_FALSE(ZTLExceptionReport::createConsole(small, sizeof small));
  EXPECT_FALSE(ZTLExceptionReport::createConsole(nullptr, 5120));
}

}  // namespace
