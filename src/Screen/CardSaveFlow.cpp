// The save screen's card flow: what each state shows, which card request it posts, and how the
// agent's answers and the player's lead on.
#include "Screen/CardStates.h"
#include "Screen/CardSave.h"

#include "Screen/PauseMenu.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

constexpr std::int32_t kBusy = TCardSaveAgent::kBusy, kNoCard = TCardSaveAgent::kNoCard;

}  // namespace

// Indexed by state; -1 marks a state with no number in this table, and a state outside 0 to 53
// gives -1 too. State 22, for example, gives 26, or 23 in the Japanese build.
std::int32_t TCardSave::stateMessage(std::int32_t state, bool japan) {
  // The Japanese build's message file numbers them its own way and has no state 53.
  static constexpr std::int8_t kJapanMessages[kStates] = {
      -1, -1, -1, 12, 15, 18, 4, 5, 6, 22, 26, 20, 14, 13, 1, 10, 16, 25, 19, 24, 2, 8, 23, 27, 21, -1, -1,
      -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 17, 11, -1, -1, -1, -1, -1, 9, 7, -1};
  if (japan) return state >= 0 && state < kStates ? kJapanMessages[state] : -1;
  static constexpr std::int8_t kMessages[kStates] = {
      -1, -1, -1, 14, 17, 20, 5,  6,  7,  24, 34, 22, 16, 15, 2,  11, 18, 33, 21, -1, -1, 9,  26, 35, 23, -1, -1,
      -1, -1, -1, 4,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 19, 13, -1, -1, -1, -1, -1, 10, 8,  12};
  return state >= 0 && state < kStates ? kMessages[state] : -1;
}

std::int32_t TCardSave::errorState(std::int32_t code) { return cardStateForError(code); }

// Keeps the last answer that isn't busy, so a failure can still be turned into a state after the
// frame that saw it.
std::int32_t TCardSave::poll() {
  const std::int32_t r = mCard->pollResult();
  if (r != kBusy) mLastResult = r;
  return r;
}

std::int32_t TCardSave::probe() {
  const std::int32_t r = mCard->probe();
  if (r != kBusy) mLastResult = r;
  return r;
}

void TCardSave::endRun() {
  if (mPad != nullptr) mPad->mMode = static_cast<std::uint16_t>(mPad->mMode & ~1u);
  mCard->unmount();
  if (mKind == kInGame && mMode == 0 && mPauseMenu != nullptr) mPauseMenu->closeMenu();
  mFinished = 1;
  OSPrintReport("[screen] save screen finished in state %d\n", static_cast<int>(mState));
}

// The game data has to be in the stream before the write request is posted.
void TCardSave::writeSave() {
  ZSPMemoryOutputStream stream;
  mCard->openDataWriter(stream);
  if (mFlags != nullptr) mFlags->writeGameData(stream);
  mCard->requestWriteSave(mFile);
}

// Relies on mFiles as filled by the last scan. Callers run it after runDialog, since the state set
// here must replace the dialog's target.
void TCardSave::beginSave() {
  const CardSaveSummary& file = mFiles[mFile >= 0 && mFile < 3 ? mFile : 0];
  if (file.state == 1) {
    // State 30 asks again; a yes there calls writeSave directly, so the save-time check below is
    // not applied to such a file.
    mState = 30;
  } else if (file.saveCount != 0 && mFlags != nullptr && file.saveTime != mFlags->mSaveTime) {
    // Another game has written this file since this one was loaded or last saved.
    mState = 44;
  } else {
    writeSave();
    mState = 22;
  }
}

// Saving takes two writes in turn: the game data, then the options with the header.
// mOptionsWritten tells which of them the polled answer belongs to.
void TCardSave::saveStep() {
  const std::int32_t r = poll();
  const std::int32_t target = mQuitAfterSave != 0 ? 25 : 23;
  if (r == kBusy) {
    probe();
    runDialog(kSaving, target);
    ++mCounter;
    return;
  }
  if (r != 0) {
    closeDialog(24);
    if (mStampPending == 1) {
      mStampPending = 0;
      // The stamp is undone only when the data write itself failed. Once that write has succeeded,
      // mStampPending is 0 and a failing header write leaves the stamp alone.
      if (mOptionsWritten == 0 && mFlags != nullptr) mFlags->undoSaveStamp();
    }
    runDialog(kSaving, 24);
    return;
  }
  // Success is polled again on later frames, so the flag limits the backup to the first of them.
  if (mStampPending == 1) {
    mStampPending = 0;
    if (mOptionsWritten == 0 && mFlags != nullptr) mFlags->saveBackup();
  }
  runDialog(kSaving, target);
  if (mCounter < kSaveFrames) {
    if (mCounter == kDoneSoundFrame && mOptionsWritten == 0) {
      mHost->sound(18459);
      if (mMode == 0 || mMode == 6 || mMode == 8) showFileInfo(false, mFlags != nullptr ? mFlags->getValue(0x40000) : 0);
    }
    ++mCounter;
  } else if (mOptionsWritten != 0) {
    // The counter is still at 301 or more here, so the first successful answer after the header
    // request closes the window.
    closeDialog(target);
  } else {
    ZSPMemoryOutputStream stream;
    mCard->openOptionWriter(stream);
    if (mFlags != nullptr) mFlags->writeOptionData(stream);
    mCard->requestWriteHeader();
    mOptionsWritten = 1;
  }
  probe();
}

void TCardSave::flowStep() {
  // A window closing at once (card taken out, an error) ends into the state its closer named.
  if (mForcedNext >= 0) {
    runDialog(mDialog, mForcedNext);
    return;
  }
  switch (mState) {
    case 0:
      mFile = static_cast<std::int8_t>(mHost->saveFileIndex());
      mQuitAfterSave = 0;
      // Modes 9 and 7 go straight to their question without scanning the card.
      if (mMode == 9) {
        mState = 52;
      } else if (mMode == 7) {
        mState = 46;
      } else {
        mState = 2;
        mCard->requestScan(mFiles);
      }
      break;
    case 1:
    case 25: endRun(); break;
    case 2: {
      const std::int32_t r = poll();
      if (r == kBusy) break;
      if (r != 0) {
        mState = errorState(r);
        break;
      }
      // With the card readable, the mode picks the question: 8 gives 51, 6 gives 43, 1 to 5 give
      // 42, and 0 falls through to 21.
      mState = mMode == 8 ? 51 : mMode == 6 ? 43 : mMode >= 1 && mMode <= 5 ? 42 : 21;
      break;
    }
    case 3: {
      const std::int32_t r = poll();
      // Any other answer, even an error, ends the wait: the new scan's result lets state 2 choose
      // where to go.
      if (r == kNoCard || r == kBusy) {
        runDialog(kPlain, 1);
        probe();
        break;
      }
      closeDialog(2);
      mCard->requestScan(mFiles);
      break;
    }
    case 4:
    case 5:
    case 12:
    case 13:
    case 45:
    case 53:
    case 44:
      if (poll() == kNoCard) {
        closeDialog(3);
        break;
      }
      runDialog(kPlain, 1);
      probe();
      break;
    case 6:
    case 7:
      if (poll() == kNoCard) {
        closeDialog(3);
        break;
      }
      // Formatting takes two yes answers, here and in state 8. Both questions pass 1 as the
      // default answer, which is the one that declines.
      runDialog(kYesNo, 8, mJapan ? 4 : 53, -1, 1);
      probe();
      break;
    case 8: {
      const std::int32_t r = poll();
      if (r == kBusy) break;
      if (r != 0) {
        closeDialog(errorState(r));
        break;
      }
      probe();
      // The state is checked as well as the answer, so the format is posted just when the dialog
      // has really led to state 9.
      if (runDialog(kYesNo, 9, mJapan ? 4 : 53, -1, 1) == 0 && mState == 9) {
        mCounter = 0;
        mCard->requestFormat();
      }
      break;
    }
    case 9: {
      const std::int32_t r = poll();
      if (r == kBusy) {
        runDialog(kProgress, 10);
      } else if (r != 0) {
        closeDialog(11);
      } else {
        runDialog(kProgress, 10);
        // Counts only frames on which the card reports success, so the progress window stays up
        // for 301 of them; a failure closes it at once.
        if (++mCounter >= kSaveFrames) closeDialog(10);
      }
      break;
    }
    case 10: {
      const std::int32_t r = poll();
      if (r == 0) probe();
      // The Japanese build takes the format's notice away when the card fails under it, and shows
      // it afresh, timed from the start, before the no-card state.
      if (mJapan && r != 0 && mPhase == 2 && mNoticeRedone == 0) {
        startClosing();
        mPhase = 3;
        mNoticeRedone = 1;
        break;
      }
      if (mNoticeRedone == 1) {
        // The old window must be gone before phase and counter return to 0 and the notice opens
        // afresh; the value 2 keeps this from repeating.
        if (!windowsIdle()) break;
        mNoticeRedone = 2;
        mCounter = 0;
        mPhase = 0;
      }
      runDialog(kTimed, r == 0 ? 2 : 3);
      if (mState == 2) mCard->requestScan(mFiles);
      break;
    }
    case 11:
    case 18:
    case 24:
      // The Japanese build scans the card again instead of naming the last error.
      if (mJapan) {
        runDialog(mState == 24 ? kTimedFile : kTimed, 2);
        if (mState == 2) mCard->requestScan(mFiles);
        break;
      }
      // No polling happens in these states, so mLastResult still holds the answer that failed.
      runDialog(mState == 24 ? kTimedFile : kTimed, errorState(mLastResult));
      break;
    case 14: {
      if (mPhase == 0) probe();
      const std::int32_t r = poll();
      if (r != 0) {
        if (r != kBusy) closeDialog(3);
        break;
      }
      probe();
      if (runDialog(kYesNo, 15, 16) == 0 && mState == 15) mCard->requestCreateFile();
      break;
    }
    case 15: {
      const std::int32_t r = poll();
      runDialog(kProgress, 17);
      if (mJapan && r != kBusy && r != 0) {
        closeDialog(18);
      } else if (r != kBusy && ++mCounter >= kSaveFrames) {
        closeDialog(r == 0 ? 17 : 18);
      }
      break;
    }
    case 16: runDialog(kPlain, 1); break;
    case 17:
      runDialog(kTimed, 2);
      if (mState == 2) mCard->requestScan(mFiles);
      break;
    case 21:
    case 51: {
      const std::int32_t r = poll();
      if (r == kBusy) break;
      if (r != 0) {
        closeDialog(mState == 21 ? 3 : errorState(r));
        break;
      }
      // The yes target is the current state itself, a placeholder that beginSave replaces with 22,
      // 30 or 44.
      const std::int32_t a = runDialog(kYesNoFile, mState, 1, -1, mJapan ? 1 : 0);
      probe();
      if (a == 0) beginSave();
      break;
    }
    case 22: saveStep(); break;
    case 23:
      // Only mode 0 during play asks a further question after saving; every other run ends here.
      if (mMode != 0 || mKind == kEndOfGame) {
        mState = 1;
        break;
      }
      runDialog(kYesNoFile, 1, 25);
      break;
    case 30: {
      const std::int32_t r = poll();
      if (r == kBusy) break;
      if (r != 0) {
        closeDialog(errorState(r));
        break;
      }
      // Declining returns to state 2 without a new scan request, so the mode's question can come
      // up again with the file data already read.
      const std::int32_t a = runDialog(kYesNoFile, 22, 2, -1, 1);
      probe();
      if (a == 0) writeSave();
      break;
    }
    case 42:
    case 43: {
      const std::int32_t r = poll();
      if (r == kBusy) break;
      if (r != 0) {
        closeDialog(3);
        break;
      }
      const bool three = mState == 43;
      const std::int32_t a = three ? runDialog(kThreeChoice, mState, mState, 1) : runDialog(kTwoChoice, mState, 1);
      probe();
      // Answer 1 means save and then quit in the three-choice list, but leave without saving in
      // the two-choice one, hence the test on three.
      if (a == 0 || (three && a == 1)) {
        mQuitAfterSave = a == 1 ? 1 : 0;
        beginSave();
      }
      break;
    }
    case 46: runDialog(kGameOver, 1, 25); break;
    case 52: runDialog(kYesNo, 25, 1, -1, 1); break;
    default: mState = 1; break;
  }
}
