// Main of a test program that holds several test files' cases (CI's trees merge a folder's test
// programs into one, see cmake/KvrTesting.cmake). KVR_TEST_SOURCES names the files whose cases a
// run keeps, ':'-separated, as the compiler was given them; a filter the run sets (GTEST_FILTER,
// --gtest_filter) still applies within them. Without KVR_TEST_SOURCES every case runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// GoogleTest's wildcard match: '*' any run of characters, '?' any one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& pattern : patterns) {
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

// The filter's own syntax: positive patterns, then optionally '-' and negative ones; an empty
// positive part before '-' means every case.
bool FilterMatches(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (dash != std::string::npos && positive.empty()) positive = "*";
  if (!MatchesAny(Split(positive, ':'), name)) return false;
  return dash == std::string::npos || !MatchesAny(Split(filter.substr(dash + 1), ':'), name);
}

// Replaces the filter with the exact names of the cases to run, so that listing, shuffling and
// sharding see only those. False when the files hold no case at all and no filter was asked for:
// the names differ from the compiler's __FILE__, and the run would pass without testing anything.
bool KeepCasesOf(const char* sources) {
  const std::vector<std::string> files = Split(sources, ':');
  const std::set<std::string> kept(files.begin(), files.end());
  const std::string filter = GTEST_FLAG_GET(filter);
  std::string names;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const std::string name = std::string(info.test_suite_name()) + "." + info.name();
      if (kept.count(info.file()) != 0 && FilterMatches(filter, name)) {
        names += names.empty() ? name : ":" + name;
      }
    }
  }
  // Nothing selected: a filter that matches no case (an empty one would mean every case).
  GTEST_FLAG_SET(filter, names.empty() ? "-*" : names);
  return !names.empty() || filter != "*";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* sources = std::getenv("KVR_TEST_SOURCES");
  if (sources != nullptr && !KeepCasesOf(sources)) {
    std::fprintf(stderr, "KVR_TEST_SOURCES=%s: none of these files has a case in this program.\n", sources);
    return 1;
  }
  return RUN_ALL_TESTS();
}
