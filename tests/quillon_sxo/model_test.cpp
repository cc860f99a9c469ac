// The model (emissions, transitions), lattice building and the trace-back, checked
// against values worked out here from dbinom and getTrans in the documented order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "findpath.hpp"
#include "format.hpp"
#include "graph.hpp"
#include "libraries.hpp"
#include "support.hpp"
#include "textio.hpp"
#include "utils.hpp"

using namespace quillon;
using namespace quillon::sxo;
using quillon::test::readFile;
using quillon::test::runCaptured;
using quillon::test::TempDir;

namespace {

// Each value is the chance of an alternative count in one state: rmath passes cAlt as the
// successes, so index 0 (stateRef) uses 0.1 and index 1 (stateAlt) 0.9. They mirror each other, so
// each extra count favours its own state by log 9, about 2.197.
constexpr double kThetaRef = 0.1;
constexpr double kThetaAlt = 0.9;
// At this rate a gap of 100 positions gives a switch probability of about 1e-9, so one switch
// costs about 20.7 in log score.
constexpr double kRate = 0.001;
constexpr StatePair kHalf = {0.5, 0.5};
const double kInf = std::numeric_limits<double>::infinity();

// dbinom's own values for an oriented count pair.
StatePair rmath(int64_t cRef, int64_t cAlt) {
  const auto x = static_cast<double>(cAlt);
  const auto n = static_cast<double>(cRef + cAlt);
  return {dbinom(x, n, kThetaRef, 1), dbinom(x, n, kThetaAlt, 1)};
}

struct Node {
  int64_t pos;
  int64_t cRef;
  int64_t cAlt;
};

// Appends the nodes to gamete g's lattice with snpRow 1, 2, ...
void build(ViGraphs& graphs, int64_t g, const std::vector<Node>& nodes, double rate = kRate,
           StatePair initProb = kHalf) {
  int64_t row = 0;
  for (const Node& n : nodes) {
    // addViNodeIthSperm takes cAlt before cRef, the reverse of Node and getEmission. The row
    // restarts at 1 in each call, so a gamete's whole lattice has to come from one call.
    addViNodeIthSperm(graphs, n.cAlt, n.cRef, g, getEmission(n.cRef, n.cAlt, kThetaRef, kThetaAlt),
                      ++row, initProb, n.pos, rate);
  }
}

struct TraceText {
  std::string vi;
  std::string seg;
};

// Runs the trace-back into two files and returns their text.
TraceText traceBack(ViGraphs& graphs, double rate = kRate) {
  TempDir dir;
  OutFile vi;
  OutFile seg;
  EXPECT_TRUE(vi.open(dir / "vi"));
  EXPECT_TRUE(seg.open(dir / "seg"));
  pathTrackBack(graphs, vi, seg, kThetaRef, kThetaAlt, rate);
  // Both files are closed before they are read so that buffered text is on disk; the returned
  // strings are filled before dir removes the folder.
  vi.close();
  seg.close();
  return {readFile(dir / "vi"), readFile(dir / "seg")};
}

// The id carries the gamete index from 0, while the state lines count gametes from 1: index 4
// gives ithSperm4 here and 5 there. state is 1 for stateRef and 2 for stateAlt.
std::string segLine(int64_t g, int64_t start, int64_t end, double score, int64_t count, int state) {
  return "ithSperm" + std::to_string(g) + " " + std::to_string(start) + " " + std::to_string(end) +
         " " + numText(score) + " " + std::to_string(count) + " " + std::to_string(state) + "\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Emission and transition model

TEST(Emission, WorkedExamplesAreDbinomsOwnValues) {
  const StatePair none = getEmission(0, 0, kThetaRef, kThetaAlt);
  EXPECT_EQ(none[stateRef], 0.0);
  EXPECT_EQ(none[stateAlt], 0.0);

  const StatePair oneRef = getEmission(1, 0, kThetaRef, kThetaAlt);
  EXPECT_EQ(oneRef[stateRef], dbinom(0, 1, 0.1, 1));
  EXPECT_EQ(oneRef[stateAlt], dbinom(0, 1, 0.9, 1));
  EXPECT_NEAR(oneRef[stateRef], std::log(0.9), 1e-15);
  EXPECT_NEAR(oneRef[stateAlt], std::log(0.1), 1e-15);
  // Rmath's own value, which differs from the C library's log(0.1) in the last digit.
  EXPECT_EQ(numText(oneRef[stateAlt]), "-2.302585092994046");

  const StatePair oneAlt = getEmission(0, 1, kThetaRef, kThetaAlt);
  EXPECT_EQ(oneAlt[stateRef], dbinom(1, 1, 0.1, 1));
  EXPECT_EQ(oneAlt[stateAlt], dbinom(1, 1, 0.9, 1));
  // Swapping the counts swaps the states, but only up to rounding, since 1 - 0.9 in doubles is not
  // exactly 0.1.
  EXPECT_NEAR(oneAlt[stateRef], oneRef[stateAlt], 1e-15);
  EXPECT_NEAR(oneAlt[stateAlt], oneRef[stateRef], 1e-15);
}

TEST(Emission, CachedValuesAreBitIdenticalToDbinom) {
  CountPairTable table;
  EmissionCache cache;
  const SeqCount pairs[] = {{0, 0}, {3, 1}, {63, 63}, {64, 0}, {1000, 7}, {2, 1}, {-1, 2}};
  for (int round = 0; round < 2; ++round) {
    for (const SeqCount& c : pairs) {
      const uint32_t id = table.intern(c);
      const StatePair got = cache.get(table, id, kThetaRef, kThetaAlt);
      const StatePair want = rmath(c.cref, c.calt);
      for (int k = 0; k < 2; ++k) {
        // Bits are compared because == takes 0.0 and -0.0 as equal and fails on two identical
        // NaNs.
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k]), std::bit_cast<uint64_t>(want[k]))
            << c.cref << "," << c.calt;
      }
    }
  }
  // Other model constants are worked out afresh.
  const uint32_t id = table.intern({3, 1});
  // The same pair was asked for above with 0.1 and 0.9, so an answer looked up by its number alone
  // would be stale here.
  EXPECT_EQ(cache.get(table, id, 0.2, 0.8)[stateRef], dbinom(1, 4, 0.2, 1));
}

TEST(CountPairs, EachDistinctPairGetsOneNumber) {
  CountPairTable table;
  const uint32_t a = table.intern({2, 1});
  const uint32_t b = table.intern({1, 2});
  const uint32_t c = table.intern({100, 1});
  const uint32_t d = table.intern({-5, INT64_MAX});
  EXPECT_EQ(table.intern({2, 1}), a);
  EXPECT_EQ(table.intern({100, 1}), c);
  EXPECT_EQ(table.intern({-5, INT64_MAX}), d);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.pair(d).calt, INT64_MAX);
}

TEST(Transition, EqualPositionsDistanceOneAndWrongOrder) {
  const double same = getTrans(500, 500, kRate);
  EXPECT_EQ(same, 0.0);
  // At distance 0 a switch has log probability minus infinity and staying costs nothing, which
  // keeps nodes at one position in one state.
  EXPECT_EQ(std::log(same), -kInf);
  EXPECT_EQ(std::log(1.0 - same), 0.0);

  const double one = getTrans(0, 1, kRate);
  EXPECT_EQ(one, 1.0 - std::exp((-1.0 * 1e-8) * kRate));
  // The exact value is just under 1e-11, but doubles just below 1 are 2^-53 apart, so the
  // subtraction from 1 lands slightly above it.
  EXPECT_GT(one, 1e-11);
  EXPECT_LT(one, 1.000001e-11);

  EXPECT_EQ(getTrans(1000, 2000, kRate), 1.0 - std::exp((-1000.0 * 1e-8) * kRate));
  // Positions far apart give no overflow, only a switch probability of 1.
  EXPECT_EQ(getTrans(INT64_MIN, INT64_MAX, kRate), 1.0);

  auto run = runCaptured([] { getTrans(2000, 1000, kRate); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Wrong order of snps\n");
  EXPECT_EQ(run.out, "");
}

// ---------------------------------------------------------------------------
// Lattice building

TEST(Lattice, FirstNodeTakesTheInitialProbabilities) {
  ViGraphs graphs(2);
  const StatePair e = getEmission(2, 1, kThetaRef, kThetaAlt);
  addViNodeIthSperm(graphs, 1, 2, 1, e, 7, kHalf, 1500, kRate);
  ASSERT_TRUE(graphs.graphs[0].viNodeseq.empty());
  ASSERT_EQ(graphs.graphs[1].viNodeseq.size(), 1u);
  const ViNode& n = graphs.graphs[1].viNodeseq[0];
  EXPECT_EQ(n.pathScore[stateRef], e[0] + std::log(0.5));
  EXPECT_EQ(n.pathScore[stateAlt], e[1] + std::log(0.5));
  // stateN means no predecessor, which is what a first node has in both states.
  EXPECT_EQ(n.pathState[stateRef], stateN);
  EXPECT_EQ(n.pathState[stateAlt], stateN);
  EXPECT_EQ(n.state, stateN);
  EXPECT_EQ(n.pos, 1500);
  EXPECT_EQ(graphs.nodeCounts(n).cref, 2);
  EXPECT_EQ(graphs.nodeCounts(n).calt, 1);
  EXPECT_EQ(graphs.graphs[1].spermSnpIndexLookUp, std::vector<uint32_t>{7});
}

TEST(Lattice, ForwardStepChoosesThenAddsTheEmission) {
  ViGraphs graphs(1);
  const StatePair e0 = getEmission(3, 0, kThetaRef, kThetaAlt);
  const StatePair e1 = getEmission(0, 2, kThetaRef, kThetaAlt);
  addViNodeIthSperm(graphs, 0, 3, 0, e0, 1, kHalf, 1000, kRate);
  addViNodeIthSperm(graphs, 2, 0, 0, e1, 2, kHalf, 5000, kRate);
  const ViNode& p = graphs.graphs[0].viNodeseq[0];
  const ViNode& n = graphs.graphs[0].viNodeseq[1];
  const double t = getTrans(1000, 5000, kRate);
  // a and b are the two ways into stateRef, by staying and by switching from stateAlt; c and d are
  // the ways into stateAlt. The gap of 4000 makes t about 4e-8, a switch cost of about 17.0.
  const double a = p.pathScore[stateRef] + std::log(1.0 - t);
  const double b = p.pathScore[stateAlt] + std::log(t);
  const double c = p.pathScore[stateRef] + std::log(t);
  const double d = p.pathScore[stateAlt] + std::log(1.0 - t);
  ASSERT_GT(a, b);  // stateRef stays
  ASSERT_LT(c, d);  // stateAlt stays as well
  EXPECT_EQ(n.pathState[stateRef], stateRef);
  EXPECT_EQ(n.pathState[stateAlt], stateAlt);
  // The emission is added after the choice, as it is the same for both ways in. The order of
  // additions matters because the scores are compared exactly.
  EXPECT_EQ(n.pathScore[stateRef], a + e1[0]);
  EXPECT_EQ(n.pathScore[stateAlt], d + e1[1]);
  EXPECT_EQ(n.state, stateRef);

  // After a node that is strongly stateAlt, stateRef is best reached by a switch.
  ViGraphs other(1);
  // Twelve alternative counts put stateAlt ahead by 12 * log 9, about 26.4, which is more than the
  // switch cost of 17.0.
  const StatePair f0 = getEmission(0, 12, kThetaRef, kThetaAlt);
  addViNodeIthSperm(other, 12, 0, 0, f0, 1, kHalf, 1000, kRate);
  addViNodeIthSperm(other, 2, 0, 0, e1, 2, kHalf, 5000, kRate);
  const ViNode& q = other.graphs[0].viNodeseq[0];
  const ViNode& m = other.graphs[0].viNodeseq[1];
  const double a2 = q.pathScore[stateRef] + std::log(1.0 - t);
  const double b2 = q.pathScore[stateAlt] + std::log(t);
  ASSERT_LT(a2, b2);
  EXPECT_EQ(m.pathState[stateRef], stateAlt);
  EXPECT_EQ(m.pathScore[stateRef], b2 + e1[0]);
  EXPECT_EQ(graphs.graphs[0].spermSnpIndexLookUp, (std::vector<uint32_t>{1, 2}));
}

TEST(Lattice, EqualPositionsNeverSwitch) {
  ViGraphs graphs(1);
  // The two nodes favour opposite states, but with log(t) at minus infinity each state can be
  // reached by staying alone.
  build(graphs, 0, {{800, 1, 0}, {800, 0, 1}});
  const ViNode& n = graphs.graphs[0].viNodeseq[1];
  EXPECT_EQ(n.pathState[stateRef], stateRef);
  EXPECT_EQ(n.pathState[stateAlt], stateAlt);
}

TEST(Lattice, TiesAndNotANumberGoToThePredecessorAlt) {
  const double t = getTrans(100, 300, kRate);
  const double lT = std::log(t);
  const double lN = std::log(1.0 - t);
  const StatePair one = {1.0, 1.0};  // log(1) = 0: the first node's scores are its emissions
  const StatePair zero = {0.0, 0.0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // All cases fit one rule: stateRef is the predecessor when its sum is strictly greater,
  // otherwise stateAlt, so ties and comparisons with NaN, which are false, go to stateAlt. The
  // ties are exact because adding two doubles gives the same sum in either order.
  struct Case {
    const char* name;
    StatePair first;
    ViState wantRef;
    ViState wantAlt;
  } cases[] = {
      {"a equals b", {lT, lN}, stateAlt, stateAlt},  // a = lT + lN, b = lN + lT; c = 2lT < d = 2lN
      {"c equals d", {lN, lT}, stateRef, stateAlt},  // a = 2lN > b = 2lT; c = lN + lT, d = lT + lN
      {"minus infinity", {-kInf, -kInf}, stateAlt, stateAlt},
      {"not a number", {nan, 0.0}, stateAlt, stateAlt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViGraphs graphs(1);
    addViNodeIthSperm(graphs, 0, 0, 0, c.first, 1, one, 100, kRate);
    addViNodeIthSperm(graphs, 0, 0, 0, zero, 2, one, 300, kRate);
    const ViNode& p = graphs.graphs[0].viNodeseq[0];
    // A tie depends on the last bit, so the stored scores must be exactly those of the case;
    // comparing bits also works for the NaN.
    ASSERT_EQ(std::bit_cast<uint64_t>(p.pathScore[stateRef]), std::bit_cast<uint64_t>(c.first[0]));
    const ViNode& n = graphs.graphs[0].viNodeseq[1];
    EXPECT_EQ(n.pathState[stateRef], c.wantRef);
    EXPECT_EQ(n.pathState[stateAlt], c.wantAlt);
  }
}

TEST(Lattice, CountEntriesAndNodeCount) {
  TempDir dir;
  OutFile alt;
  OutFile total;
  ASSERT_TRUE(alt.open(dir / "alt"));
  ASSERT_TRUE(total.open(dir / "total"));
  ViGraphs graphs(3);
  int64_t nnz = 5;
  // Each entry is a gamete index with its {reference, alternative} counts. Gamete 0 with {2, 1} at
  // row 3 becomes 3 1 1 in the first file and 3 1 3 in the second: row, gamete counted from 1,
  // then the alternative count or the total.
  const CellCounts first = {{0, {2, 1}}, {2, {0, 4}}};
  addViNodeSXO(first, graphs, 3, 700, kThetaRef, kThetaAlt, kRate, nnz, kHalf, alt, total);
  const CellCounts second = {{2, {1, 1}}};
  addViNodeSXO(second, graphs, 4, 900, kThetaRef, kThetaAlt, kRate, nnz, kHalf, alt, total);
  alt.close();
  total.close();
  EXPECT_EQ(readFile(dir / "alt"), "3 1 1\n3 3 4\n4 3 1\n");
  EXPECT_EQ(readFile(dir / "total"), "3 1 3\n3 3 4\n4 3 2\n");
  EXPECT_EQ(nnz, 8);
  EXPECT_EQ(graphs.graphs[0].viNodeseq.size(), 1u);
  EXPECT_TRUE(graphs.graphs[1].viNodeseq.empty());
  EXPECT_EQ(graphs.graphs[2].spermSnpIndexLookUp, (std::vector<uint32_t>{3, 4}));
  // The emission came through the cache: the node's first scores are dbinom's values.
  EXPECT_EQ(graphs.graphs[2].viNodeseq[0].pathScore[stateAlt], rmath(0, 4)[1] + std::log(0.5));
}

TEST(Lattice, WrongOrderWithinOneGamete) {
  auto run = runCaptured([] {
    ViGraphs graphs(1);
    build(graphs, 0, {{2000, 1, 0}, {1000, 1, 0}});
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Wrong order of snps\n");
}

// ---------------------------------------------------------------------------
// Trace-back

TEST(TraceBack, ThreeNodeExample) {
  // Positions 100, 200, 300 of gamete index 4, decoded stateRef, stateRef, stateAlt.
  ViGraphs graphs(6);
  // The 12 alternative counts gain about 26.4 for stateAlt, more than the 20.7 a switch over 100
  // positions costs, so the path switches before the last node.
  build(graphs, 4, {{100, 6, 0}, {200, 6, 0}, {300, 0, 12}});
  const TraceText out = traceBack(graphs);
  // A state line holds the SNP row, the gamete counted from 1 and the state as 1 or 2.
  EXPECT_EQ(out.vi, "3 5 2\n2 5 1\n1 5 1\n");
  const StatePair e0 = rmath(6, 0);
  const StatePair e1 = rmath(6, 0);
  const StatePair e2 = rmath(0, 12);
  const double t = getTrans(200, 300, kRate);
  const double lt = std::log(t);
  const double ln = std::log(1.0 - t);
  // A segment's score is the log score of its called states minus that of the whole segment
  // flipped. Flipping the last segment turns the switch at its left edge into a stay, so this is
  // 26.4 - 20.7, about 5.6.
  const double first = (e2[1] + lt) - (e2[0] + ln);
  // The left segment meets the same switch at its right edge. The stay inside it is left out,
  // being equal on both sides. The sum starts at the switch and adds emissions from right to left,
  // since another order could change the printed digits.
  const double second = ((lt + e1[0]) + e0[0]) - ((ln + e1[1]) + e0[1]);
  EXPECT_EQ(out.seg, segLine(4, 300, 300, first, 1, 2) + segLine(4, 100, 200, second, 2, 1));
  const auto& nodes = graphs.graphs[4].viNodeseq;
  EXPECT_EQ(nodes[0].state, stateRef);
  EXPECT_EQ(nodes[1].state, stateRef);
  EXPECT_EQ(nodes[2].state, stateAlt);
}

TEST(TraceBack, OneNodeLattices) {
  ViGraphs graphs(3);
  // Gamete 1 stays empty and must get no line. With one node there is no transition, so the score
  // is the called state's emission minus the other's, log 9 for counts 2 and 1.
  build(graphs, 0, {{4200, 2, 1}});
  build(graphs, 2, {{77, 0, 3}});
  const TraceText out = traceBack(graphs);
  EXPECT_EQ(out.vi, "1 1 1\n1 3 2\n");
  const StatePair a = rmath(2, 1);
  const StatePair b = rmath(0, 3);
  EXPECT_EQ(out.seg, segLine(0, 4200, 4200, a[0] - a[1], 1, 1) + segLine(2, 77, 77, b[1] - b[0], 1, 2));
}

TEST(TraceBack, EqualFinalScoresDecodeAlt) {
  ViGraphs graphs(1);
  // Both final scores are -1.5 + log(0.5), and the tie goes to stateAlt as in the forward step.
  // Row 9 shows that state lines carry the given SNP row, not the node's place.
  addViNodeIthSperm(graphs, 0, 0, 0, {-1.5, -1.5}, 9, kHalf, 10, kRate);
  const TraceText out = traceBack(graphs);
  EXPECT_EQ(out.vi, "9 1 2\n");
  EXPECT_EQ(out.seg, "ithSperm0 10 10 0.0 1 2\n");
}

TEST(TraceBack, SwitchBetweenNodesZeroAndOne) {
  ViGraphs graphs(1);
  build(graphs, 0, {{100, 0, 12}, {200, 6, 0}, {300, 6, 0}});
  const TraceText out = traceBack(graphs);
  EXPECT_EQ(out.vi, "3 1 1\n2 1 1\n1 1 2\n");
  const StatePair e0 = rmath(0, 12);
  const StatePair e1 = rmath(6, 0);
  const StatePair e2 = rmath(6, 0);
  const double t1 = getTrans(100, 200, kRate);
  // This segment ends the lattice, so its emissions come first and the switch at its left edge
  // last; the next segment starts from that same switch.
  const double right = ((e2[0] + e1[0]) + std::log(t1)) - ((e2[1] + e1[1]) + std::log(1.0 - t1));
  const double left = (std::log(t1) + e0[1]) - (std::log(1.0 - t1) + e0[0]);
  EXPECT_EQ(out.seg, segLine(0, 200, 300, right, 2, 1) + segLine(0, 100, 100, left, 1, 2));
}

TEST(TraceBack, NoSwitchSumsFromTheLastNode) {
  ViGraphs graphs(2);
  build(graphs, 1, {{10, 1, 0}, {20, 0, 1}, {30, 2, 0}, {40, 1, 1}});
  const TraceText out = traceBack(graphs);
  EXPECT_EQ(out.vi, "4 2 1\n3 2 1\n2 2 1\n1 2 1\n");
  const StatePair e[] = {rmath(1, 0), rmath(0, 1), rmath(2, 0), rmath(1, 1)};
  // A lone segment has no switch at an edge, so emissions alone are summed, from the last node
  // down.
  const double called = ((e[3][0] + e[2][0]) + e[1][0]) + e[0][0];
  const double other = ((e[3][1] + e[2][1]) + e[1][1]) + e[0][1];
  EXPECT_EQ(out.seg, segLine(1, 10, 40, called - other, 4, 1));
}

// The decoded path of small random lattices has the best score of all 2^n state
// paths, and its segment lines cover the nodes in runs from right to left.
TEST(TraceBack, DecodedPathIsTheBestOfAllPaths) {
  std::mt19937_64 rng(20240611);
  const double rate = 1e5;  // switches likely over a few hundred base pairs
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int n = 1 + static_cast<int>(rng() % 9);
    std::vector<Node> nodes;
    int64_t pos = 1 + static_cast<int64_t>(rng() % 100);
    for (int j = 0; j < n; ++j) {
      // At least one step in four on average repeats the position, so forbidden switches are tried
      // too. Positions must not go down, or getTrans would end the process.
      if (j > 0) pos += static_cast<int64_t>(rng() % 4 == 0 ? 0 : rng() % 400);
      nodes.push_back({pos, static_cast<int64_t>(rng() % 5), static_cast<int64_t>(rng() % 5)});
    }
    const double p = 0.05 + 0.9 * static_cast<double>(rng() % 1000) / 1000.0;
    const StatePair init = {p, 1.0 - p};
    ViGraphs graphs(1);
    build(graphs, 0, nodes, rate, init);
    const TraceText out = traceBack(graphs, rate);

    // Scores a whole path straight from the model, without the lattice, so a mistake in the
    // forward step cannot carry over into the expected value. A switch at distance 0 makes the
    // total minus infinity.
    auto score = [&](const std::vector<int>& s) {
      double total = std::log(init[s[0]]) + rmath(nodes[0].cRef, nodes[0].cAlt)[s[0]];
      for (int j = 1; j < n; ++j) {
        const double t = getTrans(nodes[j - 1].pos, nodes[j].pos, rate);
        total += (s[j] == s[j - 1] ? std::log(1.0 - t) : std::log(t));
        total += rmath(nodes[j].cRef, nodes[j].cAlt)[s[j]];
      }
      return total;
    };
    double best = -kInf;
    std::vector<int> s(n);
    for (int mask = 0; mask < (1 << n); ++mask) {
      // Bit j of mask is the state of node j: mask 5 puts nodes 0 and 2 in stateAlt.
      for (int j = 0; j < n; ++j) s[j] = (mask >> j) & 1;
      best = std::max(best, score(s));
    }
    std::vector<int> decoded(n);
    for (int j = 0; j < n; ++j) {
      const ViState st = graphs.graphs[0].viNodeseq[j].state;
      // score uses the states as indexes, so an undecoded node must stop the test here.
      ASSERT_TRUE(st == stateRef || st == stateAlt);
      decoded[j] = st;
    }
    // Scores are compared rather than paths, as several paths can share the best one; the
    // tolerance covers sums taken in another order.
    EXPECT_NEAR(score(decoded), best, 1e-9);
    const ViNode& last = graphs.graphs[0].viNodeseq.back();
    EXPECT_NEAR(std::max(last.pathScore[0], last.pathScore[1]), best, 1e-9);

    // State lines from the last node to the first.
    std::string wantVi;
    for (int j = n - 1; j >= 0; --j) {
      wantVi += std::to_string(j + 1) + " 1 " + std::to_string(decoded[j] + 1) + "\n";
    }
    EXPECT_EQ(out.vi, wantVi);
    // Segment lines: runs of equal states, rightmost first.
    std::istringstream seg(out.seg);
    std::string id;
    int64_t start = 0;
    int64_t end = 0;
    std::string scoreText;
    int64_t count = 0;
    int state = 0;
    int right = n - 1;
    while (seg >> id >> start >> end >> scoreText >> count >> state) {
      ASSERT_GE(right, 0);
      // The count gives the left end: with 5 nodes and a first count of 2, right is 4, left is 3,
      // and the next line must end at node 2.
      const int left = right - static_cast<int>(count) + 1;
      ASSERT_GE(left, 0);
      EXPECT_EQ(id, "ithSperm0");
      EXPECT_EQ(start, nodes[left].pos);
      EXPECT_EQ(end, nodes[right].pos);
      for (int j = left; j <= right; ++j) EXPECT_EQ(decoded[j] + 1, state);
      if (left > 0) {
        EXPECT_NE(decoded[left - 1] + 1, state);
      }
      right = left - 1;
    }
    // right reaches -1 when the runs have covered all nodes without a gap or overlap.
    EXPECT_EQ(right, -1);
  }
}

TEST(TraceBack, GametesWithoutNodesWriteNothing) {
  ViGraphs graphs(4);
  // An empty lattice has no last node to start from, so each of the four must be passed over.
  const TraceText out = traceBack(graphs);
  EXPECT_EQ(out.vi, "");
  EXPECT_EQ(out.seg, "");
}
