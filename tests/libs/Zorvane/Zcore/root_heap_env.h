#pragma once
// The engine's root heap for the test files that ask for it, built before the program's first test
// (its start-up lines kept off the output). A file asks once, at namespace scope of the .cpp:
//   KVR_TEST_ROOT_HEAP();
// CI's merged programs (tests/support/merged_test_main.cpp) hold files that ask beside files that
// must not get a root heap: the heap is built only when the run selects (KVR_TEST_SOURCES) a file
// that asked, and once however many files asked. A run that selects no files (every other
// program) selects them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "tests/support/test_case_selection.h"

namespace kvr_test {

inline bool RequestRootHeap(const char* file);

// True when `sources` (KVR_TEST_SOURCES, or null for every file) names one of the files that asked.
inline bool RootHeapWanted(const std::vector<std::string>& askers, const char* sources) {
  if (sources == nullptr) return !askers.empty();
  for (const std::string& source : kvr::test::Split(sources, ':')) {
    for (const std::string& file : askers) {
      if (kvr::test::IsSource(file, source)) return true;
    }
  }
  return false;
}

inline void BuildRootHeap() {
  ::testing::internal::CaptureStdout();
  ZCOExpHeap::buildRootHeap(1, false);
  ::testing::internal::GetCapturedStdout();
}

// For every file of the program, whichever the run selects: a header's registration
// (tests/src/MapObj/mapobj_stage.h), which names no file of its own.
class RootHeapEnvironment : public ::testing::Environment {
public:
  void SetUp() override { BuildRootHeap(); }
};

// For the files that asked (KVR_TEST_ROOT_HEAP), made only by the first request.
class RequestedRootHeapEnvironment : public ::testing::Environment {
  RequestedRootHeapEnvironment() = default;
  friend bool RequestRootHeap(const char* file);

public:
  // The files of this program that asked, as the compiler names them.
  static std::vector<std::string>& askers() {
    static std::vector<std::string> files;
    return files;
  }

  void SetUp() override {
    if (RootHeapWanted(askers(), std::getenv("KVR_TEST_SOURCES"))) BuildRootHeap();
  }
};

// Records that `file` asks for the root heap; the first request registers the environment.
inline bool RequestRootHeap(const char* file) {
  // A header's name matches no selected file: its includers would silently go without the heap.
  if (!kvr::test::IsCompiledSource(file)) {
    std::fprintf(stderr, "%s asks for the root heap: only a test's own .cpp may (KVR_TEST_ROOT_HEAP).\n", file);
    std::abort();
  }
  std::vector<std::string>& files = RequestedRootHeapEnvironment::askers();
  if (files.empty()) ::testing::AddGlobalTestEnvironment(new RequestedRootHeapEnvironment);
  files.emplace_back(file);
  return true;
}

}  // namespace kvr_test

#define KVR_TEST_ROOT_HEAP_NAME2(n) kvrTestRootHeap##n
#define KVR_TEST_ROOT_HEAP_NAME(n) KVR_TEST_ROOT_HEAP_NAME2(n)
// A name of its own per use: a unity batch compiles several asking files as one unit.
#define KVR_TEST_ROOT_HEAP() \
  [[maybe_unused]] static const bool KVR_TEST_ROOT_HEAP_NAME(__COUNTER__) = ::kvr_test::RequestRootHeap(__FILE__)
