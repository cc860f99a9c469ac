/*
 * Checks how the template cell is chosen, on small tables whose shared and equal calls are set by
 * hand. A scan gathers good cell pairs and counts calls per cell; the pair sharing the most SNPs
 * then supplies its better-called cell, and with no good pair a quantile of the call counts
 * decides. The tests go from pair counting through the scan and the selection to the fallback and
 * its ordering. Because the scan can stop early, several expectations depend on the order of the
 * cells.
 */
#include <gtest/gtest.h>

#include "find_template_cell.hpp"
#include "format.hpp"
#include "support.hpp"

namespace {

using namespace quillon;
using quillon::test::runCaptured;

// Cells over nsnps SNPs; calls[c] lists (SNP, Genotype) of cell c.
GtMtx table(int64_t nsnps, const std::vector<std::vector<std::pair<int64_t, Genotype>>>& calls) {
  GtMtx gt(calls.size(), GenoRow(static_cast<size_t>(nsnps), gUnknown));
  for (size_t c = 0; c < calls.size(); ++c) {
    for (auto [s, g] : calls[c]) gt[c][static_cast<size_t>(s)] = g;
  }
  return gt;
}

// Two cells called at the first nCoexist of nsnps SNPs, equal at the first nMatch of them.
GtMtx pairTable(int64_t nCoexist, int64_t nMatch, int64_t nsnps) {
  GtMtx gt(2, GenoRow(static_cast<size_t>(nsnps), gUnknown));
  for (int64_t s = 0; s < nCoexist; ++s) {
    gt[0][s] = gREF;
    gt[1][s] = s < nMatch ? gREF : gALT;
  }
  return gt;
}

TEST(CountCoexistMatch, CountsCalledSharedAndEqual) {
  const GenoRow a = {gREF, gALT, gUnknown, gALT, gREF, gUnknown};
  const GenoRow b = {gREF, gREF, gALT, gUnknown, gREF, gUnknown};
  // In order: called in a, called in b, equal, called in both. SNPs 0, 1 and 4 are shared and 0
  // and 4 are equal; SNP 5, unknown in both, does not count as a match.
  const std::array<int64_t, 4> expected = {4, 4, 2, 3};
  EXPECT_EQ(countCoexistMatch(a, b), expected);
}

TEST(CountCoexistMatch, RowsOfDifferentLengthStop) {
  const auto run = runCaptured([] { countCoexistMatch(GenoRow(3, gREF), GenoRow(4, gREF)); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cells' genotypes under comparison do not have the same length\n");
}

// Both agreement bounds are strict: 9901 of 10000 equals 0.9901 and fails, 9902 passes, and at the
// low end 99 fails while 98 passes. 994 of 999 would agree well enough but falls one short of the
// 1000 shared SNPs required.
TEST(FindCellPairs, CoexistAndAgreementBounds) {
  EXPECT_EQ(1.0 - maxDissim, 0.9901);
  const struct {
    int64_t coexist, match;
    bool good;
    const char* dissimilarity;
  } cases[] = {
      {1000, 995, true, "0.995"},  {999, 994, false, ""},     {10000, 99, false, ""},
      {10000, 98, true, "0.0098"}, {10000, 9901, false, ""},  {10000, 9902, true, "0.9902"},
      {1000, 0, true, "0.0"},      {1000, 1000, true, "1.0"}, {1500, 1485, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.coexist) + " co-called, " + std::to_string(c.match) + " equal");
    std::vector<int64_t> called(2, 0);
    // The row is 7 SNPs longer than the called part, so a count of the row length would not pass
    // for a count of calls.
    const auto slots = findCellPairs(pairTable(c.coexist, c.match, c.coexist + 7), 3, called);
    ASSERT_EQ(slots.size(), 3u);
    // A coexistSnps of 0 marks a slot that was never filled, since a good pair shares at least
    // 1000 SNPs.
    EXPECT_EQ(slots[0].coexistSnps != 0, c.good);
    if (c.good) {
      EXPECT_EQ(numText(slots[0].dissimilarity), c.dissimilarity);
    }
    // The call counts are expected for rejected pairs as well.
    EXPECT_EQ(called, (std::vector<int64_t>{c.coexist, c.coexist}));
  }
}

TEST(FindCellPairs, StopsAtTheThirdGoodPairInsideRowZero) {
  // Cells 1, 2, 3 and 5 agree with cell 0 at 1000 to 1003 SNPs; the scan ends at
  // (0, 3), so (0, 5) with more co-called SNPs is never compared.
  const int64_t nsnps = 1200;
  GtMtx gt(7, GenoRow(nsnps, gUnknown));
  for (int64_t s = 0; s < 1100; ++s) gt[0][s] = gREF;
  for (int64_t s = 0; s < 1000; ++s) gt[1][s] = gREF;
  // ALT throughout makes cell 2 the opposite of cell 0, a ratio of 0.0, which fills a slot just as
  // 1.0 does.
  for (int64_t s = 0; s < 1001; ++s) gt[2][s] = gALT;
  for (int64_t s = 0; s < 1002; ++s) gt[3][s] = gREF;
  for (int64_t s = 0; s < 5; ++s) gt[4][s] = gREF;
  for (int64_t s = 0; s < 1003; ++s) gt[5][s] = gREF;
  std::vector<int64_t> called(7, 0);
  const auto slots = findCellPairs(gt, 3, called);
  EXPECT_EQ(pairListText(slots),
            "@[(cell1: 0, cell2: 1, coexistSnps: 1000, dissimilarity: 1.0), "
            "(cell1: 0, cell2: 2, coexistSnps: 1001, dissimilarity: 0.0), "
            "(cell1: 0, cell2: 3, coexistSnps: 1002, dissimilarity: 1.0)]");
  // Cells 4 to 6 keep their initial 0 although 4 and 5 have calls, because the scan ends before
  // reaching them.
  EXPECT_EQ(called, (std::vector<int64_t>{1100, 1000, 1001, 1002, 0, 0, 0}));
  // Pair (0, 3) shares the most SNPs, 1002, and cell 0 with 1100 calls beats cell 3 with 1002.
  const auto run = runCaptured([&] { selectTemplateCell(gt, 3); });
  EXPECT_EQ(run.out,
            "cellPairs: \n"
            "@[(cell1: 0, cell2: 1, coexistSnps: 1000, dissimilarity: 1.0), "
            "(cell1: 0, cell2: 2, coexistSnps: 1001, dissimilarity: 0.0), "
            "(cell1: 0, cell2: 3, coexistSnps: 1002, dissimilarity: 1.0)]\n"
            "selected cell: 0 nSnps: 1100\n");
}

TEST(SelectTemplateCell, BestPairFirstSlotOnTiesHigherCellOnEqualCounts) {
  const struct {
    const char* what;
    std::vector<int64_t> lengths;  // cell c called (REF) at SNPs 0 .. lengths[c] - 1
    // Matters in the tie case: a limit of 2 ends the scan before pair (1, 2), which shares 1100
    // SNPs and would otherwise win.
    int64_t nPairs;
    const char* lastLine;
  } cases[] = {
      // Slots (0, 1) and (0, 2) both share 1000 SNPs: the first slot's pair wins,
      // and its cell 1 has more calls than cell 0.
      {"tie between slots", {1000, 1100, 1200}, 2, "selected cell: 1 nSnps: 1100"},
      // Equal counts within the chosen pair: cell2.
      {"equal counts", {1000, 1000}, 3, "selected cell: 1 nSnps: 1000"},
      // The first cell of the pair has more calls.
      {"cell1 better called", {1100, 1000}, 1, "selected cell: 0 nSnps: 1100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::pair<int64_t, Genotype>>> calls;
    for (int64_t n : c.lengths) {
      calls.emplace_back();
      for (int64_t s = 0; s < n; ++s) calls.back().emplace_back(s, gREF);
    }
    const GtMtx gt = table(1400, calls);
    const auto run = runCaptured([&] { selectTemplateCell(gt, c.nPairs); });
    EXPECT_EQ(run.status, 0);
    const std::string& out = run.out;
    // Starting at size - 2 skips the final newline, so this finds the one before the last line. If
    // there were just one line, npos + 1 wraps to 0 and the whole text is compared.
    const size_t end = out.rfind('\n', out.size() - 2);
    EXPECT_EQ(out.substr(end + 1), std::string(c.lastLine) + "\n");
  }
}

TEST(SelectTemplateCell, SecondSlotWithMoreSharedSnps) {
  // Slots (0, 1): 1000, (0, 2): 1200 and (1, 2): 1000; the template is the
  // better-called cell of (0, 2).
  std::vector<std::vector<std::pair<int64_t, Genotype>>> calls(3);
  for (int64_t s = 0; s < 1200; ++s) calls[0].emplace_back(s, gALT);
  for (int64_t s = 0; s < 1000; ++s) calls[1].emplace_back(s, gALT);
  // REF against the ALT of the other two gives ratios of 0.0, so the widest overlap wins here even
  // though the pair disagrees at every shared SNP.
  for (int64_t s = 0; s < 1300; ++s) calls[2].emplace_back(s, gREF);
  const auto run = runCaptured([&] { selectTemplateCell(table(1300, calls), 3); });
  EXPECT_EQ(run.out,
            "cellPairs: \n"
            "@[(cell1: 0, cell2: 1, coexistSnps: 1000, dissimilarity: 1.0), "
            "(cell1: 0, cell2: 2, coexistSnps: 1200, dissimilarity: 0.0), "
            "(cell1: 1, cell2: 2, coexistSnps: 1000, dissimilarity: 0.0)]\n"
            "selected cell: 2 nSnps: 1300\n");
}

// A single cell forms no pair, so the three slots print as zeros and the choice falls back to the
// call counts.
TEST(SelectTemplateCell, FallbackLinesAndOneCell) {
  const auto run = runCaptured([] { selectTemplateCell(GtMtx(1, GenoRow(4, gREF)), 3); });
  EXPECT_EQ(run.out,
            "cellPairs: \n"
            "@[(cell1: 0, cell2: 0, coexistSnps: 0, dissimilarity: 0.0), "
            "(cell1: 0, cell2: 0, coexistSnps: 0, dissimilarity: 0.0), "
            "(cell1: 0, cell2: 0, coexistSnps: 0, dissimilarity: 0.0)]\n"
            "no good cell pairs found, template cell is selected by nSNPs \n"
            "selected cell:0\n");
}

TEST(SelectTemplateCell, NoCellStops) {
  const auto run = runCaptured([] { selectTemplateCell(GtMtx{}, 3); });
  EXPECT_EQ(run.status, 1);
  // The stop has to come before the "cellPairs" heading is printed.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no cell"), std::string::npos) << run.err;
}

// Cells are sorted by rising count and the one at index floor(0.85 * n) is taken. For {5, 3, 9, 9}
// the index is 3 and the order is cells 1, 0, 2, 3, giving cell 3; an unstable sort could swap the
// two nines and return cell 2.
TEST(FindCellBynSNPs, StableSortAndQuantileIndex) {
  const struct {
    std::vector<int64_t> counts;
    int64_t cell;
  } cases[] = {
      {{5, 3, 9, 9}, 3}, {{7, 7, 7}, 2}, {{10, 4}, 0}, {{0}, 0}, {{4, 9, 2}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(findCellBynSNPs(c.counts, 0.85), c.cell);
  // With equal counts the sorted order is the cell order, so the cell is idx itself.
  const std::pair<int64_t, int64_t> idx[] = {{1, 0},  {2, 1},   {3, 2},  {4, 3},
                                             {10, 8}, {20, 17}, {101, 85}};
  for (auto [n, expected] : idx) {
    EXPECT_EQ(findCellBynSNPs(std::vector<int64_t>(static_cast<size_t>(n), 6), 0.85), expected)
        << n << " cells";
  }
}

// The second field is ignored even when the first ones tie. Returning 0 there is what lets a
// stable sort keep equal counts in their original order.
TEST(CompareNSnps, CountsOnly) {
  EXPECT_EQ(compareNSnps({3, 9}, {4, 0}), -1);
  EXPECT_EQ(compareNSnps({4, 9}, {4, 0}), 0);
  EXPECT_EQ(compareNSnps({5, 0}, {4, 9}), 1);
}

}  // namespace
