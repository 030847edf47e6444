// Movie subtitles and movie rumble: two view objects beside the movie renderer that follow the
// number of the frame it drew last (-1 before the first). The subtitles show timed lines of the
// movie's message file while the subtitle option is on; the rumble plays timed segments of the
// movie's rumble table through the rumble manager.
#pragma once

#include <cstdint>

#include "Screen/MovieSubtitleData.h"
#include "Zscene/ZSGViewObj.h"

class TBmgTable;
struct TBmgEntry;
class TFieldTable;
class THPRender;
class TRumbleManager;
class Z2DScreen;
class Z2DTextBoxPane;
class ZCOArchive;

class TMovieSubtitle : public TViewObj {
public:
  explicit TMovieSubtitle(THPRender* renderer, port::Region region = port::build_region());
  ~TMovieSubtitle() override;
  // The layout from `archive` ("demo_1.blo" for the entrance and the last movie, else
  // "demo_2.blo"), hidden, and the movie's subtitle file.
  void setup(const char* movieFile, ZCOArchive* archive);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  THPRender* mRenderer;
  Z2DScreen* mScreen = nullptr;
  Z2DTextBoxPane* mTextA = nullptr;
  Z2DTextBoxPane* mTextB = nullptr;
  TBmgTable* mLines = nullptr;
  std::uint32_t mLine = 0;
  std::uint8_t mShowing = 0;
  const TSubtitleForm& mForm;

private:
  void step();
  void draw(TGfxContext& context);
  void showLine(const TBmgEntry& entry);
  void setShown(bool shown);
};

class TMovieRumble : public TViewObj {
public:
  explicit TMovieRumble(THPRender* renderer);
  ~TMovieRumble() override;
  void setup(const char* movieFile);
  // Same, over a table image of `size` bytes already in memory (converted in place).
  void setupImage(void* image, std::uint32_t size, const char* name);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  THPRender* mRenderer;
  TFieldTable* mTable = nullptr;
  std::int32_t mRow = -1;
  std::int32_t mStartFrame = 0;
  std::int32_t mEndFrame = 0;
  std::int32_t mRumbleType = -1;
  std::uint8_t mActive = 0;

private:
  void readRow(std::int32_t row);
  std::int32_t rowCount() const;
};
