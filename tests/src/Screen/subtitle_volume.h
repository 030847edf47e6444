// A mounted "subtitle" archive with the disc's subtitle layouts and font and a subtitle file for
// the movie "test.thp", and the movement pass of a subtitle view object at a movie frame.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Screen/MovieSubtitle.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/game_disc/subtitle_archive.h"

namespace subtitle_volume {

struct Line {
  std::string text;
  std::int16_t start, end;
};

inline std::vector<std::uint8_t> subtitleFile(const std::vector<Line>& lines) {
  kvr::fixtures::bmg::File file;
  for (const Line& l : lines) {
    kvr::fixtures::bmg::Message m;
    m.text = l.text;
    m.value0 = l.start;
    m.value1 = l.end;
    file.messages.push_back(m);
  }
  return kvr::fixtures::bmg::write(file).bytes;
}

// A "subtitle" archive with the disc's layouts and font and the movie "test.thp"'s subtitle file,
// mounted for the life of the object.
class SubtitleVolume {
public:
  explicit SubtitleVolume(const std::vector<std::uint8_t>& subtitles) {
    kvr::fixtures::ArchiveBuilder b("subtitle");
    b.addFile(0, "demo_1.blo", kvr::fixtures::subtitle::subtitle_layout());
    b.addFile(0, "demo_2.blo", kvr::fixtures::subtitle::subtitle_layout());
    b.addFile(0, "test.bmg", subtitles);
    b.addFile(b.addDirectory(0, "font"), "subtitle.bfn", kvr::fixtures::game_font());
    const std::vector<std::uint8_t> image = b.build().bytes;
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0);
  }
  ~SubtitleVolume() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  SubtitleVolume(const SubtitleVolume&) = delete;
  SubtitleVolume& operator=(const SubtitleVolume&) = delete;
  bool mOk = false;
  ZCOMemArchive mArchive;

private:
  std::uint8_t* mBuffer = nullptr;
};

inline void setSubtitles(bool on) {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  TFlagStore::instance()->setValue(TFlagStore::kSubtitlesOn, on ? 1 : 0);
}

// The movement pass with the renderer at `frame`; true when the subtitle screen shows after it.
inline bool pass(TMovieSubtitle& s, THPRender& r, std::int32_t frame) {
  r.mResult = frame;
  TGfxContext context;
  s.perform(kZSGPassControl, context);
  return s.mScreen != nullptr && s.mScreen->mVisible == 1;
}

}  // namespace subtitle_volume
