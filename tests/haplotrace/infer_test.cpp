/*
 * Pins the exact arithmetic, vote counts and console text of filling missing SNPs in a template
 * haplotype, from the smallest helper up to whole passes. Anchors, SNPs called in both a cell and
 * the template, give a posterior for which haplotype the cell carries; cells that are sure enough
 * vote, and the votes give a genotype with a posterior of its own. Both steps are tested with an
 * error rate of 0.1, so a lead of d comes to 9^d / (9^d + 1). Output is captured as text, so the
 * wording and order of lines count too.
 */
#include <gtest/gtest.h>

#include "infer_missing_snps.hpp"
#include "format.hpp"
#include "support.hpp"

namespace {

using namespace quillon;
using quillon::test::runCaptured;

// The comparisons are exact and floating-point products depend on grouping, so the expected values
// spell out the order of multiplication. Exponent 11 is 1 + 2 + 8, gathered from the lowest power
// up as (x * x2) * x8.
TEST(IntPow, SmallPowersDirectLargerBySquaring) {
  const double x = 0.9;
  EXPECT_EQ(intPow(x, 0), 1.0);
  EXPECT_EQ(intPow(x, 1), x);
  EXPECT_EQ(intPow(x, 2), x * x);
  EXPECT_EQ(intPow(x, 3), x * x * x);
  EXPECT_EQ(intPow(x, 4), 1.0 * (x * x * (x * x)));
  EXPECT_EQ(intPow(x, 5), x * ((x * x) * (x * x)));
  const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  EXPECT_EQ(intPow(x, 11), ((x * x2) * x8));
  // 1e-400 lies far below the smallest positive double, about 4.9e-324, so the power collapses to
  // zero.
  EXPECT_EQ(intPow(0.1, 400), 0.0);
}

// The first result is 0.0 when the cell follows the template, 1.0 when it carries the other
// haplotype and -1.0 on a tie. With 4 of 5 matching the lead is 3, giving 729/730 = 0.99863; with
// 5 of 6 it is 4, giving 6561/6562 = 0.99985.
TEST(MatchTemplateHap, HaplotypeAndPosterior) {
  const struct {
    int64_t anchors, matches;
    double hap;
    const char* posterior;
  } cases[] = {
      {5, 5, 0.0, "0.9999830651989839"}, {5, 0, 1.0, "0.9999830651989839"},
      {5, 4, 0.0, "0.9986301369863013"}, {6, 5, 0.0, "0.999847607436757"},
      {6, 3, -1.0, "0.5"},               {10, 10, 0.0, "0.9999999997132027"},
  };
  for (const auto& c : cases) {
    GenoRow cell(static_cast<size_t>(c.anchors), gREF);
    GenoRow hap(static_cast<size_t>(c.anchors), gREF);
    for (int64_t p = c.matches; p < c.anchors; ++p) cell[p] = gALT;
    const auto r = matchTemplateHap(cell, hap, 0.1);
    EXPECT_EQ(r[0], c.hap) << c.anchors << "/" << c.matches;
    EXPECT_EQ(numText(r[1]), c.posterior) << c.anchors << "/" << c.matches;
    // The number of anchors and matches alone settles the result, so the variant that takes counts
    // has to return exactly the same doubles.
    EXPECT_EQ(r, matchTemplateHapCounts(c.anchors, c.matches, 0.1));
  }
}

// A lead of 3 votes is the smallest that clears the 0.99 cutoff: 729/730 is 0.9986, while a lead
// of 2 gives 81/82, about 0.988. At 350 votes the rival term 0.1^350 underflows, leaving 1.0. At
// 1000 to 990 the lead of 10 would be ample, but 0.1^990 is zero too, so neither side keeps a
// usable likelihood and the expected outcome is no call and no text.
TEST(InferGeno, CutoffCallLinesAndUnderflow) {
  const struct {
    int64_t type00, type10;
    Genotype call;
    const char* out;
  } cases[] = {
      {3, 0, gREF, "posterior_prob: 0.9986301369863013\nreturned inferred geno: gREF\n"},
      {0, 3, gALT, "posterior_prob: 0.9986301369863013\nreturned inferred geno: gALT\n"},
      {4, 0, gREF, "posterior_prob: 0.9998476074367572\nreturned inferred geno: gREF\n"},
      {0, 4, gALT, "posterior_prob: 0.999847607436757\nreturned inferred geno: gALT\n"},
      {5, 2, gREF, "posterior_prob: 0.9986301369863014\nreturned inferred geno: gREF\n"},
      {350, 0, gREF, "posterior_prob: 1.0\nreturned inferred geno: gREF\n"},
      {2, 0, gUnknown, ""},
      {0, 0, gUnknown, ""},
      {1000, 990, gUnknown, ""},
      {1000, 1000, gUnknown, ""},
  };
  for (const auto& c : cases) {
    const auto run = runCaptured([&] {
      const Genotype g = inferGeno(c.type00, c.type10, 0.1, 0.99);
      std::printf("=%d\n", static_cast<int>(g));
    });
    // The "=" line carries the returned call as a number, so a gUnknown that prints nothing is
    // still checked.
    EXPECT_EQ(run.out, std::string(c.out) + "=" + std::to_string(c.call) + "\n")
        << c.type00 << "," << c.type10;
  }
}

// One cell votes at SNP `snp`, which the template haplotype (gREF everywhere else)
// lacks; the cell's calls are given. Returns the pass's console text.
std::string oneVote(int64_t nsnps, int64_t snp, const std::vector<std::pair<int64_t, Genotype>>& calls) {
  GtMtx gt(1, GenoRow(static_cast<size_t>(nsnps), gUnknown));
  for (auto [s, g] : calls) gt[0][s] = g;
  // With the template called everywhere else, the cell's own calls alone decide which SNPs serve
  // as anchors.
  GenoRow hap(static_cast<size_t>(nsnps), gREF);
  hap[snp] = gUnknown;
  // Passing false limits the pass to the one uncalled SNP, hence a single count line. One vote
  // reaches a posterior of just 0.9, below the cutoff, so no posterior line follows.
  return runCaptured([&] { inferSnpGeno(hap, gt, false); }).out;
}

std::vector<std::pair<int64_t, Genotype>> calls(std::initializer_list<int64_t> refs,
                                                std::initializer_list<int64_t> alts = {}) {
  std::vector<std::pair<int64_t, Genotype>> out;
  for (int64_t s : refs) out.emplace_back(s, gREF);
  for (int64_t s : alts) out.emplace_back(s, gALT);
  return out;
}

TEST(InferSnpGeno, AnchorCountDistanceAndVote) {
  const std::string none = "ithSNP: 10 type00: 0,type10: 0\n";
  const struct {
    const char* what;
    int64_t nsnps, snp;
    // Includes the cell's call at snp itself, which is the allele it votes with and not an anchor:
    // calls at 6 to 10 with snp 10 make four anchors, one too few.
    std::vector<std::pair<int64_t, Genotype>> cell;
    std::string out;
  } cases[] = {
      {"five matching anchors vote for the cell's allele", 20, 10, calls({5, 6, 7, 8, 9, 10}),
       "ithSNP: 10 type00: 1,type10: 0\n"},
      {"the cell's ALT", 20, 10, calls({5, 6, 7, 8, 9}, {10}), "ithSNP: 10 type00: 0,type10: 1\n"},
      {"four anchors: no vote", 20, 10, calls({6, 7, 8, 9, 10}), none},
      {"five mismatching anchors vote for the other allele", 20, 10, calls({10}, {5, 6, 7, 8, 9}),
       "ithSNP: 10 type00: 0,type10: 1\n"},
      {"4 of 5 matching: below the vote threshold", 20, 10, calls({5, 6, 7, 8, 10}, {9}), none},
      {"5 of 6 matching: a vote", 20, 10, calls({4, 5, 6, 7, 8, 10}, {9}),
       "ithSNP: 10 type00: 1,type10: 0\n"},
      {"3 of 6 matching: undecided", 20, 10, calls({4, 5, 6, 10}, {7, 8, 9}), none},
      {"anchor 999 away", 2100, 1500, calls({501, 1501, 1502, 1503, 1504, 1500}),
       "ithSNP: 1500 type00: 1,type10: 0\n"},
      {"anchor 1000 away", 2100, 1500, calls({500, 1501, 1502, 1503, 1504, 1500}),
       "ithSNP: 1500 type00: 0,type10: 0\n"},
      {"anchors 999 away on both sides", 2100, 1000, calls({1, 2, 1999, 1998, 1997, 1000}),
       "ithSNP: 1000 type00: 1,type10: 0\n"},
      {"SNP 0: right only", 10, 0, calls({0, 1, 2, 3, 4, 5}), "ithSNP: 0 type00: 1,type10: 0\n"},
      {"last SNP: left only", 10, 9, calls({4, 5, 6, 7, 8}, {9}), "ithSNP: 9 type00: 0,type10: 1\n"},
      // Steps 1 to 5 give 9 anchors (6 matching), step 6 one more on each side: 11
      // anchors, 7 matching, too close to call (stopping at 10 would have voted).
      {"both sides in the last step", 30, 15,
       calls({15, 16, 17, 18, 19, 20, 21, 11}, {14, 13, 12, 9}), "ithSNP: 15 type00: 0,type10: 0\n"},
      // Ten anchors to the right end the search before the mismatching left ones
      // (11 to 20 SNPs away), which would have made it undecided.
      {"ten anchors on one side", 40, 20,
       calls({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "ithSNP: 20 type00: 1,type10: 0\n"},
      {"no cell called", 20, 10, calls({3, 4, 5, 6, 7, 8}), none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oneVote(c.nsnps, c.snp, c.cell), c.out) << c.what;
  }
}

TEST(InferSnpGeno, PassesPrintOnlyTheSnpsTheyInfer) {
  // Three cells agree with the template cell (cell 0, called at SNPs 0 to 5) and
  // carry REF at SNP 6, which the first pass fills in; the second pass infers all.
  GtMtx gt(4, GenoRow(8, gUnknown));
  for (int64_t s = 0; s < 6; ++s) gt[0][s] = gREF;
  for (int c = 1; c < 4; ++c) {
    for (int64_t s = 0; s < 7; ++s) gt[c][s] = gREF;
  }
  const auto first = runCaptured([&] {
    const GenoRow r = inferSnpGeno(gt[0], gt, false);
    std::printf("=%d %d\n", r[6], r[7]);
  });
  // At SNP 6 cells 1 to 3 have six matching anchors each and vote REF; cell 0 is uncalled there
  // and stays out. SNP 7 is called in no cell, yet it still gets its count line and remains 0.
  EXPECT_EQ(first.out,
            "ithSNP: 6 type00: 3,type10: 0\n"
            "posterior_prob: 0.9986301369863013\n"
            "returned inferred geno: gREF\n"
            "ithSNP: 7 type00: 0,type10: 0\n"
            "=1 0\n");
  GenoRow filled = gt[0];
  filled[6] = gREF;
  const auto second = runCaptured([&] { inferSnpGeno(filled, gt, true); });
  std::string lines;
  for (int s = 0; s < 8; ++s) {
    // At SNPs 0 to 5 cell 0 votes as well, its five other calls being just enough anchors, which
    // makes four votes. At SNP 6 it has no call, so three remain.
    const int votes = s < 6 ? 4 : s == 6 ? 3 : 0;
    lines += "ithSNP: " + std::to_string(s) + " type00: " + std::to_string(votes) + ",type10: 0\n";
    if (votes == 4) lines += "posterior_prob: 0.9998476074367572\nreturned inferred geno: gREF\n";
    if (votes == 3) lines += "posterior_prob: 0.9986301369863013\nreturned inferred geno: gREF\n";
  }
  EXPECT_EQ(second.out, lines);
}

// Rows are cells and columns are SNPs. Uncalled entries are kept, so position j of the column
// still belongs to cell j.
TEST(SliceColumn, OneEntryPerRow) {
  const GtMtx gt = {{gREF, gALT}, {gUnknown, gREF}, {gALT, gALT}};
  EXPECT_EQ(sliceColumn(gt, 1), (GenoRow{gALT, gREF, gALT}));
  EXPECT_EQ(sliceColumn(gt, 0), (GenoRow{gREF, gUnknown, gALT}));
}

}  // namespace
