// How a merged test program (tests/support/merged_test_main.cpp) picks the cases a CTest entry
// runs: by the file that declares each case and by GoogleTest's own filter syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr::test {

inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// True when `file`, a case's file as the compiler named it (absolute in a unity batch, under
// whatever folder the tree was cloned to), is `source`, a file named relative to the source tree.
// The build passes relative names so that a clone path holding the list separator ':' (or spaces)
// cannot split them.
inline bool IsSource(std::string_view file, std::string_view source) {
  if (source.empty() || file.size() < source.size()) return false;
  if (file.substr(file.size() - source.size()) != source) return false;
  return file.size() == source.size() || file[file.size() - source.size() - 1] == '/';
}

// True when a case's file is a source the program compiles rather than a header: a case declared
// in a header names the header, which no entry's list holds, so a merged program would drop it
// without a word. Such a program must stay alone.
inline bool IsCompiledSource(std::string_view file) {
  for (std::string_view extension : {".cpp", ".cc", ".cxx", ".c++", ".C"}) {
    if (file.size() > extension.size() && file.substr(file.size() - extension.size()) == extension) return true;
  }
  return false;
}

// GoogleTest's wildcard match: '*' any run of characters, '?' any one character.
inline bool WildcardMatch(std::string_view pattern, std::string_view name) {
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

inline bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& pattern : patterns) {
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

// The filter's own syntax: positive patterns, then optionally '-' and negative ones; an empty
// positive part before '-' means every case.
inline bool FilterMatches(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (dash != std::string::npos && positive.empty()) positive = "*";
  if (!MatchesAny(Split(positive, ':'), name)) return false;
  return dash == std::string::npos || !MatchesAny(Split(filter.substr(dash + 1), ':'), name);
}

}  // namespace kvr::test
