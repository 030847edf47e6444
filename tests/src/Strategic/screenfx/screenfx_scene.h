// A stage scene of the given blocks under one group, loaded and set up through the game's factory,
// and the heap the engine's objects live on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/scene/scene_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace screenfx_test {

// The objects of a stage go with its heap; here the scene takes its children down itself.
struct Scene {
  TRuvNameRefGen factory;
  TViewObjPtrListT* root = nullptr;

  explicit Scene(std::initializer_list<kvr::fixtures::SceneBlock> blocks) : Scene(group(blocks).build()) {}
  static kvr::fixtures::SceneBlock group(std::initializer_list<kvr::fixtures::SceneBlock> blocks) {
    kvr::fixtures::SceneBlock root("GroupObj", "root");
    for (const auto& b : blocks) root.child(b);
    return root;
  }
  // A scene file as it comes, whole or not.
  explicit Scene(const std::vector<uint8_t>& bytes) {
    ZSPMemoryInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    TNameRefFactory::setInstance(&factory);
    ::testing::internal::CaptureStdout();
    root = dynamic_cast<TViewObjPtrListT*>(factory.loadRoot(stream));
    if (root != nullptr) root->afterLoad();
    ::testing::internal::GetCapturedStdout();
  }
  ~Scene() {
    TNameRefFactory::setInstance(nullptr);
    if (root == nullptr) return;
    for (auto* n = root->mChildren.begin(); n != root->mChildren.end(); n = n->mNext)
      destroy(static_cast<TNameRef*>(n->mValue));
    root->mChildren.clear();
    destroy(root);
  }
  // Objects and the names they loaded.
  static void destroy(TNameRef* object) {
    const char* name = object->mName;
    delete object;
    delete[] name;
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
};

}  // namespace screenfx_test
