// The boot-time two-choice screen of the logos: the European build asks whether to switch the
// video output to 60 Hz, the others whether to display in progressive scan; it takes the answer
// from the pad (or the first choice after ten idle seconds) and sets the OS's 60 Hz or
// progressive flag, which the next video set-up reads.
#pragma once

#include <cstdint>

#include "Z2D/Z2DTextBoxPane.h"
#include "port/build_info.h"
#include "Zscene/ZSGViewObj.h"

class TPlayerPad;
class ZTLFontBase;

// The message files of the five languages and the message numbers the screen shows.
inline constexpr const char* kBootChoiceMessages[5] = {
    "/halvorn/progmessage_en.bmg", "/halvorn/progmessage_ge.bmg", "/halvorn/progmessage_fr.bmg",
    "/halvorn/progmessage_sp.bmg", "/halvorn/progmessage_it.bmg"};
enum : std::uint32_t {
  kBootQuestionMessage = 0,
  kBootSecondChoiceMessage = 1,
  kBootSecondTakenMessage = 2,
  kBootFirstTakenMessage = 3,
  kBootFirstChoiceMessage = 4,
};

// Message `index` of a message file of `available` bytes (`name` labels its report lines) into a
// buffer of `capacity` bytes, at most capacity - 1 characters; empty when the file or the message
// is missing. Returns the bytes written.
std::uint32_t bootChoiceText(char* out, std::uint32_t capacity, const void* messages, std::uint32_t available,
                             std::uint32_t index, const char* name);

// What the screen shows in a build: the European build reads its texts from the language's
// message file (null here); the others' are compiled in (the Japanese ones Shift-JIS). The
// question's box is 160 high at y 300, centred on x 325 in every build.
struct TProgSelectRegion {
  const char* question;
  const char* firstChoice;   // progressive (60 Hz)
  const char* secondChoice;  // interlace (50 Hz)
  const char* firstTaken;
  const char* secondTaken;
  std::int32_t boxX;
  std::int32_t boxWidth;
};
const TProgSelectRegion& progSelectRegion(port::Region region);

class ProgSelect : public TViewObj {
public:
  static constexpr std::uint32_t kQuestionBytes = 256;
  static constexpr std::uint32_t kChoiceBytes = 32;
  static constexpr std::int32_t kFontSize = 28;
  // Pad meaning bits in menu mode.
  static constexpr std::uint32_t kLeft = 0x08, kRight = 0x10, kConfirm = 0x20;
  static constexpr float kIdleSeconds = 10.0f;

  // `font` null takes the application's game font.
  ProgSelect(std::int32_t initialChoice, const char* name, ZTLFontBase* font = nullptr,
             port::Region region = port::build_region());
  void setPad(TPlayerPad* pad) { mPad = pad; }
  // The language's message file (0 English .. 4 Italian; another value reads as English); the
  // European build only (the others have fixed texts).
  void setLanguage(std::int32_t language);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The movement pass's blink, choice and confirmation with the menu bits newly set this frame.
  void step(std::uint32_t pressed);

  std::int32_t mBlinkAlpha = 255;
  std::uint8_t mChoice;
  std::uint8_t mBlinkRising = 0;
  std::uint8_t mConfirmed = 0;  // the logo director waits for it
  TPlayerPad* mPad = nullptr;
  char mQuestion[kQuestionBytes] = {};
  Z2DTextBoxPane mBoxes[2];
  std::int32_t mIdleFrames = 0;
  float mFrameRate;
  const void* mMessages = nullptr;
  const char* mMessagesName = nullptr;
  ZTLFontBase* mFont;
  std::uint32_t mShownAt = 0;  // the program frame of the first movement pass
  port::Region mRegion;

private:
  void choose(std::uint8_t choice);
  void showText(std::uint32_t index, char* out, std::uint32_t capacity);
};
