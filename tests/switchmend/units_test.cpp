// Unit tests of the phase-correction steps on small hand-built tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "format.hpp"
#include "settings.hpp"
#include "support.hpp"
#include "switchmend.hpp"

namespace {

using namespace quillon;
using namespace quillon::test;
namespace sm = quillon::switchmend;

GtMtx table(int64_t nSnps, int64_t ncells) {
  return GtMtx(static_cast<size_t>(nSnps), GenoRow(static_cast<size_t>(ncells), gUnknown));
}

// Indices from..to inclusive, for each range in order.
std::vector<int64_t> ranges(std::initializer_list<std::pair<int64_t, int64_t>> parts) {
  std::vector<int64_t> out;
  for (auto [from, to] : parts) {
    for (int64_t s = from; s <= to; ++s) out.push_back(s);
  }
  return out;
}

bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// ---------------------------------------------------------------------------
// Window test

// Two cells (threshold 1): cell 0 agrees with the phase at `agree` SNPs and
// disagrees at `disagree` SNPs; cell 1 has no call.
struct RatioRow {
  int agree;
  int disagree;
  bool counts;
};

TEST(HasCrossover, RatioBoundsAreStrict) {
  const RatioRow rows[] = {
      {100, 1, true},    // 100/101 just below 0.9901
      {101, 1, false},   // 101/102 just above it
      {1, 100, true},    // 1/101 just above 0.0099
      {1, 101, false},   // 1/102 just below it
      {99, 1, true},     // 0.99
      {1, 99, true},     // 0.01
      {5, 0, false},     // 1.0
      {0, 5, false},     // 0.0
  };
  for (const RatioRow& r : rows) {
    SCOPED_TRACE(std::to_string(r.agree) + " agree, " + std::to_string(r.disagree) + " disagree");
    const int n = r.agree + r.disagree;
    GtMtx rows2 = table(n, 2);
    GenoRow phases(static_cast<size_t>(n), gREF);
    for (int j = 0; j < n; ++j) rows2[j][0] = j < r.agree ? gREF : gALT;
    EXPECT_EQ(sm::hasCrossover(phases, rows2), r.counts);
  }
}

// `counting` cells with a ratio of 1/2, the other cells agreeing everywhere.
bool flaggedWith(int ncells, int counting) {
  GtMtx rows = table(2, ncells);
  GenoRow phases{gREF, gALT};
  for (int c = 0; c < ncells; ++c) {
    rows[0][c] = gREF;
    rows[1][c] = c < counting ? gREF : gALT;
  }
  return sm::hasCrossover(phases, rows);
}

TEST(HasCrossover, ThresholdIsHalfTheCellsRoundedDown) {
  EXPECT_TRUE(flaggedWith(1, 0));   // threshold 0: always flagged
  EXPECT_FALSE(flaggedWith(2, 0));
  EXPECT_TRUE(flaggedWith(2, 1));
  EXPECT_TRUE(flaggedWith(3, 1));
  EXPECT_FALSE(flaggedWith(4, 1));
  EXPECT_TRUE(flaggedWith(4, 2));
  EXPECT_TRUE(flaggedWith(5, 2));
}

TEST(HasCrossover, UncomparedCellsNeverCount) {
  // Two cells without a compared SNP: both ratios NaN.
  GtMtx rows = table(3, 2);
  GenoRow phases{gUnknown, gREF, gALT};
  rows[0][0] = gREF;  // a call where the phase is unknown is not compared
  rows[0][1] = gALT;
  EXPECT_FALSE(sm::hasCrossover(phases, rows));
  // Agreement 1/2 only when the unknown-phase SNP is left out of the count.
  rows[1][0] = gREF;
  rows[2][0] = gREF;
  EXPECT_TRUE(sm::hasCrossover(phases, rows));
}

// ---------------------------------------------------------------------------
// Screening of a chromosome

struct GeometryRow {
  const char* what;
  int64_t nSnps;
  std::vector<std::pair<int64_t, int64_t>> agree;     // cell 0 agrees over these ranges
  std::vector<std::pair<int64_t, int64_t>> disagree;  // and disagrees over these
  std::vector<int64_t> expected;
};

TEST(FindHighRiskSnps, WindowGeometry) {
  // With two cells a window is flagged when cell 0 has both agreeing and disagreeing
  // SNPs in it (ratio strictly inside the bounds); a window with only one kind is not.
  const GeometryRow rows[] = {
      {"1800: one window 0..1799", 1800, {{0, 0}}, {{1799, 1799}}, ranges({{0, 1799}})},
      {"1801: window 0 ends at 1800", 1801, {{0, 0}}, {{1800, 1800}}, ranges({{0, 1800}})},
      {"1801: the single-SNP last window is never flagged", 1801, {{1800, 1800}}, {}, {}},
      {"3600: window 0 ends at 2000", 3600, {{0, 0}}, {{2000, 2000}}, ranges({{0, 2000}})},
      {"3600: 2001 lies outside window 0", 3600, {{0, 0}}, {{2001, 2001}}, {}},
      {"3600: last window 1800..3599 and its tail", 3600, {{1800, 1800}}, {{3599, 3599}},
       ranges({{1800, 3599}, {1600, 1799}})},
      {"3700: the last two windows flagged", 3700, {{3600, 3600}}, {{3699, 3699}},
       ranges({{1800, 3699}, {1700, 1799}})},
      {"3700: only the last window 3600..3699", 3700, {{2000, 2199}, {3600, 3600}},
       {{3699, 3699}}, ranges({{3600, 3699}, {1700, 3599}})},
      {"5000: consecutive windows give 0..3800 once", 5000, {{1800, 1800}}, {{2000, 2000}},
       ranges({{0, 3800}})},
      {"5000: only the last window, then the tail", 5000, {{3801, 3801}}, {{4999, 4999}},
       ranges({{3600, 4999}, {3000, 3599}})},
      {"5000: windows 1 and 2; the tail adds nothing", 5000, {{3600, 3600}}, {{3800, 3800}},
       ranges({{1800, 4999}})},
      {"5000: nothing flagged", 5000, {{0, 4999}}, {}, {}},
      // Fewer than 2000 SNPs and the last window flagged: the tail starts at SNP 0.
      {"1900: tail from SNP 0", 1900, {{0, 100}, {1850, 1850}}, {{1851, 1851}},
       ranges({{1800, 1899}, {0, 1799}})},
  };
  for (const GeometryRow& r : rows) {
    SCOPED_TRACE(r.what);
    GtMtx gt = table(r.nSnps, 2);
    GenoRow phases(static_cast<size_t>(r.nSnps), gREF);
    for (auto [from, to] : r.agree) {
      for (int64_t s = from; s <= to; ++s) gt[s][0] = gREF;
    }
    for (auto [from, to] : r.disagree) {
      for (int64_t s = from; s <= to; ++s) gt[s][0] = gALT;
    }
    EXPECT_EQ(sm::findHighRiskSnps(phases, gt), r.expected);
  }
}

TEST(FindHighRiskSnps, OneCellFlagsEveryWindow) {
  for (int64_t n : {1, 1801, 2000, 4000}) {
    SCOPED_TRACE(n);
    GtMtx gt = table(n, 1);
    GenoRow phases(static_cast<size_t>(n), gREF);
    EXPECT_EQ(sm::findHighRiskSnps(phases, gt), ranges({{0, n - 1}}));
  }
}

// ---------------------------------------------------------------------------
// Switch score pieces

TEST(SwitchScore, BinarySwitchAndColumns) {
  EXPECT_EQ(sm::binarySwitch(gREF), gALT);
  EXPECT_EQ(sm::binarySwitch(gALT), gREF);
  EXPECT_EQ(sm::binarySwitch(gUnknown), gUnknown);
  const GenoRow hap{gREF, gUnknown, gALT};
  EXPECT_EQ(sm::switchHap(hap), (GenoRow{gALT, gUnknown, gREF}));
  GtMtx gt{{gREF, gALT}, {gUnknown, gREF}, {gALT, gALT}};
  EXPECT_EQ(sm::getIthCellHap(gt, 0), (GenoRow{gREF, gUnknown, gALT}));
  EXPECT_EQ(sm::getIthCellHap(gt, 1), (GenoRow{gALT, gREF, gALT}));
}

TEST(SwitchScore, IntPowMultipliesInTheGivenOrder) {
  const double x = 0.9;
  EXPECT_TRUE(sameBits(quillon::intPow(x, 0), 1.0));
  EXPECT_TRUE(sameBits(quillon::intPow(x, 1), x));
  EXPECT_TRUE(sameBits(quillon::intPow(x, 2), x * x));
  EXPECT_TRUE(sameBits(quillon::intPow(x, 3), x * x * x));
  const double x2 = x * x;
  const double x4 = x2 * x2;
  const double x8 = x4 * x4;
  EXPECT_TRUE(sameBits(quillon::intPow(x, 5), x * x4));
  EXPECT_TRUE(sameBits(quillon::intPow(x, 6), x2 * x4));
  EXPECT_TRUE(sameBits(quillon::intPow(x, 13), (x * x4) * x8));
}

TEST(SwitchScore, CalculateProbslog10) {
  // An empty haplotype: log10(0.5 * 2).
  EXPECT_TRUE(sameBits(sm::calculateProbslog10({}, {}, 0.1), 0.0));
  // 3 matches and 1 mismatch: log10(0.5 * (0.9 * 0.1^3 + 0.1 * 0.9^3)).
  const GenoRow hap{gREF, gREF, gALT, gREF};
  const GenoRow cell{gREF, gREF, gALT, gALT};
  EXPECT_TRUE(sameBits(sm::calculateProbslog10(hap, cell, 0.1), -0x1.6ed75c2d608a9p+0));
  // Positions where either is unknown are not counted: 1 match of 1.
  const GenoRow hap2{gREF, gUnknown, gALT};
  const GenoRow cell2{gREF, gALT, gUnknown};
  EXPECT_TRUE(sameBits(sm::calculateProbslog10(hap2, cell2, 0.1), std::log10(0.5)));
  // 150 matches and 150 mismatches give the same value.
  const GenoRow refs(150, gREF);
  const GenoRow alts(150, gALT);
  EXPECT_TRUE(sameBits(sm::calculateProbslog10(refs, refs, 0.1), -0x1.ca89af2b10b54p+2));
  EXPECT_TRUE(sameBits(sm::calculateProbslog10(refs, alts, 0.1), -0x1.ca89af2b10b54p+2));
}

// The score of one SNP from each cell's context counts, in cell order:
// (left size, left matches, right size, right matches).
struct Ctx {
  int64_t nLeft, mLeft, nRight, mRight;
};
double scoreFrom(std::initializer_list<Ctx> cells) {
  double un = 0.0;
  double sw = 0.0;
  for (const Ctx& c : cells) {
    const int64_t n = c.nLeft + c.nRight;
    const int64_t m = c.mLeft + c.mRight;
    const int64_t mSw = c.mLeft + (c.nRight - c.mRight);
    un += sm::probsLog10FromCounts(n - m, m, 0.1);
    sw += sm::probsLog10FromCounts(n - mSw, mSw, 0.1);
  }
  return ((sw + std::log10(0.5)) - std::log10(1 - 0.5)) - un;
}

// One cell over six SNPs, every phase REF: calls REF, ALT, REF, none, ALT, REF, so the
// informative SNPs are 0..2, 4 and 5, with matches at 0, 2 and 5.
GtMtx contextTable() {
  GtMtx gt = table(6, 1);
  const Genotype calls[] = {gREF, gALT, gREF, gUnknown, gALT, gREF};
  for (int s = 0; s < 6; ++s) gt[s][0] = calls[s];
  return gt;
}

TEST(SwitchScore, Contexts) {
  const GtMtx gt = contextTable();
  const GenoRow phases(6, gREF);
  struct Row {
    const char* what;
    int64_t s;
    int64_t maxContext;
    double expected;
  };
  const Row rows[] = {
      {"SNP 0: no left context", 0, 150, scoreFrom({{0, 0, 5, 3}})},
      {"SNP 1: SNP 0 never joins a left context", 1, 150, scoreFrom({{0, 0, 4, 2}})},
      {"SNP 2: left {1}", 2, 150, scoreFrom({{1, 0, 3, 2}})},
      {"SNP 3 without a call: right starts above it", 3, 150, scoreFrom({{2, 1, 2, 1}})},
      {"last SNP: right holds it alone", 5, 150, scoreFrom({{3, 1, 1, 1}})},
      {"maxContextSnps 1, call at s", 2, 1, scoreFrom({{1, 0, 1, 1}})},
      {"maxContextSnps 1, no call at s", 3, 1, scoreFrom({{1, 1, 1, 0}})},
      {"maxContextSnps 0, call at s", 2, 0, scoreFrom({{0, 0, 1, 1}})},
      {"maxContextSnps 0, no call at s", 3, 0, 0.0},
      {"maxContextSnps below 0, call at s", 4, -3, scoreFrom({{0, 0, 1, 0}})},
      {"maxContextSnps 2", 4, 2, scoreFrom({{2, 1, 2, 1}})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<int64_t> risky{r.s};
    const sm::SwitchScores got = sm::calSwitchScore(risky, gt, phases, r.maxContext);
    EXPECT_TRUE(sameBits(got.scores[r.s], r.expected)) << got.scores[r.s] << " vs " << r.expected;
    EXPECT_EQ(got.scoredSites, risky);
  }
}

TEST(SwitchScore, LastSnpWithoutCallHasAnEmptyRightContext) {
  GtMtx gt = table(4, 1);
  gt[1][0] = gALT;  // informative below s only: the same value on both sides
  gt[2][0] = gREF;
  const GenoRow phases(4, gREF);
  const std::vector<int64_t> risky{3};
  const double score = sm::calSwitchScore(risky, gt, phases, 150).scores[3];
  EXPECT_TRUE(sameBits(score, scoreFrom({{2, 1, 0, 0}})));
}

TEST(SwitchScore, WorkedScoreShowsTheTermOrder) {
  // One cell: agrees at s - 1, carries the other allele at s and s + 1.
  GtMtx gt = table(4, 1);
  gt[1][0] = gREF;
  gt[2][0] = gALT;
  gt[3][0] = gALT;
  const GenoRow phases(4, gREF);
  const std::vector<int64_t> risky{2};
  const sm::SwitchScores got = sm::calSwitchScore(risky, gt, phases, 150);
  EXPECT_EQ(numText(got.scores[2]), "0.9090803506811311");
  // log10 0.365 - log10 0.045 formed directly prints a different last digit.
  const double un = sm::probsLog10FromCounts(2, 1, 0.1);
  const double sw = sm::probsLog10FromCounts(0, 3, 0.1);
  EXPECT_EQ(numText(sw - un), "0.909080350681131");
}

TEST(SwitchScore, RiskyListOrderRepeatsAndUnknownPhase) {
  GtMtx gt = table(5, 2);
  gt[0][0] = gREF;
  gt[1][0] = gALT;
  gt[3][1] = gREF;
  gt[4][1] = gREF;
  const GenoRow phases{gREF, gREF, gUnknown, gREF, gALT};
  const std::vector<int64_t> risky{3, 4, 2, 0, 1, 3};
  const sm::SwitchScores got = sm::calSwitchScore(risky, gt, phases, 150);
  EXPECT_EQ(got.scoredSites, (std::vector<int64_t>{3, 4, 0, 1, 3}));
  EXPECT_TRUE(sameBits(got.scores[2], 0.0));
  ASSERT_EQ(got.scores.size(), 5u);
}

TEST(SwitchScore, EmptyRiskyListAndNoCells) {
  const GtMtx gt = table(3, 2);
  const GenoRow phases(3, gREF);
  const sm::SwitchScores none = sm::calSwitchScore({}, gt, phases, 150);
  EXPECT_EQ(none.scores, std::vector<double>(3, 0.0));
  EXPECT_TRUE(none.scoredSites.empty());

  const GtMtx noCells = table(3, 0);
  const std::vector<int64_t> risky{0, 2};
  const sm::SwitchScores got = sm::calSwitchScore(risky, noCells, phases, 150);
  EXPECT_EQ(got.scoredSites, risky);
  for (double s : got.scores) EXPECT_TRUE(sameBits(s, 0.0));
}

// ---------------------------------------------------------------------------
// Switch sites

// The console text and the list text of the switch sites.
std::pair<std::string, std::string> sitesOf(const std::vector<double>& scores,
                                            const std::vector<int64_t>& scored,
                                            int64_t minBlock = 25, double minScore = 280.0) {
  const RunResult run = runCaptured([&] {
    const std::vector<int64_t> sites = sm::findSwitchSites(scores, scored, minBlock, minScore);
    const std::string text = listText(std::span<const int64_t>(sites));
    std::fputs(text.c_str(), stderr);
  });
  EXPECT_EQ(run.status, 0);
  return {run.out, run.err};
}

std::vector<int64_t> iota(int64_t from, int64_t to) { return ranges({{from, to}}); }

TEST(FindSwitchSites, ConsoleLines) {
  const auto [out, sites] = sitesOf({0.5, -1.0, 2.25, 0.0, 1e21}, {0, 1, 3, 4});
  EXPECT_EQ(out,
            "site, 0 score: 0.5\nsite, 1 score: -1.0\nsite, 2 score: 2.25\nsite, 3 score: 0.0\n"
            "site, 4 score: 1e+21\n");
  EXPECT_EQ(sites, "@[]");
}

// `count` positive scores from SNP 0 with the largest `top` at SNP `at`, then one
// closing scored SNP with score 0.0.
std::vector<double> block(int count, double top, int at) {
  std::vector<double> s(static_cast<size_t>(count), 10.0);
  s[at] = top;
  s.push_back(0.0);
  return s;
}

TEST(FindSwitchSites, BlockSizeAndLargestScore) {
  struct Row {
    const char* what;
    int count;
    double top;
    std::string expected;
  };
  const Row rows[] = {
      {"25 positive scores are too few", 25, 500.0, "@[]"},
      {"26 positive scores with exactly 280.0", 26, 280.0, "@[7]"},
      {"26 positive scores just below 280.0", 26, std::nextafter(280.0, 0.0), "@[]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<double> scores = block(r.count, r.top, 7);
    EXPECT_EQ(sitesOf(scores, iota(0, r.count)).second, r.expected);
  }
}

TEST(FindSwitchSites, EarliestOfTiedLargestScores) {
  std::vector<double> scores = block(30, 300.0, 9);
  scores[4] = 300.0;
  scores[20] = 300.0;
  EXPECT_EQ(sitesOf(scores, iota(0, 30)).second, "@[4]");
}

TEST(FindSwitchSites, UnscoredSnpsNeitherJoinNorClose) {
  // 26 scored positives at even SNPs; the odd SNPs are unscored, one of them with a
  // large value that must not count.
  std::vector<double> scores(53, 1.0);
  std::vector<int64_t> scored;
  for (int64_t s = 0; s < 52; s += 2) scored.push_back(s);
  scored.push_back(52);
  scores[11] = 1000.0;
  scores[30] = 290.0;
  scores[52] = 0.0;
  EXPECT_EQ(sitesOf(scores, scored).second, "@[30]");
}

TEST(FindSwitchSites, ZeroAndNegativeScoresClose) {
  // Two blocks of 26, closed by 0.0 and by a negative score.
  std::vector<double> scores(54, 300.0);
  scores[26] = 0.0;
  scores[53] = -2.0;
  scores[40] = 301.0;
  EXPECT_EQ(sitesOf(scores, iota(0, 53)).second, "@[0, 40]");
}

TEST(FindSwitchSites, LastScoredEntryClosesAndNeverCounts) {
  // 26 positives, the 26th being the last scored entry: a block of 25.
  std::vector<double> scores(26, 300.0);
  scores[25] = 900.0;
  EXPECT_EQ(sitesOf(scores, iota(0, 25)).second, "@[]");
  // 27 positives: the block of 26 is judged without the last entry's score.
  scores.push_back(900.0);
  scores[25] = 300.0;
  scores[3] = 310.0;
  EXPECT_EQ(sitesOf(scores, iota(0, 26)).second, "@[3]");
}

TEST(FindSwitchSites, TailOrderLeavesTheLastBlockOpen) {
  // scoredSites as the tail step leaves it: 40..79, then 10..39. SNP 39 is the last
  // entry; 10..38 form a block closed there, 40..79 a block never closed.
  std::vector<double> scores(80, 300.0);
  scores[60] = 400.0;
  std::vector<int64_t> scored = iota(40, 79);
  for (int64_t s = 10; s <= 39; ++s) scored.push_back(s);
  EXPECT_EQ(sitesOf(scores, scored).second, "@[10]");
}

TEST(FindSwitchSites, NanCountsAsPositive) {
  std::vector<double> scores = block(26, 300.0, 12);
  scores[5] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(sitesOf(scores, iota(0, 26)).second, "@[12]");
  EXPECT_EQ(sitesOf({1.0, 2.0}, {}).second, "@[]");
}

// ---------------------------------------------------------------------------
// Corrected annotation

TEST(SwitchPhaseString, ExactTexts) {
  const std::pair<const char*, const char*> rows[] = {
      {"0", "1"}, {"1", "0"}, {"-1", "-1"}, {"+1", ""}, {"01", ""}, {"", ""}, {"2", ""}};
  for (auto [in, out] : rows) EXPECT_EQ(sm::switchPhaseString(in), out) << in;
}

const char* const kAnnot =
    "POS REF  ALT\tPhase\n"
    "100 A C 0\n"
    "200\tA\tC\t1 extra  more\n"
    "300  G T -1\n"
    "400 G T 0 \r\n"
    "500 C A +1\n";

std::string rewrite(const std::vector<int64_t>& sites, const std::string& input = kAnnot) {
  TempDir dir;
  writeFile(dir / "in.txt", input);
  EXPECT_EQ(sm::writeSwitchedPhase(sites, dir / "out.txt", dir / "in.txt"), 0);
  return readFile(dir / "out.txt");
}

TEST(WriteSwitchedPhase, NoSiteCopiesLinesAsRead) {
  EXPECT_EQ(rewrite({}),
            "POS REF  ALT\tPhase\n100 A C 0\n200\tA\tC\t1 extra  more\n300  G T -1\n"
            "400 G T 0 \n500 C A +1\n");
}

TEST(WriteSwitchedPhase, OneSiteFlipsToTheEnd) {
  EXPECT_EQ(rewrite({1}),
            "POS REF  ALT\tPhase\n100\tA\tC\t0\n200\tA\tC\t0\textra\tmore\n300\tG\tT\t-1\n"
            "400\tG\tT\t1\n500\tC\tA\t\n");
}

TEST(WriteSwitchedPhase, TwoSitesFlipBetweenThem) {
  EXPECT_EQ(rewrite({1, 3}),
            "POS REF  ALT\tPhase\n100\tA\tC\t0\n200\tA\tC\t0\textra\tmore\n300\tG\tT\t-1\n"
            "400\tG\tT\t0\n500\tC\tA\t+1\n");
}

TEST(WriteSwitchedPhase, SiteOnAnUnknownPhaseLine) {
  EXPECT_EQ(rewrite({2}),
            "POS REF  ALT\tPhase\n100\tA\tC\t0\n200\tA\tC\t1\textra\tmore\n300\tG\tT\t-1\n"
            "400\tG\tT\t1\n500\tC\tA\t\n");
}

TEST(WriteSwitchedPhase, OtherPhaseTextBecomesAnEmptyField) {
  EXPECT_EQ(rewrite({0}, "h\n1 A C +1 x\n"), "h\n1\tA\tC\t\tx\n");
}

TEST(WriteSwitchedPhase, Failures) {
  TempDir dir;
  writeFile(dir / "in.txt", "h\n1 A C\n");
  const std::string out = dir / "out.txt";
  const std::vector<int64_t> first{0};
  const RunResult shortLine = runCaptured([&] { sm::writeSwitchedPhase(first, out, dir / "in.txt"); });
  EXPECT_EQ(shortLine.status, 1);
  EXPECT_EQ(shortLine.err,
            dir / "in.txt:2: a data line needs four fields: position, REF, ALT and phase\n");

  const RunResult noInput = runCaptured([&] { sm::writeSwitchedPhase({}, out, dir / "none.txt"); });
  EXPECT_EQ(noInput.status, 1);
  EXPECT_EQ(noInput.err, "cannot open file " + (dir / "none.txt"));
  EXPECT_EQ(readFile(out), "");  // opened first, so created empty

  const std::string badOut = dir / "missing/out.txt";
  const RunResult noOutput = runCaptured([&] { sm::writeSwitchedPhase({}, badOut, dir / "in.txt"); });
  EXPECT_EQ(noOutput.status, 1);
  EXPECT_EQ(noOutput.err, "cannot open file " + badOut);
  EXPECT_FALSE(fileExists(dir / "missing"));
}

// ---------------------------------------------------------------------------
// Built-in settings

TEST(Settings, BuiltInValues) {
  namespace s = sm::settings;
  EXPECT_EQ(s::chromosomes, std::vector<std::string>{"chr5"});
  EXPECT_EQ(s::inputPrefix,
            std::string(QUILLON_WORK_DIR) + "/data/example/quillon/phaseOneStep/example_");
  EXPECT_EQ(s::outputPrefix, std::string(QUILLON_WORK_DIR) + "/data/example/quillon/swphase/example_");
  EXPECT_EQ(s::maxContextSnps, 150);
  EXPECT_EQ(s::minBlockSites, 25);
  EXPECT_EQ(s::minSwitchScore, 280.0);
}

}  // namespace
