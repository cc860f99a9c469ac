// quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT
// quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST
#include <cstdio>
#include <exception>
#include <string>

#include "evaluate.hpp"

// Picks the comparison by the first argument and prints its one-line report to standard output,
// returning 0. A wrong argument count leaves the mode empty, so it falls through to the usage text
// like an unknown mode. Usage and caught exceptions go to standard error and return 1.
int main(int argc, char** argv) {
  try {
    const std::string what = argc == 4 ? argv[1] : "";
    if (what == "phase") {
      std::printf("%s\n", quillon::eval::phaseReport(quillon::eval::phaseAccuracy(argv[2], argv[3])).c_str());
      return 0;
    }
    if (what == "crossovers") {
      std::printf("%s\n",
                  quillon::eval::crossoverReport(quillon::eval::crossoverAccuracy(argv[2], argv[3])).c_str());
      return 0;
    }
    std::fprintf(stderr, "usage: quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT\n"
                         "       quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon_evaluate: %s\n", e.what());
  }
  return 1;
}
