/*
 * Plays a movie's timed subtitles and rumble by comparing the renderer's last frame number with
 * the rows of two side tables. For each object, setup loads the table and the control pass then
 * walks it in order, holding one current row and a flag telling whether that row is active. A row
 * is entered at its start frame and left at its end frame, and only leaving it moves on to the
 * next. The subtitle object also draws its own layout in the draw pass.
 */
#include "Screen/MovieSubtitle.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Screen/BmgTable.h"
#include "Screen/ScreenCommon.h"
#include "Strategic/FieldTable.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/widescreen.h"

namespace {

// The entrance movie and the last one take the first subtitle layout.
constexpr std::uint32_t kFirstLayoutMovies[2] = {9, 20};

// The pane as a text box, else null (with a report line when it is missing).
Z2DTextBoxPane* textPane(Z2DScreen* screen, const char (&tag)[5]) {
  return dynamic_cast<Z2DTextBoxPane*>(findPane(screen, Z2DFourCC(tag)));
}

}  // namespace

// ---- subtitles ----------------------------------------------------------------------------------

TMovieSubtitle::TMovieSubtitle(THPRender* renderer, port::Region region)
    : mRenderer(renderer), mForm(subtitleForm(region)) {}

// The screen and the line table belong to this object; the renderer and the text boxes are only
// referred to.
TMovieSubtitle::~TMovieSubtitle() {
  delete mScreen;
  delete mLines;
}

void TMovieSubtitle::setup(const char* movieFile, ZCOArchive* archive) {
  const std::uint32_t movie = gApplication.mMovieNo;
  const char* layout = movie == kFirstLayoutMovies[0] || movie == kFirstLayoutMovies[1] ? "demo_1.blo" : "demo_2.blo";
  // Without the archive no other volume's layout of that name is taken.
  if (archive == nullptr) {
    OSPrintReport("[screen] subtitles: no subtitle archive, the movie shows none\n");
  } else {
    mScreen = new (std::nothrow) Z2DScreen(layout, archive);
    if (mScreen == nullptr) OSPrintReport("[screen] subtitles: no memory for the layout %s\n", layout);
  }
  mShowing = 0;
  // The layout starts hidden, so its own placeholder content is not seen before the first line is
  // due.
  setShown(false);
  if (mScreen != nullptr) {
    mTextA = textPane(mScreen, "me_a");
    mTextB = textPane(mScreen, "me_b");
  }
  // Both boxes get the size that showLine later passes to writeText as its limit, so the two must
  // keep using the same form.
  ensureTextCapacity(mTextA, mForm.textBytes);
  ensureTextCapacity(mTextB, mForm.textBytes);
  mLines = new (std::nothrow) TBmgTable();
  char path[kSubtitlePathBytes];
  if (mLines == nullptr) {
    OSPrintReport("[screen] subtitles: no memory for the subtitle table\n");
  } else if (movieDataPath(path, "/subtitle/%s", movieFile, ".bmg")) {
    mLines->load(path);
  } else {
    OSPrintReport("[screen] subtitles: the movie name %.32s... is too long for a subtitle path\n", movieFile);
  }
  mLine = 0;
}

void TMovieSubtitle::setShown(bool shown) {
  if (mScreen != nullptr) mScreen->mVisible = shown ? 1 : 0;
}

void TMovieSubtitle::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) step();
  if ((passFlags & kZSGPassDraw) != 0) draw(context);
}

void TMovieSubtitle::step() {
  // Once the last line has been hidden, mLine equals the entry count and every later step ends
  // here.
  if (mLines == nullptr || mLine >= mLines->mEntryCount) return;
  // While the option is off, neither the line number nor the visibility changes; only forms with
  // needsOption ask the flag.
  if (mForm.needsOption &&
      (TFlagStore::instance() == nullptr || TFlagStore::instance()->getValue(TFlagStore::kSubtitlesOn) == 0)) {
    return;
  }
  const TBmgEntry* entry = mLines->getEntry(mLine);
  if (entry == nullptr) return;
  // A missing renderer counts as frame -1, which no start frame of 0 or more has reached.
  const std::int32_t frame = mRenderer != nullptr ? mRenderer->mResult : -1;
  // One change is made per pass. A line with values 100 and 160 is shown at the first pass with
  // frame 100 or later and hidden at the first with 160 or later; the next line can appear one
  // pass after that at the earliest.
  if (mShowing == 1) {
    if (frame >= entry->mValue1) {
      mShowing = 0;
      setShown(false);
      OSPrintReport("[screen] subtitles: line %u hidden at movie frame %d (frame %u)\n", mLine, frame, port::frame_count());
      ++mLine;
    }
  } else if (frame >= entry->mValue0) {
    mShowing = 1;
    setShown(true);
    showLine(*entry);
    OSPrintReport("[screen] subtitles: line %u shown at movie frame %d (frame %u)\n", mLine, frame, port::frame_count());
  }
}

void TMovieSubtitle::showLine(const TBmgEntry& entry) {
  char converted[kSubtitleTextBytes];
  subtitleLineText(mForm, *mLines, entry, converted);
  writeText(mTextA, converted, mForm.textBytes);
  writeText(mTextB, converted, mForm.textBytes);
}

void TMovieSubtitle::draw(TGfxContext& context) {
  if (mScreen == nullptr) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  float viewport[6];
  // The viewport is widened for the subtitle screen alone and put back straight after it, so later
  // drawing in the pass keeps the viewport it had.
  const bool widened = port::widen_viewport(viewport);
  mScreen->drawScreen(0, 0, &ortho);
  if (widened) port::set_viewport_plain(viewport);
  // Drawing the screen may leave another scissor behind; the pass's own is set again from its
  // corners, with width and height as their differences.
  const ZTLRect& s = context.scissorRect;
  GXSetScissorRect(static_cast<std::uint32_t>(s.x1), static_cast<std::uint32_t>(s.y1),
                   static_cast<std::uint32_t>(s.x2 - s.x1), static_cast<std::uint32_t>(s.y2 - s.y1));
}

// ---- rumble -------------------------------------------------------------------------------------

TMovieRumble::TMovieRumble(THPRender* renderer) : mRenderer(renderer) {}

TMovieRumble::~TMovieRumble() { delete mTable; }

void TMovieRumble::setup(const char* movieFile) {
  char path[kSubtitlePathBytes];
  void* image = nullptr;
  if (movieDataPath(path, "/subtitle/rnbl/%s", movieFile, ".bcr")) {
    image = ZCOFileLoader::getResourceByPath(path);
  } else {
    OSPrintReport("[screen] movie rumble: the movie name %.32s... is too long for a rumble path\n", movieFile);
  }
  // A size of 0xFFFFFFFF is passed on as 0, so it is not taken for a huge readable range.
  const std::uint32_t size = image != nullptr ? ZCOFileLoader::getResourceSize(image, nullptr) : 0;
  setupImage(image, size == 0xFFFFFFFFu ? 0 : size, path);
}

void TMovieRumble::setupImage(void* image, std::uint32_t size, const char* name) {
  // The previous table goes first, so this can be called again for another image.
  delete mTable;
  mTable = new (std::nothrow) TFieldTable();
  bool attached = false;
  if (mTable != nullptr && image != nullptr) {
    attached = mTable->attach(image, size);
    if (!attached) OSPrintReport("[screen] movie rumble: %s refused\n", name);
  }
  // Type -1 is what keeps perform idle: it blocks both the start and the stop test. A refused
  // image and a table without rows both end up with it.
  if (!attached) {
    mRow = -1;
    mRumbleType = -1;
  } else {
    mRow = 0;
    if (rowCount() > 0) readRow(0);
    else mRumbleType = -1;
  }
  mActive = 0;
}

std::int32_t TMovieRumble::rowCount() const { return mTable != nullptr ? mTable->entryCount() : 0; }

void TMovieRumble::readRow(std::int32_t row) { readMovieRumbleRow(*mTable, row, &mStartFrame, &mEndFrame, &mRumbleType); }

void TMovieRumble::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) == 0) return;
  const std::int32_t frame = mRenderer != nullptr ? mRenderer->mResult : -1;
  TRumbleManager* rumble = gApplication.mRumble;
  // Start and stop are handled in separate passes, so even a row whose end frame has already gone
  // by is started once and stopped on a later pass.
  if (mActive == 0) {
    if (mRumbleType != -1 && frame >= mStartFrame) {
      // Rows advance without a rumble manager too; only the calls to it are left out.
      if (rumble != nullptr) rumble->startLoop(mRumbleType, -1, nullptr);
      mActive = 1;
      OSPrintReport("[screen] movie rumble: row %d (type %d) starts at movie frame %d (frame %u)\n", mRow, mRumbleType, frame,
                    port::frame_count());
    }
  } else if (mRumbleType != -1 && frame >= mEndFrame) {
    if (rumble != nullptr) rumble->clearAll();
    OSPrintReport("[screen] movie rumble: row %d stops at movie frame %d (frame %u)\n", mRow, frame, port::frame_count());
    ++mRow;
    // Past the last row the type becomes -1, which ends the playback for good.
    if (mRow >= 0 && mRow < rowCount()) readRow(mRow);
    else mRumbleType = -1;
    mActive = 0;
  }
}
