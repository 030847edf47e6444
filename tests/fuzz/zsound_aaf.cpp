// Fuzz target: the audio interface's start-up data: the init data's sections with the tables they
// copy and convert, the views of the info tables found, and the same bytes as a build file and as
// an info table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Zsound/ZSIInitData.h"

namespace {

// Every block the parser asks for, freed after the input.
std::vector<std::vector<std::uint8_t>> gBlocks;
void* Alloc(std::uint32_t size) {
  if (size > (1u << 24)) return nullptr;
  gBlocks.emplace_back(size);
  return gBlocks.back().data();
}

std::uint32_t Touch(const ZSIInfoView& view) {
  std::uint32_t sum = view.mCategories + view.kindFlags(0) + view.kindFlags(2);
  for (std::uint32_t g = 0; g < kInfoGroups; ++g) {
    for (std::uint32_t i = 0; i <= view.mCounts[g] && i < 64; ++i) {
      if (const ZSIInfoRecord* r = view.record(g, i)) sum += r->mFlags + r->mPriority + r->mAltIndex;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers' refusals are reports on standard output; the fuzzer does not need them.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x20000) return 0;
  const auto n = static_cast<std::uint32_t>(size);
  std::uint32_t sum = 0;
  {
    // A buffer of exactly the input's size, so reads past it are caught.
    std::vector<std::uint8_t> file(data, data + size);
    ZSIInitTables t;
    parseInitData(file.empty() ? nullptr : file.data(), n, &t, Alloc);
    for (const ZSITable& table : t.mInfo) {
      ZSIInfoView view;
      buildInfoView(&view, table.mData, table.mSize);
      sum += Touch(view);
    }
    for (std::uint32_t i = 0; i < t.mBankCount; ++i) sum += t.mBanks[i].mData != nullptr ? t.mBanks[i].mData[0] : 0;
    for (std::uint32_t i = 0; i < t.mWaveCount; ++i) sum += t.mWaves[i].mData != nullptr ? t.mWaves[i].mData[t.mWaves[i].mSize - 1] : 0;
    for (std::uint32_t r = 0; r < t.mRowCount; ++r) sum += t.mRows[r * kAllocationRowSize + kAllocationRowSize - 1];
  }
  {
    std::vector<std::uint8_t> file(data, data + size);
    ZSIBuildFile b;
    if (parseBuildFile(file.empty() ? nullptr : file.data(), n, &b)) {
      sum += static_cast<std::uint32_t>(std::strlen(b.mArchiveHeaderName) + std::strlen(b.mSeInfoName));
      for (std::uint32_t i = 0; i < b.mBankCount; ++i) sum += static_cast<std::uint32_t>(std::strlen(buildListEntry(b.mBankList, i)));
      for (std::uint32_t i = 0; i < b.mWaveCount; ++i) sum += static_cast<std::uint32_t>(std::strlen(buildListEntry(b.mWaveList, i)));
    }
  }
  {
    std::vector<std::uint8_t> table(data, data + size);
    convertInfoTable(table.empty() ? nullptr : table.data(), n);
    ZSIInfoView view;
    buildInfoView(&view, table.empty() ? nullptr : table.data(), n);
    sum += Touch(view);
    convertStreamList(table.empty() ? nullptr : table.data(), n);
    convertEffectPresets(table.empty() ? nullptr : table.data(), n);
  }
  gBlocks.clear();
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
