// The camera simulator's output for a scripted walk: a few frames worked out by hand, and the whole
// run against its checked-in output.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tools/camsim/camsim.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(CameraSimulator, WalkMatchesHandWorkedFramesAndTheGolden) {
  const std::string dir = KVR_CAMERA_GOLDEN_DIR;
  std::vector<kvr::camsim::Frame> frames;
  std::string error;
  ASSERT_TRUE(kvr::camsim::run(ReadFile(dir + "/camsim_walk.script"), &frames, &error)) << error;
  ASSERT_EQ(frames.size(), 68u);
  // Standing: target = the hero raised by 133.398; eye at ratio 0.2: distance 760, pitch 2715
  // (2704 in the sine table), behind the hero: (0, 133.4 + 194.8, -734.6).
  const auto& f1 = frames[0];
  EXPECT_EQ(f1.kind, 0);
  EXPECT_NEAR(f1.target[1], 133.398f, 1e-3f);
  EXPECT_NEAR(f1.target[2], 0.0f, 1e-3f);
  EXPECT_NEAR(f1.eye[1], 328.22f, 0.2f);
  EXPECT_NEAR(f1.eye[2], -734.57f, 0.1f);
  // First step of 5: the look point is beyond the eye's reach, so the eye chases the polar eye
  // 5 units ahead at rate 0.04 (0.2) and the target the look point at 0.1 (0.5).
  EXPECT_NEAR(frames[3].eye[2] - frames[2].eye[2], 0.2f, 0.01f);
  EXPECT_NEAR(frames[3].target[2], 0.5f, 1e-3f);
  // The eye never comes below its least height over the ground (144).
  for (const auto& f : frames) EXPECT_GT(f.eye[1], 144.0f) << f.frame;
  EXPECT_EQ(kvr::camsim::format(frames), ReadFile(dir + "/camsim_walk.txt"));
}

TEST(CameraSimulator, RefusesUnreadableLinesAndNumbersOutOfRange) {
  struct Case {
    std::string script;
    std::string error;
  };
  const std::string binary("\x01\x02\xff\x7f zz", 7);
  const Case cases[] = {
      {"stand 2\nfly 3\n", "line 2: cannot read \"fly 3\""},
      {"walk 1e9 5\n", "line 1: cannot read \"walk 1e9 5\""},
      {"stand 60000\nstand 60000\n", "line 2: cannot read \"stand 60000\""},
      {"walk -5 5\n", "line 1: cannot read \"walk -5 5\""},
      {"walk nan 5\n", "line 1: cannot read \"walk nan 5\""},
      {"walk 3 inf\n", "line 1: cannot read \"walk 3 inf\""},
      {"face nan\n", "line 1: cannot read \"face nan\""},
      {"face 1e30\n", "line 1: cannot read \"face 1e30\""},
      {"stick nan 0\n", "line 1: cannot read \"stick nan 0\""},
      {"ratio nan\n", "line 1: cannot read \"ratio nan\""},
      {"wall 0 0 1 1e30\n", "line 1: cannot read \"wall 0 0 1 1e30\""},
      {"stand 1\n" + binary + "\n", "line 2: cannot read \"???? zz\""},
      {"stand " + std::string(100, '7') + "\n", "line 1: cannot read \"stand " + std::string(54, '7') + "...\""},
      // A count of frames is whole, and a line holds its command and numbers only.
      {"stand 2.5\n", "line 1: cannot read \"stand 2.5\""},
      {"walk 3 5 5\n", "line 1: cannot read \"walk 3 5 5\""},
      {"stand 1\n" + std::string("stand 2\0walk 9 9", 16) + "\n", "line 2: cannot read \"stand 2?walk 9 9\""},
      {"stick 0 0 junk\n", "line 1: cannot read \"stick 0 0 junk\""},
  };
  for (const Case& c : cases) {
    std::vector<kvr::camsim::Frame> frames;
    std::string error;
    EXPECT_FALSE(kvr::camsim::run(c.script, &frames, &error)) << c.script;
    EXPECT_EQ(error, c.error);
    EXPECT_LE(frames.size(), kvr::camsim::kMostFrames);
  }
  // A comment after the numbers and the line ends of a DOS file are read as nothing.
  std::vector<kvr::camsim::Frame> frames;
  std::string error;
  EXPECT_TRUE(kvr::camsim::run("stand 2 # wait\r\nwalk 1 5\r\n", &frames, &error)) << error;
  EXPECT_EQ(frames.size(), 3u);
}

TEST(CameraSimulator, ScriptFilesMustBeSmallRegularFiles) {
  char dir[] = "/tmp/kvr_camsim_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  const std::string fifo = base + "/fifo", big = base + "/big", good = base + "/good";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(big) << std::string(kvr::camsim::kMostScriptBytes + 1, '#');
  std::ofstream(good) << "stand 2\n";
  for (const std::string& path : {fifo, big, base, base + "/missing"}) {
    std::vector<kvr::camsim::Frame> frames;
    std::string error;
    EXPECT_FALSE(kvr::camsim::runFile(path, &frames, &error)) << path;  // and never waits on the FIFO
    EXPECT_FALSE(error.empty()) << path;
  }
  std::vector<kvr::camsim::Frame> frames;
  std::string error;
  EXPECT_TRUE(kvr::camsim::runFile(good, &frames, &error)) << error;
  EXPECT_EQ(frames.size(), 2u);
  for (const std::string& path : {fifo, big, good}) std::remove(path.c_str());
  rmdir(dir);
}

TEST(CameraSimulator, ScriptStreamsAreHeldToTheFileLimit) {
  struct Case {
    const char* what;
    std::size_t bytes;  // of comment text; SIZE_MAX: an endless stream
    bool accepted;
  } cases[] = {
      {"empty", 0, true},
      {"exactly the limit", kvr::camsim::kMostScriptBytes, true},
      {"one byte over", kvr::camsim::kMostScriptBytes + 1, false},
      {"endless", SIZE_MAX, false},
  };
  for (const Case& c : cases) {
    std::FILE* in = nullptr;
    std::string text;
    if (c.bytes == SIZE_MAX) {
      in = std::fopen("/dev/zero", "rb");
    } else {
      text.assign(c.bytes, '#');
      in = std::tmpfile();
      ASSERT_NE(in, nullptr);
      std::fwrite(text.data(), 1, text.size(), in);
      std::rewind(in);
    }
    ASSERT_NE(in, nullptr) << c.what;
    std::string script = "left over", error;
    EXPECT_EQ(kvr::camsim::readScript(in, &script, &error), c.accepted) << c.what;
    std::fclose(in);
    if (c.accepted) {
      EXPECT_EQ(script, text) << c.what;
    } else {
      EXPECT_TRUE(script.empty()) << c.what;
      EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << c.what << ": " << error;
    }
  }
}

}  // namespace
