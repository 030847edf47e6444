// Frame-rate and screen-size queries and the render-mode set-ups.
#include "System/RenderMode.h"

#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGRenderMode.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace {

// Answers frame-rate and screen-size queries and fills render-mode records. A set-up picks a TV
// format, joins it with the scan type into tvMode and lets fill write the whole record; those that
// take a display also set or clear its RGBA6 copy flag. Nothing is cached here, so a set-up
// follows what the OS and port queries answer at the time of its call.
constexpr std::uint32_t kFormatNtsc = 0;
constexpr std::uint32_t kFormatPal = 1;
constexpr std::uint32_t kFormatEurgb60 = 5;
constexpr std::uint32_t kConsoleTypeFormatBit = 0x10000000;

constexpr std::uint8_t kSamplePoints[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                               {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};
constexpr std::uint8_t kInterlacedFilter[7] = {8, 8, 10, 12, 10, 8, 8};
constexpr std::uint8_t kProgressiveFilter[7] = {0, 0, 21, 22, 21, 0, 0};

bool pal50() { return port::video_mode() == 1; }
bool isEuropeBuild() { return port::build_region() == port::Region::Europe; }

std::uint16_t viHeightFor(std::uint32_t tvFormat) {
  // Builds outside Europe ignore tvFormat and go by the video query. In the European build format
  // 5 gets 448 lines, as it runs at 60 Hz.
  if (!isEuropeBuild()) return pal50() ? 530 : 448;
  return tvFormat == kFormatPal ? 530 : 448;
}

// The European build's format of the initial, stage and movie modes; the others follow the video
// query, which gives NTSC.
std::uint32_t tvFormatRule() {
  if (!isEuropeBuild()) return static_cast<std::uint32_t>(port::video_mode());
  // The PAL 60 answer is asked first and wins over the console type; without it, a console lacking
  // the type bit gets PAL whatever the video query says.
  if (OSQueryPal60Mode() == 1) return kFormatEurgb60;
  return (OSConsoleType() & kConsoleTypeFormatBit) != 0 ? static_cast<std::uint32_t>(port::video_mode()) : kFormatPal;
}

std::uint32_t tvModeFor(std::uint32_t format) {
  // The format sits above the two low bits, which hold the scan type: format 5 gives 20 plus
  // kInterlaced. Progressive output is possible for NTSC alone.
  if (format != kFormatNtsc) return format * 4 + ZSGRenderMode::kInterlaced;
  return format * 4 + (OSProgressiveMode() == 1 ? ZSGRenderMode::kProgressive : ZSGRenderMode::kInterlaced);
}

struct ModeSpec {
  std::uint32_t tvMode;
  std::uint16_t viWidth;
  std::uint16_t viHeight;
  std::uint32_t xfbMode;
  std::uint8_t fieldRendering;
  // Kept apart from tvMode because field rendering and movies use the progressive filter on
  // interlaced output too.
  bool progressiveFilter;
};

void fill(ZSGRenderMode& mode, const ModeSpec& spec) {
  // The reset drops whatever an earlier set-up left. The centring calls below must follow the
  // width and height, or they would work from the reset record's sizes.
  mode = {};
  mode.tvMode = spec.tvMode;
  mode.fbWidth = 640;
  mode.efbHeight = 448;
  mode.viWidth = spec.viWidth;
  mode.xfbMode = spec.xfbMode;
  mode.fieldRendering = spec.fieldRendering;
  mode.antiAlias = 0;
  mode.setViHeight(spec.viHeight);
  mode.centerViX();
  mode.centerViY();
  mode.setSamplePattern(kSamplePoints);
  mode.setVerticalFilter(spec.progressiveFilter ? kProgressiveFilter : kInterlacedFilter);
}

void setRgba6(TFrameDisplay* display, bool on) {
  display->mDisplayFlags = static_cast<std::uint16_t>(on ? display->mDisplayFlags | kZSGCopyRgba6
                                                         : display->mDisplayFlags & ~kZSGCopyRgba6);
}

}  // namespace

float getFieldRate() { return pal50() ? 50.0f : 60.0f; }
float getGameFrameRate() { return pal50() ? 25.0f : 30.0f; }
// This is 60 divided by the game frame rate: 60 / 25 = 2.4 and 60 / 30 = 2. The three rate
// functions have to change together.
float getSixtiethsPerFrame() { return pal50() ? 2.4f : 2.0f; }

std::uint16_t getVirtualScreenWidth() { return 640; }
std::uint16_t getVirtualScreenHeight() { return 448; }
std::uint16_t getDisplayWidth() { return 640; }
std::uint16_t getDisplayHeight() { return 448; }
std::uint16_t getRenderWidth() { return 640; }
std::uint16_t getRenderHeight() { return 448; }
std::uint16_t getRenderViWidth() { return 640; }
std::uint16_t getStageViWidth() { return 660; }
std::uint16_t getDisplayViWidth() { return 660; }
std::uint16_t getStageViHeight(std::uint32_t tvFormat) { return viHeightFor(tvFormat); }
std::uint16_t getDisplayViHeight(std::uint32_t tvFormat) { return viHeightFor(tvFormat); }
std::uint16_t getRenderViHeight(std::uint32_t tvFormat) { return viHeightFor(tvFormat); }

void setupDisplayRenderMode(TFrameDisplay* display) {
  // No PAL 60 and no progressive choice at boot.
  std::uint32_t format = static_cast<std::uint32_t>(port::video_mode());
  if (isEuropeBuild() && (OSConsoleType() & kConsoleTypeFormatBit) == 0) format = kFormatPal;
  // The format times 4 leaves the scan bits at zero, and the progressive setting is not asked.
  fill(display->mRenderMode, {format * 4, getRenderViWidth(), getRenderViHeight(format), 1, 0, false});
  setRgba6(display, false);
}

void setupInitialRenderMode(ZSGRenderMode* mode) {
  const std::uint32_t format = tvFormatRule();
  const std::uint32_t tvMode = tvModeFor(format);
  const bool progressive = (tvMode & 3) == ZSGRenderMode::kProgressive;
  fill(*mode, {tvMode, getDisplayViWidth(), getDisplayViHeight(format), progressive ? 0u : 1u, 0, progressive});
}

void setupDisplayInitialRenderMode(TFrameDisplay* display) {
  setupInitialRenderMode(&display->mRenderMode);
  setRgba6(display, false);
}

void setupStageRenderMode(TFrameDisplay* display, bool fieldRendering) {
  const std::uint32_t format = tvFormatRule();
  const std::uint32_t tvMode = tvModeFor(format);
  // Either condition selects xfbMode 0 and the progressive filter, but fieldRendering is stored
  // from the argument alone, so a progressive stage keeps it at 0.
  const bool single = (tvMode & 3) == ZSGRenderMode::kProgressive || fieldRendering;
  fill(display->mRenderMode, {tvMode, getStageViWidth(), getStageViHeight(format), single ? 0u : 1u,
                              static_cast<std::uint8_t>(fieldRendering ? 1 : 0), single});
  // The stage set-up is the one that turns the RGBA6 copy on; the other display set-ups clear it,
  // so the flag does not linger after a stage.
  setRgba6(display, true);
}

void setupMovieRenderMode(TFrameDisplay* display) {
  const std::uint32_t format = tvFormatRule();
  const std::uint32_t tvMode = tvModeFor(format);
  const bool progressive = (tvMode & 3) == ZSGRenderMode::kProgressive;
  // The filter is progressive even when the output is interlaced and xfbMode is 1.
  fill(display->mRenderMode, {tvMode, getStageViWidth(), getStageViHeight(format), progressive ? 0u : 1u, 0, true});
  setRgba6(display, false);
}
