// quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT
// quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST
#include <cstdio>
#include <exception>
#include <string>

#include "evaluate.hpp"

int main(int argc, char** argv) {
  try {
    const std::string what = argc == 4 ? argv[1] : "";
    if (what == "phase") {
      auto a = quillon::eval::phaseAccuracy(argv[2], argv[3]);
      std::printf("snps %lld phased %lld phasedShare %.4f agreement %.4f\n", (long long)a.snps,
                  (long long)a.phased, a.phasedShare, a.agreement);
      return 0;
    }
    if (what == "crossovers") {
      auto a = quillon::eval::crossoverAccuracy(argv[2], argv[3]);
      std::printf("true %lld called %lld recall %.4f precision %.4f\n", (long long)a.trueCrossovers,
                  (long long)a.calledBoundaries, a.recall, a.precision);
      return 0;
    }
    std::fprintf(stderr, "usage: quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT\n"
                         "       quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon_evaluate: %s\n", e.what());
  }
  return 1;
}
