// The pane tree of a screen as text: one line per pane in pre-order, indented by depth, with its
// kind, id, visibility, rectangle, world rectangle and alphas, and what its kind holds.
#pragma once

#include <cstdint>
#include <string>

class Z2DPaneNode;

namespace kvr::z2d_dump {

// World rectangles and alphas are those of the last draw: a pane skipped by it keeps older values.
std::string dumpTree(const Z2DPaneNode& root);

}  // namespace kvr::z2d_dump
