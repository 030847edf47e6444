// The precompiled GoogleTest and standard headers of a tree's test programs are built with this file.
#include <gtest/gtest.h>
