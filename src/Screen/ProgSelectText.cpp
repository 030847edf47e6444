// The boot choice screen's texts: the European build's from its message file, the others' fixed.
#include "Screen/BmgMessage.h"
#include "Screen/CardLoadText.h"
#include "Screen/ProgSelect.h"

// The buffer is terminated before the lookup, so a missing file or message leaves an empty string.
// The copy is limited to capacity - 1 to keep room for the terminator.
std::uint32_t bootChoiceText(char* out, std::uint32_t capacity, const void* messages, std::uint32_t available,
                             std::uint32_t index, const char* name) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  const char* text = messages != nullptr ? getBmgMessage(messages, available, index, name) : nullptr;
  return text != nullptr ? copyMessageText(out, capacity, text, capacity - 1) : 0;
}

namespace {

// The null question is what `ProgSelect` tests to read a message file instead. The box spans 35 to
// 615, so its middle is 35 + 290 = 325.
constexpr TProgSelectRegion kBootChoiceEurope = {nullptr, nullptr, nullptr, nullptr, nullptr, 35, 580};
// The literals break after \x1b wherever F or C follows, since those letters would be read as
// further hex digits; G is not one and may stay attached.
constexpr TProgSelectRegion kBootChoiceUS = {
    "Would you like to display in\nprogressive scan mode?",
    "Yes",
    "No",
    "\x1bGM[0]Screen display has been set to\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]progressive scan mode\x1b"
    "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff].",
    "\x1bGM[0]Screen display has been set to\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]interlace mode\x1b"
    "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff].",
    145,
    360};
// Same field order as the US entry; the narrower box keeps the middle: 175 + 150 = 325.
constexpr TProgSelectRegion kBootChoiceJapan = {
    // "プログレッシブモードで\n表示しますか？"
    "\x83\x76\x83\x8d\x83\x4f\x83\x8c\x83\x62\x83\x56\x83\x75\x83\x82\x81\x5b\x83\x68\x82\xc5\n\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    // "はい"
    "\x82\xcd\x82\xa2",
    // "いいえ"
    "\x82\xa2\x82\xa2\x82\xa6",
    // "画面表示モードは\n" then "プログレッシブモード" at 24 x 24 in yellow, "に\nセットされました。"
    "\x1bGM[0]\x89\xe6\x96\xca\x95\x5c\x8e\xa6\x83\x82\x81\x5b\x83\x68\x82\xcd\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]\x83\x76\x83\x8d\x83\x4f\x83\x8c\x83\x62\x83\x56\x83\x75\x83\x82\x81\x5b\x83\x68\x1b" "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff]\x82\xc9\n\x83\x5a\x83\x62\x83\x67\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42",
    // the same with "インターレースモード"
    "\x1bGM[0]\x89\xe6\x96\xca\x95\x5c\x8e\xa6\x83\x82\x81\x5b\x83\x68\x82\xcd\n\x1b" "FX[24]\x1b" "FY[24]\x1b" "CC[ffff00]\x83\x43\x83\x93\x83\x5e\x81\x5b\x83\x8c\x81\x5b\x83\x58\x83\x82\x81\x5b\x83\x68\x1b" "FX[20]\x1b" "FY[20]\x1b" "CC[ffffff]\x82\xc9\n\x83\x5a\x83\x62\x83\x67\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42",
    175,
    300};

}  // namespace

// Returns a reference to a constant with static lifetime, so callers may hold it. A value outside
// the listed regions also ends at the US texts.
const TProgSelectRegion& progSelectRegion(port::Region region) {
  switch (region) {
    case port::Region::Europe: return kBootChoiceEurope;
    case port::Region::Japan: return kBootChoiceJapan;
    case port::Region::US: break;
  }
  return kBootChoiceUS;
}
