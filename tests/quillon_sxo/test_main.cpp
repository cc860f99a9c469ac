// The tests call dbinom and htslib's text reader: bind both libraries first, as the
// program does at start.
#include <gtest/gtest.h>

#include "libraries.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  quillon::loadRmath();
  quillon::loadHtslib(true);
  return RUN_ALL_TESTS();
}
