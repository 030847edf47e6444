// Which cases a merged test program keeps for a CTest entry: its files, named relative to the source
// tree, against the compiler's names wherever the tree was cloned, and GoogleTest's filter syntax.
#include "tests/support/test_case_selection.h"

#include <gtest/gtest.h>

namespace {

using kvr::test::FilterMatches;
using kvr::test::IsSource;
using kvr::test::Split;

// IsSource compares only the tail of the compiler's name, so a ':', a space or a '|' in the clone
// path plays no part. For image_disc_test.cpp the last 29 characters are
// "port/disc/image_disc_test.cpp", which differ from the source's 29. "test.cpp" is shorter than
// its source and must be turned down before the sizes are subtracted, or the unsigned difference
// would wrap.
TEST(TestCaseSelection, AFileMatchesItsRelativeNameWhereverTheTreeWasCloned) {
  const struct {
    const char* file;
    const char* source;
    bool expected;
  } cases[] = {
      {"/work/main/tests/port/disc/disc_test.cpp", "tests/port/disc/disc_test.cpp", true},
      {"/tmp/clone a:b/tests/port/disc/disc_test.cpp", "tests/port/disc/disc_test.cpp", true},
      {"/tmp/x,y|z/tests/port/disc/disc_test.cpp", "tests/port/disc/disc_test.cpp", true},
      {"tests/port/disc/disc_test.cpp", "tests/port/disc/disc_test.cpp", true},
      {"/work/main/tests/port/disc/image_disc_test.cpp", "tests/port/disc/disc_test.cpp", false},
      {"/work/main/tests/port/disc/disc_test.cpp", "tests/port/disc/disc_test.cc", false},
      {"/work/main/tests/port/disc/disc_test.h", "tests/port/disc/disc_test.cpp", false},
      {"/work/main/tests/port/disc/disc_test.cpp", "", false},
      {"test.cpp", "tests/port/disc/disc_test.cpp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSource(c.file, c.source), c.expected) << c.file << " against " << c.source;
  }
}

TEST(TestCaseSelection, ACaseDeclaredInAHeaderIsToldApartFromOneInASource) {
  EXPECT_TRUE(kvr::test::IsCompiledSource("/work/main/tests/port/disc/disc_test.cpp"));
  EXPECT_TRUE(kvr::test::IsCompiledSource("tests/a/b_test.cc"));
  EXPECT_FALSE(kvr::test::IsCompiledSource("/work/main/tests/port/disc/disc_cases.h"));
  EXPECT_FALSE(kvr::test::IsCompiledSource("/work/main/tests/port/disc/disc_cases.inc"));
  // The last four characters here are "/cpp": without the dot a name does not count as a source.
  EXPECT_FALSE(kvr::test::IsCompiledSource("/work/main/tests/port/disc/cpp"));
  EXPECT_FALSE(kvr::test::IsCompiledSource(""));
}

// Split cuts at the separator and keeps whatever follows the last one as the final part. Here the
// ':' is at index 20, so the second name starts at 21; a text with no separator comes back whole
// as a single part.
TEST(TestCaseSelection, AListOfSourcesKeepsACloneSeparatorOutOfItsNames) {
  const std::vector<std::string> expected = {"tests/a/one_test.cpp", "tests/a/two_test.cpp"};
  EXPECT_EQ(Split("tests/a/one_test.cpp:tests/a/two_test.cpp", ':'), expected);
  EXPECT_EQ(Split("tests/a/one_test.cpp", ':'), std::vector<std::string>{"tests/a/one_test.cpp"});
}

// Each row goes through FilterMatches: the positive patterns must name the case and the negative
// ones must not. In "*Re*ds" the first star takes "Disc.", the second takes "a", and "ds" ends the
// name.
TEST(TestCaseSelection, TheFilterFollowsGoogleTestsSyntax) {
  // An empty pattern matches only an empty name, which explains two rows: "" selects nothing, and
  // the empty negative part of "Disc.*-" excludes nothing. In "-Card.*:Disc.*" the '-' covers both
  // patterns, and the missing positive part becomes "*".
  const struct {
    const char* filter;
    const char* name;
    bool expected;
  } cases[] = {
      {"*", "Disc.Reads", true},
      {"", "Disc.Reads", false},  // GoogleTest's empty filter selects nothing
      {"Disc.Reads", "Disc.Reads", true},
      {"Disc.Read", "Disc.Reads", false},
      {"Disc.*", "Disc.Reads", true},
      {"Disc.*", "DiscCache.Reads", false},
      {"Disc?Reads", "Disc.Reads", true},
      {"Disc.Read?", "Disc.Read", false},
      {"*.Reads", "Disc.Reads", true},
      {"*Re*ds", "Disc.Reads", true},
      {"*Re*dx", "Disc.Reads", false},
      {"Card.*:Disc.*", "Disc.Reads", true},
      {"Card.*:Fst.*", "Disc.Reads", false},
      {"-Disc.*", "Disc.Reads", false},
      {"-Disc.*", "Card.Saves", true},
      {"-Card.*:Disc.*", "Disc.Reads", false},
      {"*-Disc.Reads", "Disc.Reads", false},
      {"*-Disc.Reads", "Disc.Seeks", true},
      {"Disc.*-*Seeks", "Disc.Seeks", false},
      // A second '-' is part of the negative pattern "*Seeks-*Reads", which names no case.
      {"Disc.*-*Seeks-*Reads", "Disc.Reads", true},
      {"Disc.*-*Seeks-*Reads", "Disc.Seeks", true},
      {"Disc.*-", "Disc.Reads", true},
      {"Param/Disc.Reads/*", "Param/Disc.Reads/0", true},
      {"Param/Disc.Reads/*", "Param/Disc.Reads", false},
      {"*DISABLED_*", "Disc.DISABLED_Slow", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterMatches(c.filter, c.name), c.expected)
        << "filter \"" << c.filter << "\", case " << c.name;
  }
}

}  // namespace
