// switchmend_bench GTMTX PHASED_ANNOT CORRECTED_OUT SCORE_OUT: one chromosome of
// switchmend with the built-in constants, on the given paths.
#include <cstdio>

#include "libraries.hpp"
#include "settings.hpp"
#include "switchmend.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: switchmend_bench GTMTX PHASED_ANNOT CORRECTED_OUT SCORE_OUT\n", stderr);
    return 1;
  }
  quillon::loadHtslib(false);
  namespace s = quillon::switchmend::settings;
  return quillon::switchmend::switchmend(argv[1], argv[2], argv[3], argv[4], s::maxContextSnps,
                                         s::minBlockSites, s::minSwitchScore);
}
