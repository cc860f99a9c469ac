// Accuracy of the pipeline's outputs against the simulator's truth files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::eval {

struct PhaseAccuracy {
  int64_t snps = 0;         // data lines compared
  int64_t phased = 0;       // lines with a phase other than -1
  double phasedShare = 0;   // phased / snps
  double agreement = 0;     // share of phased SNPs equal to the truth, up to one global flip
};

// truth: "POS\tHAP0" lines; phased: a phased SNP annotation (phase in field 4), one
// line per truth line. Throws std::runtime_error naming the file on a malformed line
// or a different SNP count.
PhaseAccuracy phaseAccuracy(const std::string& truthHaplotype, const std::string& phasedAnnot);

struct CrossoverAccuracy {
  int64_t trueCrossovers = 0;
  int64_t calledBoundaries = 0;
  int64_t foundCrossovers = 0;     // true crossovers overlapped by a called boundary
  int64_t matchedBoundaries = 0;   // called boundaries overlapping a true crossover
  double recall = 0;
  double precision = 0;
};

// truth: the simulator's crossover list; segments: a Viterbi segment list. A called
// boundary is the gap between two consecutive segments of one gamete; it matches a
// true crossover when the gap [end of the left segment, start of the right one]
// overlaps the crossover's interval [leftPos, rightPos].
CrossoverAccuracy crossoverAccuracy(const std::string& truthCrossovers, const std::string& segments);

// The one-line reports of quillon_evaluate, which tools/envelope.sh reads: counts,
// then shares with four decimals, "n/a" where the denominator is 0.
std::string phaseReport(const PhaseAccuracy& a);
std::string crossoverReport(const CrossoverAccuracy& a);

// The simulator's truth phase (0/1 per SNP, haplotype 0).
std::vector<int> truthPhase(const std::string& truthHaplotype);

}  // namespace quillon::eval
