// The save file's blocks: checksums, the records a read sets, the choice between a save's two
// copies, and the header's texts.
#include <cstdio>
#include <cstring>

#include "System/CardSaveAgent.h"

namespace {

// Size limit passed to snprintf for both header texts, counting the terminating null, so at most
// 31 bytes of text are written.
constexpr std::uint32_t kTextBytes = 32;

struct CommentFormat {
  const char* format;
  // True puts the day before the month when the arguments are passed.
  bool dayFirst;
};
constexpr char kTitle[] = "Super Ruvio Solvane";
constexpr CommentFormat kComments[] = {
    {"%d/%d Save Data", false},          {"Gespeichert am: %d.%d.", true}, {"Dern. sauvegarde le %d/%d", true},
    {"Datos: %d/%d.", true},             {"Ultimo salvataggio %d/%d", true},
};
// Shift-JIS.
constexpr char kTitleJapan[] =
    "\x83\x58\x81\x5B\x83\x70\x81\x5B\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x5C\x83\x8B\x83\x94\x83\x46\x81\x5B\x83\x93";
constexpr char kCommentJapan[] =
    "%d"
    "\x8C\x8E"
    "%d"
    "\x93\xFA\x82\xCC\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E\x82\xC5\x82\xB7";

}  // namespace

// Built byte by byte, so host byte order and alignment do not matter: 34 12 00 00 gives 0x1234.
std::uint32_t cardLoadLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void cardStoreLE32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The high half holds the sum of the 16-bit little-endian words and the low half the sum of their
// complements, each cut to 16 bits. A word 0x1234 adds 0x1234 to one and 0xEDCB to the other.
// kCardSealedBytes must be even, or the last pair would take in a byte of the stored checksum.
std::uint32_t cardBlockChecksum(const std::uint8_t* block) {
  std::uint32_t sum = 0;
  std::uint32_t complement = 0;
  for (std::uint32_t i = 0; i < kCardSealedBytes; i += 2) {
    const std::uint32_t word = std::uint32_t(block[i]) | std::uint32_t(block[i + 1]) << 8;
    sum += word;
    complement += 0xFFFFu - word;
  }
  return (sum & 0xFFFFu) << 16 | (complement & 0xFFFFu);
}

// Call this after the last change to the sealed bytes; a later change makes cardBlockValid fail.
void cardSealBlock(std::uint8_t* block) { cardStoreLE32(block + kCardSealedBytes, cardBlockChecksum(block)); }

bool cardBlockValid(const std::uint8_t* block) {
  return cardLoadLE32(block + kCardSealedBytes) == cardBlockChecksum(block);
}

void cardEvaluateBlock(const std::uint8_t* block, CardBlockRecord& record) {
  if (!cardBlockValid(block)) {
    // Generation and summary keep their earlier contents here, so check state before using them.
    record.state = CardBlockRecord::kDamaged;
    return;
  }
  record.state = CardBlockRecord::kValid;
  record.generation = cardLoadLE32(block);
  std::memcpy(record.summary, block + kCardDataOffset, sizeof record.summary);
}

// With generations 0xFFFFFFFF and 0 the difference wraps to 1, so the second copy wins; equal
// generations keep the first.
bool cardPrefersSecondCopy(const CardBlockRecord& first, const CardBlockRecord& second) {
  if (first.state == CardBlockRecord::kDamaged) return true;
  // Generations count on past 2^32, so the newer one is the one ahead by less than half the range.
  return first.state == CardBlockRecord::kValid && second.state == CardBlockRecord::kValid &&
         static_cast<std::int32_t>(second.generation - first.generation) > 0;
}

void cardSummarize(const CardBlockRecord& first, const CardBlockRecord& second, CardSaveSummary& summary) {
  if (first.state == CardBlockRecord::kBlank) {
    std::memset(&summary, 0, sizeof summary);
    return;
  }
  if (first.state == CardBlockRecord::kDamaged && second.state == CardBlockRecord::kDamaged) {
    // Only state is written; the other summary fields stay as the caller left them.
    summary.state = 1;
    return;
  }
  const CardBlockRecord& chosen = cardPrefersSecondCopy(first, second) ? second : first;
  const std::uint8_t* p = chosen.summary;
  summary.state = 0;
  summary.version = cardLoadLE32(p);
  // The low word comes first, at offset 4, and the high word at offset 8.
  summary.saveTime = std::uint64_t(cardLoadLE32(p + 4)) | std::uint64_t(cardLoadLE32(p + 8)) << 32;
  summary.reserved0 = std::uint64_t(cardLoadLE32(p + 12)) | std::uint64_t(cardLoadLE32(p + 16)) << 32;
  summary.saveCount = cardLoadLE32(p + 20);
  summary.shineCount = static_cast<std::uint16_t>(p[24] | p[25] << 8);
  summary.reserved1 = static_cast<std::uint16_t>(p[26] | p[27] << 8);
}

// Both buffers need room for kTextBytes. For month 3 and day 14, language 0 gives "3/14 Save Data"
// and language 1 "Gespeichert am: 14.3."; japan ignores language.
void cardHeaderTexts(bool japan, std::int32_t language, std::int32_t month, std::int32_t day, char* title,
                     char* comment) {
  if (japan) {
    std::snprintf(title, kTextBytes, "%s", kTitleJapan);
    std::snprintf(comment, kTextBytes, kCommentJapan, month, day);
    return;
  }
  // A language without a comment of its own gets the English one.
  const CommentFormat& entry = language >= 0 && language < 5 ? kComments[language] : kComments[0];
  std::snprintf(title, kTextBytes, "%s", kTitle);
  std::snprintf(comment, kTextBytes, entry.format, entry.dayFirst ? day : month, entry.dayFirst ? month : day);
}

