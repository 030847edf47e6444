// Shared by the CARD API tests: the API reset around each test, the test's fresh folder as the
// graphics layer's configuration path (where the cards live), the log captured, and the previous
// path put back afterwards.
#pragma once

#include <string>

#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "tests/nimbus/card/card_test_support.h"

namespace card_test {

class CardApiFixture : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    nimbus::card::reset_card_api();
    savedConfig_ = nimbus::config_path();
    nimbus::InitConfig config{};
    const std::string folder = dir_.string();
    config.configPath = folder.c_str();
    nimbus::set_config(config);
    // set_config replaces the whole record, the log hook with it.
    nimbus::config().logHandler = &capture;
    nimbus::config().logLevel = 0;
  }
  void TearDown() override {
    nimbus::card::reset_card_api();
    nimbus::InitConfig config{};
    config.configPath = savedConfig_.c_str();
    nimbus::set_config(config);
    CardTest::TearDown();
  }

  std::string savedConfig_;
};

}  // namespace card_test
