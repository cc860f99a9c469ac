// quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT
// quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST
#include <cstdio>
#include <exception>
#include <string>

#include "evaluate.hpp"

namespace {
// A share whose denominator is 0 prints as "n/a".
std::string share(double value, long long denominator) {
  // The share itself is 0 in this case, so the text keeps "nothing to measure" apart from a
  // measured 0.
  if (denominator == 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  return buf;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    // argc is checked before argv[1] is read; a wrong argument count gives a name that matches
    // neither mode and ends at the usage text.
    const std::string what = argc == 4 ? argv[1] : "";
    if (what == "phase") {
      auto a = quillon::eval::phaseAccuracy(argv[2], argv[3]);
      // The two shares have different denominators: all compared lines for phasedShare, only the
      // phased ones for agreement.
      std::printf("snps %lld phased %lld phasedShare %s agreement %s\n", (long long)a.snps,
                  (long long)a.phased, share(a.phasedShare, a.snps).c_str(), share(a.agreement, a.phased).c_str());
      return 0;
    }
    if (what == "crossovers") {
      auto a = quillon::eval::crossoverAccuracy(argv[2], argv[3]);
      std::printf("true %lld called %lld recall %s precision %s\n", (long long)a.trueCrossovers,
                  (long long)a.calledBoundaries, share(a.recall, a.trueCrossovers).c_str(),
                  share(a.precision, a.calledBoundaries).c_str());
      return 0;
    }
    std::fprintf(stderr, "usage: quillon_evaluate phase TRUTH_HAPLOTYPE PHASED_ANNOT\n"
                         "       quillon_evaluate crossovers TRUTH_CROSSOVERS SEGMENT_LIST\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon_evaluate: %s\n", e.what());
  }
  // Reached after the usage text and after a caught exception, so status 0 means a result line was
  // printed.
  return 1;
}
