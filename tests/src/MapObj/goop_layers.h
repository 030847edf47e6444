// A goop table of sea layers (type 6, 64 levels of 1) loaded as the current goop, for map-object tests
// that need goop under an object. Layer 0's cells over x and z 0..256 can be filled or cleaned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Map/Pollution.h"
#include "Map/PollutionMask.h"
#include "System/Application.h"
#include "tools/fixtures/map/goop_writer.h"

// Sets the current area, first of a test fixture's bases so that it holds while the others load.
struct AreaSetter {
  explicit AreaSetter(std::uint8_t area) { gApplication.mCurArea = area; }
};

struct GoopLayers {
  // `depthBase`: the layers' depth base (a surface at height 0 takes -40).
  explicit GoopLayers(int layers, float depthBase = 0.0f) {
    std::vector<kvr::fixtures::GoopLayer> records(static_cast<std::size_t>(layers));
    for (auto& l : records) {
      l.type = 6;
      l.depthBase = depthBase;
      l.levels.assign(64, 1);
    }
    file = kvr::fixtures::goop_table(records);
    ::testing::internal::CaptureStdout();
    pollution = std::make_unique<TPollution>("goop");
    loaded = pollution->loadTable(file.data(), static_cast<std::uint32_t>(file.size()));
    ::testing::internal::GetCapturedStdout();
  }
  ~GoopLayers() {
    pollution.reset();
    TPollution::forgetCurrent();
  }
  GoopLayers(const GoopLayers&) = delete;
  GoopLayers& operator=(const GoopLayers&) = delete;

  // Every cell of layer 0 near the origin (8 x 8 cells) set to `v`.
  void fill(std::uint8_t v) {
    TPollutionLayer* l = pollution->layer(0);
    for (std::uint32_t row = 0; row < 8; ++row)
      for (std::uint32_t column = 0; column < 8; ++column)
        l->mTexels[goopTexelIndex(column, row, l->mMask.mLog2Width)] = v;
  }

  std::vector<std::uint8_t> file;
  std::unique_ptr<TPollution> pollution;
  bool loaded = false;
};

// One layer whose surface is at height 0, filled or clean near the origin.
struct Goop : GoopLayers {
  explicit Goop(bool filled) : GoopLayers(1, -40.0f) { fill(filled ? 255 : 0); }
};
