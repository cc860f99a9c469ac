// Lattice building: one forward step of the Viterbi recursion per covered gamete
// and kept SNP, and the count entries of that SNP.
#pragma once

#include <cstdint>
#include <vector>

#include "textio.hpp"
#include "utils.hpp"

namespace quillon::sxo {

// One gamete that covers the current SNP, with its phase-oriented counts.
struct CellCount {
  int64_t gamete = 0;  // gamete index (column - 1)
  SeqCount counts;
};

// The gametes that cover one SNP (`cellCounts`), in ascending gamete index.
using CellCounts = std::vector<CellCount>;

// For every member of cellCounts, in order: adds 1 to nnz, writes its entry line to
// the ALT-side and the total count matrix and appends a node to its lattice.
// Returns 0.
int addViNodeSXO(const CellCounts& cellCounts, ViGraphs& viGraphs, int64_t snpRow, int64_t position,
                 double thetaRef, double thetaAlt, double rate, int64_t& nnz,
                 const StatePair& initProb, OutFile& altCountFile, OutFile& totalCountFile);

// Appends one node to the lattice of the given gamete: the first node takes the
// initial probabilities, every later one the better predecessor of each state
// (ties and values that are not numbers go to the predecessor stateAlt), then the
// emission. Returns 0.
int addViNodeIthSperm(ViGraphs& viGraphs, int64_t cAlt, int64_t cRef, int64_t gamete,
                      const StatePair& emission, int64_t snpRow, const StatePair& initProb,
                      int64_t position, double rate);

}  // namespace quillon::sxo
