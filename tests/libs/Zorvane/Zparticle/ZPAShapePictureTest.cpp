// Every particle shape drawn through the whole GX path on the software Vulkan device, one frame
// each, saved as "zpa_shape_<type>_<name>.png" in the test folder and checked at pixels chosen on
// both sides of the edges worked out from the shape rules (orthographic view: one world unit a
// pixel, y downward).
#include <png.h>

#include <cstdlib>
#include <string>

#include "Zcore/ZCOExpHeap.h"
#include "Zmath/ZMath.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

namespace fx = kvr::fixtures::particle;
using gxgpu::Image;

bool savePng(const Image& image, const std::string& name) {
  const char* folder = std::getenv("KVR_PORT_TEST_TMP");
  const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// View z runs into the screen from 0 to -1000; the emitters stand at -500.
constexpr float kProjection[4][4] = {
    {2.0f / 640.0f, 0, 0, -1}, {0, -2.0f / 480.0f, 0, 1}, {0, 0, -0.001f, -1}, {0, 0, 0, 1}};
constexpr Mtx kView = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -500}};
// Pitched by 60 degrees about x; a point at world (x, 0, 0) lands on screen (x, 120).
constexpr Mtx kPitchedView = {{1, 0, 0, 0}, {0, 0.5f, -0.8660254f, 120}, {0, 0.8660254f, 0.5f, -500}};

constexpr fx::Rgba kOrange = {255, 64, 0, 255};

struct Pixel {
  std::uint32_t x, y;
  fx::Rgba colour;  // the shape's colour, or the clear colour for a pixel outside
};

struct ShapeCase {
  std::string name;
  fx::ParticleFile file;
  const float (*view)[4];
  std::vector<Pixel> pixels;
};

fx::ParticleFile base(std::uint8_t shapeType, float x, float y, float sizeX, float sizeY) {
  fx::ParticleFile f;
  f.emitter->maxFrame = 1;
  f.emitter->lifetime = 100;
  f.emitter->translation[0] = x;
  f.emitter->translation[1] = y;
  f.shape->shapeType = shapeType;
  f.shape->baseSizeX = sizeX;
  f.shape->baseSizeY = sizeY;
  f.shape->textured = true;
  f.shape->prmColour = kOrange;
  f.textures = {fx::rgba_texture("white", 4, 4, std::vector<fx::Rgba>(16))};
  return f;
}

fx::ParticleFile turned(fx::ParticleFile f, float turns, std::uint8_t rotationType = 0) {
  f.shapeAnim = fx::ShapeAnimSpec{};
  f.shapeAnim->rotateOn = 1;
  f.shapeAnim->rotateAngle = turns * 2;  // rotateAngle x 32768 is the 16-bit angle
  f.shape->rotationType = rotationType;
  return f;
}

fx::ParticleFile along(fx::ParticleFile f, float x, float y, float z) {
  f.emitter->direction[0] = x;
  f.emitter->direction[1] = y;
  f.emitter->direction[2] = z;
  f.shape->directionType = 3;  // the emitter's direction
  return f;
}

// Three particles 100 apart along x through (160, 120), turned a quarter, with a texture whose rows
// are red, green, green, blue: t runs from 0 at the newest particle (x = 260) to 1 at x = 60.
fx::ParticleFile stripe(std::uint8_t type, float sizeX, float sizeY) {
  fx::ParticleFile f = along(turned(base(type, 160, 120, sizeX, sizeY), 0.25f), 1, 0, 0);
  f.emitter->volumeType = 6;
  f.emitter->flags = 0x02;
  f.emitter->divisionCount = 3;
  f.emitter->volumeSize = 200;
  f.emitter->rotation[1] = 90;
  f.shape->prmColour = {255, 255, 255, 255};
  std::vector<fx::Rgba> rows(16);
  for (int i = 0; i < 16; ++i) rows[i] = i < 4 ? fx::Rgba{255, 0, 0, 255} : i < 12 ? fx::Rgba{0, 255, 0, 255} : fx::Rgba{0, 0, 255, 255};
  f.textures = {fx::rgba_texture("rows", 4, 4, rows)};
  return f;
}

std::vector<ShapeCase> shapeCases() {
  const fx::Rgba out = {gxgpu::kClear[0], gxgpu::kClear[1], gxgpu::kClear[2], 255};
  const fx::Rgba o = kOrange;
  std::vector<ShapeCase> cases;
  // 0: one vertex; its diameter 2 x 25 x 1.02 = 51 sixths of a pixel.
  cases.push_back({"00_point", base(0, 100.5f, 100.5f, 2, 2), kView, {{100, 100, o}, {102, 102, o}, {100, 110, out}, {110, 100, out}}});
  {
    // 1: moving 2 along +x; a line back from the particle, 4 x 25 x 0.4 = 40 long, 51 sixths wide.
    fx::ParticleFile f = along(base(1, 300.5f, 200.5f, 2, 4), 1, 0, 0);
    f.emitter->velocityDirection = 2;
    cases.push_back({"01_line", f, kView, {{282, 200, o}, {264, 201, o}, {282, 210, out}, {250, 200, out}, {310, 200, out}}});
  }
  // 2: a 40 x 40 square facing the camera around (160, 120).
  cases.push_back({"02_billboard", base(2, 160, 120, 0.8f, 0.8f), kView,
                   {{160, 120, o}, {141, 101, o}, {178, 138, o}, {137, 120, out}, {183, 120, out}, {160, 97, out}, {160, 143, out}}});
  // 2, turned an eighth: a diamond reaching 28.3 from its centre.
  cases.push_back({"02_billboard_turned", turned(base(2, 160, 120, 0.8f, 0.8f), 0.125f), kView,
                   {{160, 145, o}, {145, 120, o}, {178, 102, out}, {160, 150, out}}});
  // 3: along +x: the quad's height (10 half) runs along x and its width (20 half) along y.
  cases.push_back({"03_direction", along(base(3, 160, 120, 0.8f, 0.4f), 1, 0, 0), kView,
                   {{160, 120, o}, {160, 137, o}, {167, 102, o}, {173, 120, out}, {147, 120, out}, {160, 143, out}}});
  // 4: along (0, 0.6, 0.8) the first quad stands edge-on; the crossed one spans 40 along x and
  // 0.6 x 20 along y.
  cases.push_back({"04_direction_cross", along(base(4, 160, 120, 0.8f, 0.4f), 0, 0.6f, 0.8f), kView,
                   {{160, 120, o}, {178, 124, o}, {160, 130, out}, {183, 120, out}, {160, 110, out}}});
  // 5: a band 20 high from x = 60 to 260, red at the newest end, green in the middle, blue at the oldest.
  cases.push_back({"05_stripe", stripe(5, 0.4f, 0.8f), kView,
                   {{250, 120, {255, 0, 0, 255}}, {160, 120, {0, 255, 0, 255}}, {70, 120, {0, 0, 255, 255}},
                    {160, 127, {0, 255, 0, 255}}, {160, 133, out}, {50, 120, out}, {270, 120, out}}});
  // 6: the second strip is 40 high.
  cases.push_back({"06_stripe_cross", stripe(6, 0.4f, 0.8f), kView,
                   {{160, 135, {0, 255, 0, 255}}, {250, 105, {255, 0, 0, 255}}, {160, 143, out}, {270, 120, out}}});
  // 7: turned an eighth about z: a diamond.
  cases.push_back({"07_rotation", turned(base(7, 160, 120, 0.8f, 0.8f), 0.125f, 2), kView,
                   {{160, 145, o}, {145, 120, o}, {178, 102, out}, {160, 150, out}}});
  // 8: a quarter turn about y puts the first quad edge-on and the crossed one (40 x 20) facing us.
  cases.push_back({"08_rotation_cross", turned(base(8, 160, 120, 0.8f, 0.4f), 0.25f, 0), kView,
                   {{178, 128, o}, {160, 112, o}, {160, 133, out}, {183, 120, out}}});
  // 9: facing the camera with its width across the screen direction of +x.
  cases.push_back({"09_direction_billboard", along(base(9, 160, 120, 0.8f, 0.4f), 1, 0, 0), kView,
                   {{160, 137, o}, {167, 102, o}, {173, 120, out}, {160, 143, out}}});
  // 10: upright under a camera pitched by 60 degrees: half its height on screen.
  cases.push_back({"10_y_billboard", base(10, 160, 0, 0.8f, 0.8f), kPitchedView,
                   {{160, 120, o}, {178, 128, o}, {160, 133, out}, {160, 107, out}, {183, 120, out}}});
  return cases;
}

class ShapePictureTest : public gxgpu::GxGpuTest {
protected:
  void SetUp() override {
    gxgpu::GxGpuTest::SetUp();
    zpa_test::setUpProcess();
    mHeap = ZCOExpHeap::create(8u << 20, ZCOHeap::rootHeap(), false);
    ASSERT_NE(mHeap, nullptr);
    mPrevious = ZCOHeap::makeCurrentHeap(mHeap);
  }
  void TearDown() override {
    ZCOHeap::makeCurrentHeap(mPrevious);
    mHeap->destroy();
    gxgpu::GxGpuTest::TearDown();
  }
  ZCOExpHeap* mHeap = nullptr;
  ZCOHeap* mPrevious = nullptr;
};

TEST_F(ShapePictureTest, EveryShapeCoversItsPixels) {
  for (const ShapeCase& c : shapeCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = fx::particle_file(c.file);
    Image image;
    {
      ZPAResourceBank bank(4, 4, mHeap);
      ASSERT_NE(bank.registerResourceImage(file.data(), static_cast<std::uint32_t>(file.size()), 1), kZPANoRoom);
      ZPAEmitterSystem system(&bank, 16, 2, 2, mHeap);
      ASSERT_NE(system.createEmitter(1, 0, 0, nullptr, nullptr), nullptr);
      system.calcAll();
      image = draw_frame([&] {
        GXSetProjectionMatrix(kProjection, 1);
        system.drawAll({c.view, 45.0f, 1.218f});
      });
    }
    ASSERT_EQ(image.width, 640u);
    EXPECT_TRUE(savePng(image, "zpa_shape_" + c.name + ".png"));
    for (const Pixel& p : c.pixels) {
      const std::uint8_t* got = image.at(p.x, p.y);
      const int want[3] = {p.colour.r, p.colour.g, p.colour.b};
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 2) << "(" << p.x << ", " << p.y << ") is " << image.pixel(p.x, p.y);
    }
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
