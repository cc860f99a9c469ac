// The screening and the switch scores against plain step-by-step versions of the
// same procedures, kept here only: on random tables both must give the same lists
// and bit-identical scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "switchmend.hpp"

namespace {

using namespace quillon;
namespace sm = quillon::switchmend;

// ---- the plain versions ----

bool literalWindowFlag(const GenoRow& phases, const GtMtx& gt, int64_t start, int64_t end) {
  // Rows are SNPs and columns are cells, so the table needs at least one row for the cell count.
  const int64_t ncells = static_cast<int64_t>(gt[0].size());
  int64_t total = 0;
  for (int64_t k = 0; k < ncells; ++k) {
    int64_t ncompared = 0;
    int64_t nmatch = 0;
    for (int64_t j = start; j <= end; ++j) {
      if (phases[j] != gUnknown && gt[j][k] != gUnknown) {
        ++ncompared;
        if (gt[j][k] == phases[j]) ++nmatch;
      }
    }
    // A cell with nothing to compare gives 0/0, a NaN, which fails both comparisons below and so
    // is not counted.
    const double ratio = static_cast<double>(nmatch) / static_cast<double>(ncompared);
    // Counts cells that match the phasing neither almost fully nor almost never: 99 matches of 100
    // give 0.99 and count, 199 of 200 give 0.995 and do not.
    if (ratio > 0.0099 && ratio < 1 - 0.0099) ++total;
  }
  // Half the cells, rounded down, are enough: 1 of 3. With a single cell the threshold is 0, so
  // the window is flagged whatever its calls.
  return total >= static_cast<int64_t>(std::floor(ncells * 0.5));
}

// Lists the SNPs of every flagged window in the order they are first met, which need not be
// ascending. Windows start every 1800 SNPs and reach 2000 further, so neighbours overlap by up to
// 201 SNPs. For n = 3700 they are 0 to 2000, 1800 to 3699 and 3600 to 3699.
std::vector<int64_t> literalHighRisk(const GenoRow& phases, const GtMtx& gt) {
  const int64_t n = static_cast<int64_t>(gt.size());
  const auto nWindows = static_cast<int64_t>(std::ceil(static_cast<double>(n) / 1800.0));
  std::vector<int64_t> listed;
  bool lastFlag = false;
  for (int64_t w = 0; w < nWindows; ++w) {
    const int64_t start = w * 1800;
    const int64_t end = std::min(start + 2000, n - 1);
    lastFlag = literalWindowFlag(phases, gt, start, end);
    if (lastFlag) {
      for (int64_t s = start; s <= end; ++s) listed.push_back(s);
    }
  }
  // lastFlag now holds the result of the final window alone. If it was flagged, the last 2000 SNPs
  // are added too: with n = 3700 and only that window flagged, the list runs 3600 to 3699 and then
  // 1700 to 3599.
  if (lastFlag) {
    for (int64_t s = std::max<int64_t>(n - 2000, 0); s < n; ++s) listed.push_back(s);
  }
  std::set<int64_t> seen;
  std::vector<int64_t> out;
  for (int64_t s : listed) {
    // Keeps the first occurrence only, so overlaps and the added tail neither repeat an SNP nor
    // change the order.
    if (seen.insert(s).second) out.push_back(s);
  }
  return out;
}

// Scores each risky SNP by comparing two haplotypes over its neighbourhood in every cell: the
// phasing as given, and the same with everything from the SNP on switched. Log likelihoods are
// summed over the cells. A repeated SNP is scored again and listed again in scoredSites.
sm::SwitchScores literalScores(const std::vector<int64_t>& risky, const GtMtx& gt,
                               const GenoRow& phases, int64_t maxContext) {
  const int64_t n = static_cast<int64_t>(gt.size());
  const int64_t ncells = static_cast<int64_t>(gt[0].size());
  sm::SwitchScores out;
  out.scores.assign(static_cast<size_t>(n), 0.0);
  for (int64_t s : risky) {
    // An SNP of unknown phase keeps the score 0.0 and stays out of scoredSites, which is what
    // tells it from an SNP that scored 0.
    if (phases[s] == gUnknown) continue;
    double un = 0.0;
    double sw = 0.0;
    for (int64_t c = 0; c < ncells; ++c) {
      const GenoRow cell = sm::getIthCellHap(gt, c);
      auto informative = [&](int64_t i) { return phases[i] != gUnknown && cell[i] != gUnknown; };
      std::vector<int64_t> right;
      // The SNP itself belongs to the right side, the one that gets switched, and uses up one of
      // its maxContext places. It is added before the limit is tested, so with a limit of 0 or -1
      // it can still be the whole context.
      if (cell[s] != gUnknown) right.push_back(s);
      std::vector<int64_t> left;
      for (int64_t j = 1;; ++j) {
        // The walk ends before index 0, so SNP 0 is never part of a left context; the fast version
        // has to agree on this bound.
        if (static_cast<int64_t>(left.size()) >= maxContext || s - j <= 0) break;
        if (informative(s - j)) left.push_back(s - j);
      }
      for (int64_t j = 1;; ++j) {
        if (static_cast<int64_t>(right.size()) >= maxContext || s + j >= n) break;
        if (informative(s + j)) right.push_back(s + j);
      }
      GenoRow geno, hapUn, hapRight;
      for (int64_t i : left) {
        geno.push_back(cell[i]);
        hapUn.push_back(phases[i]);
      }
      // Copied while hapUn holds only the left side, which both haplotypes share; the right side
      // is then appended as it is to one and switched to the other.
      GenoRow hapSw = hapUn;
      for (int64_t i : right) {
        geno.push_back(cell[i]);
        hapUn.push_back(phases[i]);
        hapRight.push_back(phases[i]);
      }
      const GenoRow switched = sm::switchHap(hapRight);
      hapSw.insert(hapSw.end(), switched.begin(), switched.end());
      un += sm::calculateProbslog10(hapUn, geno, 0.1);
      sw += sm::calculateProbslog10(hapSw, geno, 0.1);
    }
    // The log10 odds of a switch against none, prior included; a positive score favours the
    // switch. The order of the operations matters, since regrouping them could change the last
    // bits and the comparison is bit for bit.
    out.scores[s] = ((sw + std::log10(sm::switchPrior)) - std::log10(1 - sm::switchPrior)) - un;
    out.scoredSites.push_back(s);
  }
  return out;
}

// ---- random tables ----

struct Table {
  GenoRow phases;
  GtMtx gt;
};

// Calls at a rate `density`; a cell carries the phasing or its complement, switching
// now and then, with some errors; some phases unknown.
Table randomTable(std::mt19937_64& rng, int64_t n, int64_t ncells, double density) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Table t;
  t.phases.resize(static_cast<size_t>(n));
  for (auto& p : t.phases) {
    const double r = u(rng);
    p = r < 0.1 ? gUnknown : (r < 0.55 ? gREF : gALT);
  }
  t.gt.assign(static_cast<size_t>(n), GenoRow(static_cast<size_t>(ncells), gUnknown));
  for (int64_t c = 0; c < ncells; ++c) {
    bool other = u(rng) < 0.5;
    for (int64_t s = 0; s < n; ++s) {
      // Drawn before the density test, so a cell can also change haplotype at SNPs where it has no
      // call.
      if (u(rng) < 0.01) other = !other;
      if (u(rng) >= density) continue;
      Genotype g = t.phases[s] == gUnknown ? (u(rng) < 0.5 ? gREF : gALT) : t.phases[s];
      if (other) g = sm::binarySwitch(g);
      if (u(rng) < 0.05) g = sm::binarySwitch(g);
      t.gt[s][c] = g;
    }
  }
  return t;
}

// Compares the bits and not the values: 0.0 and -0.0 count as different, while a NaN equals a NaN
// with the same bits, which an ordinary comparison would refuse.
void expectSameScores(const sm::SwitchScores& fast, const sm::SwitchScores& plain) {
  ASSERT_EQ(fast.scoredSites, plain.scoredSites);
  ASSERT_EQ(fast.scores.size(), plain.scores.size());
  for (size_t i = 0; i < fast.scores.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint64_t>(fast.scores[i]), std::bit_cast<uint64_t>(plain.scores[i]))
        << "SNP " << i << ": " << fast.scores[i] << " vs " << plain.scores[i];
  }
}

TEST(FastVsLiteral, Screening) {
  std::mt19937_64 rng(11);
  // The sizes sit around the window step and length: 1800 SNPs make one window, while 1801 add a
  // second that holds only SNP 1800. All tables come from one generator, so changing a size also
  // changes every table after it.
  for (int64_t n : {1, 7, 1799, 1800, 1801, 1999, 2000, 2001, 3600, 3601, 3700, 5000, 5401}) {
    for (int64_t ncells : {1, 2, 3, 6}) {
      for (double density : {0.003, 0.05, 0.5}) {
        SCOPED_TRACE(testing::Message() << n << " SNPs, " << ncells << " cells, " << density);
        const Table t = randomTable(rng, n, ncells, density);
        EXPECT_EQ(sm::findHighRiskSnps(t.phases, t.gt), literalHighRisk(t.phases, t.gt));
        const int64_t start = n / 3;
        const int64_t end = std::min(start + 2000, n - 1);
        // hasCrossover gets the window cut out and indexed from 0, while the plain version gets
        // the whole table with absolute bounds, end included; hence the + 1 in the copy.
        std::vector<GenoRow> rows(t.gt.begin() + start, t.gt.begin() + end + 1);
        std::vector<Genotype> phases(t.phases.begin() + start, t.phases.begin() + end + 1);
        EXPECT_EQ(sm::hasCrossover(phases, rows), literalWindowFlag(t.phases, t.gt, start, end));
      }
    }
  }
}

TEST(FastVsLiteral, SwitchScores) {
  std::mt19937_64 rng(5);
  for (int64_t n : {1, 2, 3, 40, 400}) {
    for (int64_t ncells : {1, 3, 9}) {
      for (double density : {0.02, 0.2, 0.6, 1.0}) {
        const Table t = randomTable(rng, n, ncells, density);
        std::uniform_int_distribution<int64_t> pick(0, n - 1);
        // Every SNP in order, a random list with repeats, and the tail order.
        std::vector<std::vector<int64_t>> lists(3);
        for (int64_t s = 0; s < n; ++s) lists[0].push_back(s);
        for (int64_t i = 0; i < n + 5; ++i) lists[1].push_back(pick(rng));
        for (int64_t s = n / 2; s < n; ++s) lists[2].push_back(s);
        for (int64_t s = n / 4; s < n / 2; ++s) lists[2].push_back(s);
        // -1 and 0 leave no neighbours at all, 1 and 3 are filled quickly, and 150 exceeds every
        // table here but the largest.
        for (int64_t maxContext : {-1, 0, 1, 3, 150}) {
          for (size_t l = 0; l < lists.size(); ++l) {
            SCOPED_TRACE(testing::Message() << n << " SNPs, " << ncells << " cells, density "
                                            << density << ", maxContextSnps " << maxContext
                                            << ", list " << l);
            expectSameScores(sm::calSwitchScore(lists[l], t.gt, t.phases, maxContext),
                             literalScores(lists[l], t.gt, t.phases, maxContext));
          }
        }
      }
    }
  }
}

TEST(FastVsLiteral, VeryLongContexts) {
  // Contexts of thousands of SNPs, where the likelihoods underflow to zero.
  std::mt19937_64 rng(31);
  const Table t = randomTable(rng, 5000, 2, 0.9);
  std::uniform_int_distribution<int64_t> pick(0, 4999);
  // SNPs at the edges: 0 and 1 have no left context, and 4999 has no neighbour to its right.
  std::vector<int64_t> risky{0, 1, 4999};
  for (int i = 0; i < 20; ++i) risky.push_back(pick(rng));
  expectSameScores(sm::calSwitchScore(risky, t.gt, t.phases, 3000),
                   literalScores(risky, t.gt, t.phases, 3000));
}

TEST(FastVsLiteral, ScreenedListAtWindowScale) {
  // A whole screening followed by the scores, with many cells and long contexts.
  std::mt19937_64 rng(23);
  const Table t = randomTable(rng, 2300, 12, 0.1);
  const std::vector<int64_t> risky = sm::findHighRiskSnps(t.phases, t.gt);
  ASSERT_EQ(risky, literalHighRisk(t.phases, t.gt));
  // An empty list would make the score comparison below pass without testing anything.
  ASSERT_FALSE(risky.empty());
  expectSameScores(sm::calSwitchScore(risky, t.gt, t.phases, 150),
                   literalScores(risky, t.gt, t.phases, 150));
}

}  // namespace
