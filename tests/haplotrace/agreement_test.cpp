// The pair scan on bit sets and the anchor search on sorted anchor lists give what
// the step-by-step versions give, on random tables of several densities.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <random>

#include "console.hpp"
#include "find_template_cell.hpp"
#include "infer_missing_snps.hpp"
#include "literal.hpp"
#include "support.hpp"

namespace {

using namespace quillon;
using quillon::test::runCaptured;

struct TableSpec {
  int64_t ncells;
  int64_t nsnps;
  double density;    // share of SNPs called per cell (each cell between 0.5 and 1.5 times it)
  double error;      // share of calls flipped
  double crossover;  // chance per SNP that a cell switches haplotype
  int64_t denseFrom; // cells from this index on are called at 90% of the SNPs
  uint64_t seed;
};

// Cells that carry one of two complementary haplotypes, switching now and then.
GtMtx randomTable(const TableSpec& t) {
  std::mt19937_64 rng(t.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  GenoRow hap;
  for (int64_t s = 0; s < t.nsnps; ++s) hap.push_back(u(rng) < 0.5 ? gREF : gALT);
  GtMtx gt(static_cast<size_t>(t.ncells), GenoRow(static_cast<size_t>(t.nsnps), gUnknown));
  for (int64_t c = 0; c < t.ncells; ++c) {
    const double density = c >= t.denseFrom ? 0.9 : t.density * (0.5 + u(rng));
    bool other = u(rng) < 0.5;
    for (int64_t s = 0; s < t.nsnps; ++s) {
      if (u(rng) < t.crossover) other = !other;
      if (u(rng) >= density) continue;
      Genotype g = hap[s];
      if (other != (u(rng) < t.error)) g = g == gREF ? gALT : gREF;
      gt[c][s] = g;
    }
  }
  return gt;
}

TEST(Agreement, PairScanOnBitSets) {
  const TableSpec specs[] = {
      {40, 1500, 0.05, 0.01, 0.001, 1000, 1},    // sparse: no good pair, every pair compared
      {70, 1800, 0.85, 0.002, 0.0, 1000, 2},     // good pairs at once
      {70, 2100, 0.8, 0.005, 0.0005, 1000, 3},   // some pairs broken by crossovers
      {45, 1300, 0.9, 0.01, 0.002, 1000, 4},     // near the agreement bounds
      {80, 2000, 0.05, 0.003, 0.0, 50, 5},       // the good pairs start in a later block
      {37, 1111, 0.95, 0.0, 0.0, 1000, 6},       // agreement 0 and 1 only
      {3, 64, 0.5, 0.1, 0.0, 1000, 7},           // one word per row
  };
  for (const TableSpec& spec : specs) {
    const GtMtx gt = randomTable(spec);
    for (int64_t nPairs : {1, 3, 5, 200}) {
      SCOPED_TRACE("seed " + std::to_string(spec.seed) + ", nPairs " + std::to_string(nPairs));
      std::vector<int64_t> fastCalled(gt.size(), 0);
      std::vector<int64_t> literalCalled(gt.size(), 0);
      const auto fast = findCellPairs(gt, nPairs, fastCalled);
      const auto literal = test::literalFindCellPairs(gt, nPairs, literalCalled);
      ASSERT_EQ(fast.size(), literal.size());
      for (size_t s = 0; s < fast.size(); ++s) {
        EXPECT_EQ(fast[s].cell1, literal[s].cell1) << "slot " << s;
        EXPECT_EQ(fast[s].cell2, literal[s].cell2) << "slot " << s;
        EXPECT_EQ(fast[s].coexistSnps, literal[s].coexistSnps) << "slot " << s;
        EXPECT_EQ(std::bit_cast<uint64_t>(fast[s].dissimilarity),
                  std::bit_cast<uint64_t>(literal[s].dissimilarity)) << "slot " << s;
      }
      EXPECT_EQ(fastCalled, literalCalled);
      // The dense tables find good pairs, the one of seed 5 only after the first block.
      const bool findsPairs = spec.seed == 2 || spec.seed == 3 || spec.seed == 5 || spec.seed == 6;
      EXPECT_EQ(fast[0].coexistSnps != 0, findsPairs);
      if (spec.seed == 5) {
        EXPECT_GE(fast[0].cell1, 32);
      }
    }
  }
}

// Cells called at a run of SNPs of a length around minCoexit (999 and 1000 among
// them), each on one of two complementary haplotypes with a few calls flipped.
GtMtx pairingTable(std::mt19937_64& rng, int64_t ncells) {
  const int64_t lengths[] = {0, 7, 600, 998, 999, 1000, 1000, 1001, 1003, 1012, 1100, 1290};
  const int64_t offsets[] = {0, 0, 0, 0, 1, 2, 9};
  const int64_t nsnps = 1300;
  GenoRow hap(static_cast<size_t>(nsnps));
  for (Genotype& g : hap) g = rng() % 2 ? gREF : gALT;
  GtMtx gt(static_cast<size_t>(ncells), GenoRow(static_cast<size_t>(nsnps), gUnknown));
  for (GenoRow& row : gt) {
    const int64_t length = lengths[rng() % std::size(lengths)];
    const int64_t offset = std::min(offsets[rng() % std::size(offsets)], nsnps - length);
    const bool other = rng() % 2;
    for (int64_t s = offset; s < offset + length; ++s) {
      row[s] = other ? Genotype(3 - hap[s]) : hap[s];
    }
    // Up to 14 flips: agreements on both sides of the bounds at about 1000 co-called SNPs.
    for (int64_t f = static_cast<int64_t>(rng() % 15); f > 0 && length > 0; --f) {
      Genotype& g = row[offset + static_cast<int64_t>(rng() % length)];
      g = Genotype(3 - g);
    }
  }
  return gt;
}

TEST(Agreement, PairScanSkippingCellsThatCannotPair) {
  std::mt19937_64 rng(21);
  int stopsInRowZero = 0;
  int stopsLater = 0;
  int fallbacks = 0;
  int withBelowMinimum = 0;
  for (int t = 0; t < 160; ++t) {
    const int64_t ncells = t % 4 == 3 ? 70 + static_cast<int64_t>(rng() % 40)  // several blocks
                                      : 2 + static_cast<int64_t>(rng() % 12);
    const GtMtx gt = pairingTable(rng, ncells);
    for (int64_t nPairs : {1, 3, 7}) {
      SCOPED_TRACE("table " + std::to_string(t) + ", nPairs " + std::to_string(nPairs));
      std::vector<int64_t> fastCalled(gt.size(), 0);
      std::vector<int64_t> literalCalled(gt.size(), 0);
      const auto fast = findCellPairs(gt, nPairs, fastCalled);
      const auto literal = test::literalFindCellPairs(gt, nPairs, literalCalled);
      EXPECT_EQ(pairListText(fast), pairListText(literal));
      for (size_t s = 0; s < fast.size(); ++s) {
        EXPECT_EQ(std::bit_cast<uint64_t>(fast[s].dissimilarity),
                  std::bit_cast<uint64_t>(literal[s].dissimilarity)) << "slot " << s;
      }
      EXPECT_EQ(fastCalled, literalCalled);
      // The choice's lines and the chosen cell, from both scans.
      const auto fastRun =
          runCaptured([&] { say(std::string("=").append(std::to_string(selectTemplateCell(gt, nPairs)))); });
      const auto literalRun = runCaptured(
          [&] { say(std::string("=").append(std::to_string(test::literalSelectTemplateCell(gt, nPairs)))); });
      EXPECT_EQ(fastRun.status, 0);
      EXPECT_EQ(fastRun.out, literalRun.out);

      const CellPair& last = literal[static_cast<size_t>(nPairs - 1)];
      if (literal[0].coexistSnps == 0) {
        ++fallbacks;
      } else if (last.coexistSnps != 0 && last.cell1 == 0 && last.cell2 < ncells - 1) {
        ++stopsInRowZero;
      } else if (last.coexistSnps != 0) {
        ++stopsLater;
      }
      for (size_t c = 0; c < gt.size(); ++c) {
        const auto called = std::count_if(gt[c].begin(), gt[c].end(),
                                          [](Genotype g) { return g != gUnknown; });
        if (called == minCoexit - 1 && literalCalled[c] != 0) {
          ++withBelowMinimum;
          break;
        }
      }
    }
  }
  // Every kind of scan came up, with cells just below the minimum counted.
  EXPECT_GT(stopsInRowZero, 20);
  EXPECT_GT(stopsLater, 20);
  EXPECT_GT(fallbacks, 20);
  EXPECT_GT(withBelowMinimum, 20);
}

std::string resultLine(const GenoRow& r) {
  std::string line = "=";
  for (Genotype g : r) line += static_cast<char>('0' + g);
  return line;
}

TEST(Agreement, AnchorSearchAndVotes) {
  const TableSpec specs[] = {
      {80, 2500, 0.03, 0.01, 0.0005, 1000, 11},  // anchors often beyond 999 SNPs
      {10, 5000, 0.004, 0.0, 0.0, 1000, 12},     // very sparse
      {15, 2500, 0.3, 0.02, 0.001, 1000, 13},
      {12, 2000, 0.9, 0.05, 0.002, 1000, 14},    // dense: ten anchors close by
      {25, 9000, 0.05, 0.01, 0.0002, 1000, 15},  // several chunks of SNPs
      {9, 4200, 0.15, 0.0, 0.0, 6, 16},          // mixed, no errors
  };
  for (const TableSpec& spec : specs) {
    SCOPED_TRACE("seed " + std::to_string(spec.seed));
    const GtMtx gt = randomTable(spec);
    // The two passes of a run, from the best-called cell, and one pass from a
    // haplotype called at random SNPs.
    size_t best = 0;
    for (size_t c = 0; c < gt.size(); ++c) {
      if (std::count(gt[c].begin(), gt[c].end(), gUnknown) <
          std::count(gt[best].begin(), gt[best].end(), gUnknown)) {
        best = c;
      }
    }
    std::mt19937_64 rng(spec.seed + 100);
    GenoRow partial(gt[0].size(), gUnknown);
    for (auto& g : partial) {
      const auto r = rng() % 10;
      g = r < 3 ? gREF : r < 6 ? gALT : gUnknown;
    }
    auto passes = [&](auto infer) {
      const GenoRow first = infer(gt[best], false);
      std::puts(resultLine(first).c_str());
      std::puts(resultLine(infer(first, true)).c_str());
      std::puts(resultLine(infer(partial, false)).c_str());
      std::puts(resultLine(infer(partial, true)).c_str());
    };
    const auto fast = runCaptured([&] {
      passes([&](const GenoRow& hap, bool all) { return inferSnpGeno(hap, gt, all); });
    });
    const auto literal = runCaptured([&] {
      passes([&](const GenoRow& hap, bool all) { return test::literalInferSnpGeno(hap, gt, all); });
    });
    EXPECT_EQ(fast.status, 0);
    EXPECT_EQ(literal.status, 0);
    EXPECT_GT(fast.out.size(), 1000u);
    EXPECT_TRUE(fast.out == literal.out) << "the console and results differ";
    EXPECT_EQ(fast.out.find("posterior_prob: ") != std::string::npos, spec.seed != 12);
    if (spec.nsnps > diagnosticSnp && spec.density >= 0.1) {
      EXPECT_NE(fast.out.find("jth cell: "), std::string::npos);
    }
  }
}

}  // namespace
