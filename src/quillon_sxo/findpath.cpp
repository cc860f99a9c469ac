/*
 * Walks each gamete's lattice from its last node to its first and turns the stored back pointers
 * into one state per node. pathTrackBack decides the last node and opens a segment with its
 * emissions; pathTrackBackIthSperm carries that segment leftwards, closing it and opening another
 * at each change of state. The forward step must have filled the lattices before this runs.
 */
#include "findpath.hpp"

#include <cmath>
#include <string>

#include "format.hpp"

namespace quillon::sxo {

namespace {

void writeStateLine(OutFile& out, int64_t snpRow, int64_t gamete, ViState state) {
  out.writeInt(snpRow);
  out.put(' ');
  // Gametes count from 1 here, while the segment lines use the index from 0.
  out.writeInt(gamete + 1);
  out.put(' ');
  out.put(static_cast<char>('1' + state));
  out.put('\n');
}

void writeSegmentLine(OutFile& out, int64_t gamete, int64_t start, int64_t end, double score,
                      int64_t snpCount, ViState state) {
  std::string line = "ithSperm";
  line += std::to_string(gamete);
  line += ' ';
  line += std::to_string(start);
  line += ' ';
  line += std::to_string(end);
  line += ' ';
  appendNumText(line, score);
  line += ' ';
  line += std::to_string(snpCount);
  line += ' ';
  line += static_cast<char>('1' + state);
  out.line(line);
}

}  // namespace

int pathTrackBack(ViGraphs& viGraphs, OutFile& viFile, OutFile& segFile, double thetaRef,
                  double thetaAlt, double rate) {
  const auto nGraphs = static_cast<int64_t>(viGraphs.graphs.size());
  for (int64_t g = 0; g < nGraphs; ++g) {
    ViGraph& graph = viGraphs.graphs[static_cast<size_t>(g)];
    if (graph.viNodeseq.empty()) continue;
    ViNode& last = graph.viNodeseq.back();
    const StatePair e = viGraphs.emissions.get(viGraphs.countPairs, last.counts, thetaRef, thetaAlt);
    const int64_t r = graph.spermSnpIndexLookUp[graph.viNodeseq.size() - 1];
    double calledLogLik = 0.0;
    double otherLogLik = 0.0;
    // Equal scores decode as stateAlt, as ties do in the forward step.
    if (last.pathScore[stateRef] > last.pathScore[stateAlt]) {
      last.state = stateRef;
      writeStateLine(viFile, r, g, stateRef);
      calledLogLik = e[stateRef];
      otherLogLik = e[stateAlt];
    } else {
      last.state = stateAlt;
      writeStateLine(viFile, r, g, stateAlt);
      calledLogLik = e[stateAlt];
      otherLogLik = e[stateRef];
    }
    int64_t segEnd = last.pos;
    pathTrackBackIthSperm(viGraphs, g, viFile, segFile, segEnd, calledLogLik, otherLogLik, thetaRef,
                          thetaAlt, rate);
  }
  return 0;
}

// The last three reference arguments come in holding the last node's position and emissions and
// are overwritten on the way. With a single node the loop is skipped and only the closing segment
// line is written.
int pathTrackBackIthSperm(ViGraphs& viGraphs, int64_t gamete, OutFile& viFile, OutFile& segFile,
                          int64_t& segEnd, double& calledLogLik, double& otherLogLik,
                          double thetaRef, double thetaAlt, double rate) {
  ViGraph& graph = viGraphs.graphs[static_cast<size_t>(gamete)];
  std::vector<ViNode>& nodes = graph.viNodeseq;
  const auto n = static_cast<int64_t>(nodes.size());
  if (n == 0) return 0;
  int64_t snpCount = 1;
  for (int64_t j = n - 2; j >= 0; --j) {
    ViNode& cur = nodes[static_cast<size_t>(j + 1)];
    ViNode& prev = nodes[static_cast<size_t>(j)];
    // cur.pathState names the best predecessor for each state of cur, so cur.state has to be
    // settled first; this is why the walk runs right to left. The first node's own pathState is
    // never read.
    prev.state = cur.pathState[cur.state];
    const StatePair e = viGraphs.emissions.get(viGraphs.countPairs, prev.counts, thetaRef, thetaAlt);
    const ViState s = prev.state;
    const ViState o = s == stateRef ? stateAlt : stateRef;
    const int64_t r = graph.spermSnpIndexLookUp[static_cast<size_t>(j)];
    const double t = getTrans(prev.pos, cur.pos, rate);
    writeStateLine(viFile, r, gamete, s);
    if (s == cur.state) {
      // No transition term is added within a run: a stay would add the same log(1 - t) to both
      // sums and cancel in their difference.
      calledLogLik = calledLogLik + e[s];
      otherLogLik = otherLogLik + e[o];
      snpCount += 1;
    } else {
      // At a switch the called path pays log(t) and the alternative log(1 - t). Both the segment
      // that closes here and the one that opens below include this term.
      calledLogLik = calledLogLik + std::log(t);
      otherLogLik = otherLogLik + std::log(1.0 - t);
      // The closed segment starts at cur, the last node seen in the old state. With states Ref,
      // Ref, Alt at 100, 200, 300 this writes 300 to 300 with 1 SNP, and the line after the loop
      // writes 100 to 200 with 2.
      writeSegmentLine(segFile, gamete, cur.pos, segEnd, calledLogLik - otherLogLik, snpCount,
                       cur.state);
      snpCount = 1;
      calledLogLik = std::log(t) + e[s];
      otherLogLik = std::log(1.0 - t) + e[o];
      segEnd = prev.pos;
    }
  }
  const ViNode& first = nodes.front();
  // The leftmost segment has no switch to close it, so it is written here.
  writeSegmentLine(segFile, gamete, first.pos, segEnd, calledLogLik - otherLogLik, snpCount,
                   first.state);
  return 0;
}

}  // namespace quillon::sxo
