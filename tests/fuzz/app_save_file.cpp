// Fuzz target: the card save file as the save agent reads it. Every block is checked and recorded,
// the three saves summarised and their chosen copies read into the flag store, the header's option
// area read, and the header texts formatted with a language and a date from the input.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"

namespace port {
Region build_region() { return Region::US; }
}  // namespace port
std::int64_t OSTimeNow() { return 0x123456789; }
std::int32_t OSSoundMode() { return 1; }
void OSSetSoundModeValue(std::int32_t) {}
std::int32_t OSQueryPalLanguage() { return 2; }
class ZCOHeap;
void* operator new(std::size_t size, ZCOHeap*, int) noexcept { return ::operator new(size, std::nothrow); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The card always hands over the whole file; a short input is a file with a zero tail.
  std::vector<std::uint8_t> file(kCardFileSize, 0);
  std::memcpy(file.data(), data, size < file.size() ? size : file.size());
  CardBlockRecord records[kCardBlockCount];
  std::memset(records, 0, sizeof records);
  for (std::uint32_t n = 0; n < kCardBlockCount; ++n) cardEvaluateBlock(file.data() + n * kCardBlockSize, records[n]);

  TFlagStore store;
  for (std::uint32_t save = 0; save < 3; ++save) {
    const CardBlockRecord& first = records[2 * save + 1];
    const CardBlockRecord& second = records[2 * save + 2];
    CardSaveSummary summary{};
    cardSummarize(first, second, summary);
    if (summary.state == 1) continue;
    const std::uint32_t chosen = cardPrefersSecondCopy(first, second) ? 2 * save + 2 : 2 * save + 1;
    // An exact-size copy of the data area, so that a read past its end is caught.
    std::vector<std::uint8_t> area(file.begin() + chosen * kCardBlockSize + kCardDataOffset,
                                   file.begin() + chosen * kCardBlockSize + kCardSealedBytes);
    ZSPMemoryInputStream game(area.data(), static_cast<std::int32_t>(area.size()));
    store.readGameData(game);
  }
  std::vector<std::uint8_t> options(file.begin() + kCardOptionOffset,
                                    file.begin() + kCardOptionOffset + kCardOptionBytes);
  ZSPMemoryInputStream optionStream(options.data(), static_cast<std::int32_t>(options.size()));
  store.readOptionData(optionStream);

  // Texts from any language and date the store or the clock could give.
  std::int32_t numbers[3] = {0, 0, 0};
  std::memcpy(numbers, file.data() + 4, sizeof numbers);
  std::vector<char> title(32);
  std::vector<char> comment(32);
  cardHeaderTexts((numbers[0] & 1) != 0, numbers[0] >> 1, numbers[1], numbers[2], title.data(), comment.data());
  return 0;
}
