/*
 * Grows one Viterbi lattice per gamete, a node at a time, and writes the matching count entries.
 * For each covering gamete, addViNodeSXO writes two matrix lines, interns the count pair, fetches
 * its emission and passes both to appendNode; addViNodeIthSperm reaches the same step with an
 * emission supplied by its caller. Each new node is scored from the last one in its lattice, so
 * calls must follow SNP order.
 */
#include "graph.hpp"

#include <cmath>
#include <string>

#include "fatal.hpp"

namespace quillon::sxo {

namespace {

// The lattice of the gamete, or the end of the run when there is none.
ViGraph& latticeOf(ViGraphs& viGraphs, int64_t gamete) {
  if (gamete < 0 || gamete >= static_cast<int64_t>(viGraphs.graphs.size())) {
    fatal("gamete index " + std::to_string(gamete) + " has no lattice (there are " +
          std::to_string(viGraphs.graphs.size()) + " gametes)");
  }
  return viGraphs.graphs[static_cast<size_t>(gamete)];
}

// The forward step for a node whose count pair is already in the table.
void appendNode(ViGraphs& viGraphs, uint32_t counts, int64_t gamete, const StatePair& e,
                int64_t snpRow, const StatePair& initProb, int64_t position, double rate) {
  ViGraph& graph = latticeOf(viGraphs, gamete);
  // The row is stored as uint32_t below, so a larger value would be cut off silently.
  if (snpRow < 0 || snpRow > int64_t{UINT32_MAX}) {
    fatal("SNP row " + std::to_string(snpRow) + " is more than the lattices can number");
  }
  ViNode node;
  node.pos = position;
  node.counts = counts;
  if (graph.viNodeseq.empty()) {
    node.pathScore[stateRef] = e[stateRef] + std::log(initProb[stateRef]);
    node.pathScore[stateAlt] = e[stateAlt] + std::log(initProb[stateAlt]);
    // stateN marks that the first node has no predecessor.
    node.pathState = {stateN, stateN};
    node.state = stateN;
  } else {
    const ViNode& prev = graph.viNodeseq.back();
    const double t = getTrans(prev.pos, position, rate);
    const double lT = std::log(t);
    const double lN = std::log(1.0 - t);
    // Scores are logs, so products become sums. With t = 0.1 and previous scores -1 (stateRef) and
    // -5 (stateAlt), a = -1.105 beats b = -7.303, and c = -3.303 beats d = -5.105, so both states
    // come from stateRef.
    const double a = prev.pathScore[stateRef] + lN;  // stay in stateRef
    const double b = prev.pathScore[stateAlt] + lT;  // switch from stateAlt
    if (a > b) {
      node.pathScore[stateRef] = a;
      node.pathState[stateRef] = stateRef;
    } else {
      node.pathScore[stateRef] = b;
      node.pathState[stateRef] = stateAlt;
    }
    const double c = prev.pathScore[stateRef] + lT;  // switch from stateRef
    const double d = prev.pathScore[stateAlt] + lN;  // stay in stateAlt
    if (c > d) {
      node.pathScore[stateAlt] = c;
      node.pathState[stateAlt] = stateRef;
    } else {
      node.pathScore[stateAlt] = d;
      node.pathState[stateAlt] = stateAlt;
    }
    // The emission is the same for either predecessor, so adding it after the choice cannot change
    // the choice.
    node.pathScore[stateAlt] = node.pathScore[stateAlt] + e[stateAlt];
    node.pathScore[stateRef] = node.pathScore[stateRef] + e[stateRef];
    // Provisional: the trace-back sets the decoded state later.
    node.state = stateRef;
  }
  // prev refers into this vector and may dangle once it grows, so the push comes last. Both
  // vectors grow together, keeping equal indices on the same node.
  graph.viNodeseq.push_back(node);
  graph.spermSnpIndexLookUp.push_back(static_cast<uint32_t>(snpRow));
}

void writeEntry(OutFile& out, int64_t row, int64_t column, int64_t value) {
  out.writeInt(row);
  out.put(' ');
  out.writeInt(column);
  out.put(' ');
  out.writeInt(value);
  out.put('\n');
}

}  // namespace

int addViNodeSXO(const CellCounts& cellCounts, ViGraphs& viGraphs, int64_t snpRow, int64_t position,
                 double thetaRef, double thetaAlt, double rate, int64_t& nnz,
                 const StatePair& initProb, OutFile& altCountFile, OutFile& totalCountFile) {
  for (const CellCount& cell : cellCounts) {
    const int64_t g = cell.gamete;
    const SeqCount& c = cell.counts;
    int64_t total = 0;
    if (__builtin_add_overflow(c.cref, c.calt, &total)) {
      fatal("the read counts " + std::to_string(c.cref) + " and " + std::to_string(c.calt) +
            " of gamete index " + std::to_string(g) + " add up beyond a signed 64-bit integer");
    }
    nnz = nnz + 1;
    // The line is written even when calt is 0, so both matrices hold the same nnz entries. Columns
    // count from 1, hence g + 1.
    writeEntry(altCountFile, snpRow, g + 1, c.calt);
    writeEntry(totalCountFile, snpRow, g + 1, total);
    const uint32_t id = viGraphs.countPairs.intern(c);
    const StatePair& e = viGraphs.emissions.get(viGraphs.countPairs, id, thetaRef, thetaAlt);
    appendNode(viGraphs, id, g, e, snpRow, initProb, position, rate);
  }
  return 0;
}

int addViNodeIthSperm(ViGraphs& viGraphs, int64_t cAlt, int64_t cRef, int64_t gamete,
                      const StatePair& emission, int64_t snpRow, const StatePair& initProb,
                      int64_t position, double rate) {
  // SeqCount takes the REF side first, the reverse of this parameter list.
  const uint32_t id = viGraphs.countPairs.intern(SeqCount{cRef, cAlt});
  appendNode(viGraphs, id, gamete, emission, snpRow, initProb, position, rate);
  return 0;
}

}  // namespace quillon::sxo
