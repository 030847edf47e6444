// Main of a test program that holds several test files' cases (CI's trees merge a folder's test
// programs into one, see cmake/KvrTesting.cmake). KVR_TEST_SOURCES names the files whose cases a
// run keeps, ':'-separated, relative to the source tree; a filter the run sets (GTEST_FILTER,
// --gtest_filter) still applies within them. Without KVR_TEST_SOURCES every case runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_case_selection.h"

namespace {

using kvr::test::FilterMatches;
using kvr::test::IsSource;

// Replaces the filter with the exact names of the cases to run, so that listing, shuffling and
// sharding see only those. False when a case is declared in a header (no entry could select it) or
// the files hold no case at all and no filter was asked for: the names do not match the compiler's
// __FILE__, and the run would pass without testing anything.
bool KeepCasesOf(const char* sources) {
  const std::vector<std::string> files = kvr::test::Split(sources, ':');
  const std::string filter = GTEST_FLAG_GET(filter);
  std::string names;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const std::string name = std::string(info.test_suite_name()) + "." + info.name();
      if (!kvr::test::IsCompiledSource(info.file())) {
        std::fprintf(stderr, "%s is declared in %s, which no entry names: this program must stay alone (ALONE).\n",
                     name.c_str(), info.file());
        return false;
      }
      const bool kept = std::any_of(files.begin(), files.end(),
                                    [&](const std::string& file) { return IsSource(info.file(), file); });
      if (kept && FilterMatches(filter, name)) {
        names += names.empty() ? name : ":" + name;
      }
    }
  }
  // Nothing selected: a filter that matches no case (an empty one would mean every case).
  GTEST_FLAG_SET(filter, names.empty() ? "-*" : names);
  if (names.empty() && filter == "*") {
    std::fprintf(stderr, "KVR_TEST_SOURCES=%s: none of these files has a case in this program.\n", sources);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* sources = std::getenv("KVR_TEST_SOURCES");
  if (sources != nullptr && !KeepCasesOf(sources)) return 1;
  return RUN_ALL_TESTS();
}
