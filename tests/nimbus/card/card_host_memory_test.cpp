// The CARD API's calls take their host memory inside the malloc scope: the game calls them from
// its card thread, where memory taken outside a scope comes from the current engine heap (a
// stage's, which cannot free a block). This program's own operator new counts what each call takes
// outside a scope.
#include <cstdlib>
#include <functional>
#include <new>

#include "nimbus/card/card_api.h"
#include "platform/malloc_scope.h"
#include "tests/platform/outside_scope_new.h"
#include "tests/nimbus/card/card_api_fixture.h"

using outside_scope::g_outside;
using outside_scope::g_watching;

namespace {

namespace fx = fixtures::card;

class CardHostMemoryTest : public card_test::CardApiFixture, public ::testing::WithParamInterface<int32_t> {
 protected:
  // What `call` answers; the allocations it made outside a scope are counted.
  static int32_t watched(const std::function<int32_t()>& call, int& outside) {
    g_outside = 0;
    g_watching = true;
    const int32_t result = call();
    g_watching = false;
    outside = g_outside;
    return result;
  }
};

// The save code's calls in its order, on both back ends (0 raw images, 1 save folders).
TEST_P(CardHostMemoryTest, NoCallTakesMemoryOutsideTheScope) {
  CARDSelectBackend(GetParam());
  static CARDFileHandle handle, reopened;
  static CARDStatRecord status;
  static const fx::Bytes data = fx::pattern(8192, 7);
  static fx::Bytes got(8192);
  const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
      {"Init", [] { CARDInit("ABCE", "7Q"); return 0; }},
      {"VerifySlot", [] { return CARDVerifySlot(0); }},
      {"QueryFreeSpace", [] { int32_t a = 0, b = 0; return CARDQueryFreeSpace(0, &a, &b); }},
      {"OpenFileByName (missing)", [] { return CARDOpenFileByName(0, "save", &handle) == -4 ? 0 : 1; }},
      {"MakeFile", [] { return CARDMakeFile(0, "save", 2 * 8192, &handle); }},
      {"WriteFileData", [] { return CARDWriteFileData(&handle, data.data(), 8192, 8192); }},
      {"CloseFileHandle", [] { return CARDCloseFileHandle(&handle); }},
      {"OpenFileByName", [] { return CARDOpenFileByName(0, "save", &reopened); }},
      {"ReadFileData", [] { return CARDReadFileData(&reopened, got.data(), 8192, 8192); }},
      {"QueryFileStatus", [] { return CARDQueryFileStatus(0, reopened.fileNumber, &status); }},
      {"UpdateFileStatus", [] { return CARDUpdateFileStatus(0, reopened.fileNumber, &status); }},
      {"RenameFile", [] { return CARDRenameFile(0, "save", "done"); }},
      {"RemoveFile", [] { return CARDRemoveFile(0, "done"); }},
      {"FormatSlot", [] { return CARDFormatSlot(0); }},
  };
  for (const auto& [name, call] : calls) {
    int outside = 0;
    EXPECT_EQ(watched(call, outside), 0) << name << "\n" << card_test::all_lines();
    EXPECT_EQ(outside, 0) << name << " took memory outside the malloc scope";
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CardHostMemoryTest, ::testing::Values(0, 1));

}  // namespace
