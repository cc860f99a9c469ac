// Viterbi trace-back: the decoded state of every node (the Viterbi state matrix)
// and the runs of equal states with their log-likelihood ratios (the segment list).
#pragma once

#include <cstdint>

#include "textio.hpp"
#include "utils.hpp"

namespace quillon::sxo {

// Decodes every lattice with at least one node, in ascending gamete index: sets
// every node's state and writes its state matrix lines (last node first) and its
// segment lines (rightmost segment first). Returns 0.
int pathTrackBack(ViGraphs& viGraphs, OutFile& viFile, OutFile& segFile, double thetaRef,
                  double thetaAlt, double rate);

// Walks lattice `gamete` of viGraphs from its second-to-last node to its first,
// once its last node is decoded and written; segEnd, calledLogLik and otherLogLik
// hold the open segment's values. Returns 0.
int pathTrackBackIthSperm(ViGraphs& viGraphs, int64_t gamete, OutFile& viFile, OutFile& segFile,
                          int64_t& segEnd, double& calledLogLik, double& otherLogLik,
                          double thetaRef, double thetaAlt, double rate);

}  // namespace quillon::sxo
