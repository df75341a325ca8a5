// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
TEST(Placeholder, Pending) { GTEST_SKIP(); }
