// The precompiled GoogleTest header of a tree's test programs is built with this file.
#include <gtest/gtest.h>
