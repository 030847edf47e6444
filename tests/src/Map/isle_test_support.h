// Test helpers of the island mode: an environment variable set for one scope and a fixture with a
// scratch folder that starts and ends with the mode reset.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "System/Application.h"

namespace isletest {

// Sets an environment variable for one scope.
class EnvScope {
public:
  EnvScope(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) mOld = old, mHad = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    if (mHad) {
      setenv(mName, mOld.c_str(), 1);
    } else {
      unsetenv(mName);
    }
  }

private:
  const char* mName;
  std::string mOld;
  bool mHad = false;
};

class IsleMode : public ::testing::Test {
protected:
  void SetUp() override {
    port::isle::reset_for_test();
    mArea = gApplication.mCurArea;
    mScenario = gApplication.mCurScenario;
    char dir[] = "/tmp/kvr_isle_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    mDir = dir;
  }
  void TearDown() override {
    port::isle::reset_for_test();
    gApplication.mCurArea = mArea;
    gApplication.mCurScenario = mScenario;
    std::remove((mDir + "/isle.arc").c_str());
    rmdir((mDir + "/folder").c_str());
    rmdir(mDir.c_str());
  }
  std::string writeArchive(const std::vector<uint8_t>& bytes) {
    const std::string path = mDir + "/isle.arc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::string mDir;
  uint8_t mArea = 0, mScenario = 0;
};

}  // namespace isletest
