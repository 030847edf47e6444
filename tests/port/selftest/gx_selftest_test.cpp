// The graphics self-test: the program run on the software Vulkan driver with a small disc whose
// model is a flat-coloured quad facing the camera and a marker beside it that turns with the
// model; the BMP it saves read back (header, clear colour around the quad, the quad's colour on
// it, its edges where the fixed camera puts them, the marker where the turn puts it), the lines it
// prints, and its refusals of missing or bad archives and models; and the BMP writer's row padding.
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "port/window_shot.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/selftest/gx_test_disc.h"

namespace {

namespace fx = kvr::fixtures::selftest;
using platform::test::ScratchDir;
using testing::HasSubstr;
using testing::Not;

constexpr std::uint8_t kClear[3] = {0x30, 0x50, 0x80};  // red, green, blue

struct ProgramRun {
  int exit_code = -1;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// kvr_port with the test switch and `env`, in `dir` as its working folder and home.
ProgramRun run_gxtest(const ScratchDir& dir, const std::string& disc, const std::string& env) {
  const std::string command = "cd '" + dir.path() + "' && env -u KVR_PORT_DISC -u XDG_DATA_HOME -u XDG_CACHE_HOME " +
                              "-u XDG_CONFIG_HOME HOME='" + dir.path() + "' KVR_PORT_SETTINGS='" +
                              (dir / "port_settings.ini") +
                              "' KVR_PORT_OFFSCREEN=1 KVR_PORT_AUDIO=0 KVR_PORT_GXTEST=1 " + env +
                              " " KVR_PORT_EXE " '" + disc + "' > /dev/null 2> err.txt";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = slurp(dir / "err.txt");
  return run;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << "missing, or out of order: \"" << line << "\"\n" << text;
    at = found + line.size();
  }
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + k])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}
std::uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

// A 24-bit BMP as the self-test writes it: its header checked, its pixels by position.
struct Bmp {
  std::string bytes;
  std::uint32_t width = 0, height = 0, row = 0;

  // Checks every header field; false (with failures) when the file is no such BMP.
  bool read(const std::string& path) {
    bytes = slurp(path);
    if (bytes.size() < 54) {
      ADD_FAILURE() << path << ": " << bytes.size() << " bytes";
      return false;
    }
    width = le32(bytes, 18);
    height = le32(bytes, 22);
    row = (width * 3 + 3) / 4 * 4;
    EXPECT_EQ("BM", bytes.substr(0, 2));
    EXPECT_EQ(bytes.size(), le32(bytes, 2)) << "file size";
    EXPECT_EQ(54u + row * height, bytes.size());
    EXPECT_EQ(0u, le32(bytes, 6)) << "reserved";
    EXPECT_EQ(54u, le32(bytes, 10)) << "pixel offset";
    EXPECT_EQ(40u, le32(bytes, 14)) << "header size";
    EXPECT_EQ(1u, le16(bytes, 26)) << "planes";
    EXPECT_EQ(24u, le16(bytes, 28)) << "bits per pixel";
    for (std::size_t at = 30; at < 54; at += 4) EXPECT_EQ(0u, le32(bytes, at)) << "field at " << at;
    return width > 0 && height > 0 && bytes.size() == 54u + static_cast<std::size_t>(row) * height;
  }
  // Red, green, blue of the pixel at the picture's point (fx, fy), fractions from its top-left.
  std::array<int, 3> at(double fx, double fy) const {
    const auto x = static_cast<std::uint32_t>(fx * width);
    const auto y = static_cast<std::uint32_t>(fy * height);
    const std::size_t p = 54 + static_cast<std::size_t>(height - 1 - y) * row + x * 3;  // rows bottom-up
    return {static_cast<std::uint8_t>(bytes[p + 2]), static_cast<std::uint8_t>(bytes[p + 1]),
            static_cast<std::uint8_t>(bytes[p])};
  }
};

void expect_colour(const Bmp& bmp, double fx, double fy, const std::uint8_t* rgb, const char* what) {
  const auto got = bmp.at(fx, fy);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got[k], rgb[k], 2) << what << " at (" << fx << ", " << fy << "), channel " << k;
  }
}

// Half the quad's width on screen as a fraction of the picture's width: its distance from the
// camera along the view axis under the 45-degree perspective of aspect 4:3 (the quad faces the
// camera and sits on the axis through the target).
double quad_half_width(double eye_height, double eye_distance, double target_height) {
  const double pi = 3.14159265358979;
  const double depth = std::hypot(eye_height - target_height, eye_distance);
  const double ndc = 1.0 / std::tan(45.0 / 2 * pi / 180) / (4.0 / 3.0) * fx::kQuadHalfWidth / depth;
  return ndc / 2;
}

TEST(GxSelfTest, DefaultRunDrawsTheModelAndSavesThePictureHalfway) {
  ScratchDir dir;
  const std::string disc = fx::write_gx_test_disc(dir / "gx.iso");
  const ProgramRun run = run_gxtest(dir, disc, "");
  ASSERT_EQ(0, run.exit_code) << run.err;
  expect_in_order(run.err, {"[gxtest] start\n", "[gxtest] /ruvio/bmd/rv_mdl1.bmd: 1 joints, 2 materials, 2 shapes, "
                                                  "8 vertices, 0 textures\n",
                            "[gxtest] frame 150: screenshot gxtest.bmp saved\n", "[gxtest] done (300 frames)\n",
                            "[port] game main() returned 0\n"});
  Bmp bmp;
  ASSERT_TRUE(bmp.read(dir / "gxtest.bmp"));
  const std::uint8_t quad[3] = {fx::kQuadColor[0], fx::kQuadColor[1], fx::kQuadColor[2]};
  const double half = quad_half_width(90, 320, 80);  // 0.113
  expect_colour(bmp, 0.5, 0.5, quad, "the quad's centre, at the camera's target");
  expect_colour(bmp, 0.5 + half - 0.01, 0.5, quad, "inside its right edge");
  expect_colour(bmp, 0.5 - half + 0.01, 0.5, quad, "inside its left edge");
  expect_colour(bmp, 0.5 + half + 0.01, 0.5, kClear, "outside its right edge");
  // Its height is 3/4 of its width, as the picture's: the same fraction of the picture's height.
  expect_colour(bmp, 0.5, 0.5 + half - 0.01, quad, "inside its lower edge");
  expect_colour(bmp, 0.5, 0.5 + half + 0.01, kClear, "below it");
  // At frame 150 the model has turned by 3 radians about y: the marker, at x 60 to 100 of the
  // model, lies at x -99 to -59 (and 8 to 14 units farther off): between 0.23 and 0.34 of the
  // picture's width instead of 0.66 to 0.77.
  expect_colour(bmp, 0.285, 0.5, quad, "the turned marker");
  expect_colour(bmp, 0.715, 0.5, kClear, "where the marker would be unturned");
  for (const auto& corner : {std::array{0.02, 0.02}, std::array{0.98, 0.98}}) {
    expect_colour(bmp, corner[0], corner[1], kClear, "a corner");
  }
}

TEST(GxSelfTest, OneFrameShotsFrameZeroWithTheCameraAndDumpAsked) {
  ScratchDir dir;
  const std::string disc = fx::write_gx_test_disc(dir / "gx.iso");
  // One number: only the eye height changes (400: the quad is farther off and looks narrower).
  const ProgramRun run =
      run_gxtest(dir, disc, "KVR_PORT_GXTEST_FRAMES=1 KVR_PORT_GXTEST_SHOT=one.bmp KVR_PORT_GXTEST_CAM=400 "
                            "KVR_PORT_GXTEST_DUMP=");
  ASSERT_EQ(0, run.exit_code) << run.err;
  expect_in_order(run.err, {"[gxtest] material 0 DL (", "[gxtest] material 1 DL (",
                            "[gxtest] frame 0: screenshot one.bmp saved\n", "[gxtest] done (1 frames)\n"});
  // The dump: the size and capacity, then that many bytes, 32 to a line.
  const std::string head = "[gxtest] material 0 DL (";
  const std::size_t at = run.err.find(head);
  ASSERT_NE(std::string::npos, at);
  unsigned used = 0, capacity = 0;
  ASSERT_EQ(2, std::sscanf(run.err.c_str() + at + head.size(), "%u bytes, capacity %u):", &used, &capacity));
  EXPECT_GT(used, 0u);
  EXPECT_LE(used, capacity);
  const std::size_t body = run.err.find("):", at) + 2;
  const std::string dump = run.err.substr(body, run.err.find("\n[", body) - body);
  std::size_t lines = 0, bytes = 0;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    ++lines;
    EXPECT_EQ(0u, line.rfind("  ", 0)) << line;
    bytes += (line.size() - 1) / 3;  // "  xx xx ... xx"
  }
  EXPECT_EQ(used, bytes) << dump;
  EXPECT_EQ((used + 31) / 32, lines) << dump;

  Bmp bmp;
  ASSERT_TRUE(bmp.read(dir / "one.bmp"));
  EXPECT_FALSE(std::ifstream(dir / "gxtest.bmp").good()) << "the shot goes only to the file asked for";
  const std::uint8_t quad[3] = {fx::kQuadColor[0], fx::kQuadColor[1], fx::kQuadColor[2]};
  const double near_half = quad_half_width(90, 320, 80);  // 0.113
  const double far_half = quad_half_width(400, 320, 80);  // 0.080
  expect_colour(bmp, 0.5, 0.5, quad, "the quad's centre");
  expect_colour(bmp, 0.5 + far_half - 0.015, 0.5, quad, "inside its nearer edge");
  // Frame 0 has not turned the model: the marker is at 0.62 to 0.70 of the width.
  expect_colour(bmp, 0.66, 0.5, quad, "the unturned marker");
  // Frame 0's frame buffer was never cleared (a copy clears it for the next frame): only the quad
  // is known there.
  const auto outside = bmp.at(0.5 + (far_half + near_half) / 2, 0.5);
  EXPECT_NE((std::array<int, 3>{quad[0], quad[1], quad[2]}), outside) << "where the default camera would show the quad";
}

TEST(GxSelfTest, RefusalsAndSwitchesWithoutPictures) {
  ScratchDir dir;
  const std::string disc = fx::write_gx_test_disc(dir / "gx.iso");
  const std::string model_line = ": 1 joints, 2 materials, 2 shapes, 8 vertices, 0 textures\n";
  const std::string long_archive = "/data/" + std::string(250, 'a') + ".szs";  // 260 characters
  struct Case {
    const char* what;
    std::string env;
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {"missing archive", "KVR_PORT_GXTEST_MODEL=/data/none.szs:/ruvio/bmd/rv_mdl1.bmd", 1,
       {"[gxtest] could not load /data/none.szs\n"}},
      {"missing model", "KVR_PORT_GXTEST_MODEL=/data/ruvio.szs:/ruvio/bmd/none.bmd", 1,
       {"[gxtest] /ruvio/bmd/none.bmd not found in /data/ruvio.szs\n"}},
      {"truncated model", "KVR_PORT_GXTEST_MODEL=/data/ruvio.szs:/ruvio/bmd/broken.bmd", 1,
       {"[gxtest] Z3DModelLoaderDataBase::load failed\n"}},
      {"no archive", "KVR_PORT_GXTEST_MODEL=/data/junk.szs:/ruvio/bmd/rv_mdl1.bmd", 1,
       {"[gxtest] /data/junk.szs is not an archive\n"}},
      {"plain archive, read as stored",
       "KVR_PORT_GXTEST_MODEL=/data/plain.arc:/ruvio/bmd/rv_mdl1.bmd KVR_PORT_GXTEST_FRAMES=0", 0,
       {"[gxtest] /ruvio/bmd/rv_mdl1.bmd" + model_line, "[gxtest] done (0 frames)\n"}},
      {"no colon: the default", "KVR_PORT_GXTEST_MODEL=/data/plain.arc KVR_PORT_GXTEST_FRAMES=-3", 0,
       {"[gxtest] /ruvio/bmd/rv_mdl1.bmd" + model_line, "[gxtest] done (-3 frames)\n"}},
      {"archive part too long: the default",
       "KVR_PORT_GXTEST_MODEL=" + long_archive + ":/ruvio/bmd/none.bmd KVR_PORT_GXTEST_FRAMES=0", 0,
       {"[gxtest] /ruvio/bmd/rv_mdl1.bmd" + model_line, "[gxtest] done (0 frames)\n"}},
      {"no picture on the Null back end", "KVR_PORT_NULLGFX=1 KVR_PORT_GXTEST_FRAMES=2", 0,
       {"[gxtest] frame 1: screenshot gxtest.bmp FAILED\n", "[gxtest] done (2 frames)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = run_gxtest(dir, disc, "KVR_PORT_NULLGFX=1 " + c.env);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
    std::vector<std::string> lines = {"[gxtest] start\n"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("[port] game main() returned " + std::to_string(c.exit_code) + "\n");
    expect_in_order(run.err, lines);
    if (c.exit_code != 0) {
      EXPECT_THAT(run.err, Not(HasSubstr("done ("))) << "nothing is drawn";
    }
    if (c.exit_code == 0 && c.env.find("FRAMES=2") == std::string::npos) {
      // The done line comes right after the model line.
      EXPECT_THAT(run.err, HasSubstr(c.lines[0] + c.lines[1]));
    }
  }
}

TEST(GxSelfTest, BmpRowsOfAOnePixelWideImageArePaddedToFourBytes) {
  // One pixel wide, three rows, top to bottom: red, green, blue (RGBA, rows 4 bytes apart).
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
  std::string bmp;
  ASSERT_TRUE(port::bmp_from_pixels(rgba, 1, 3, 4, 0x12, bmp));
  ASSERT_EQ(54u + 3 * 4, bmp.size());
  EXPECT_EQ(bmp.size(), le32(bmp, 2));
  EXPECT_EQ(1u, le32(bmp, 18));
  EXPECT_EQ(3u, le32(bmp, 22));
  EXPECT_EQ(0u, le32(bmp, 34)) << "image size field";
  // Bottom row first, blue, green, red byte order, one zero byte after each pixel.
  EXPECT_EQ(std::string("\xff\x00\x00\x00"
                        "\x00\xff\x00\x00"
                        "\x00\x00\xff\x00",
                        12),
            bmp.substr(54));
}

}  // namespace
