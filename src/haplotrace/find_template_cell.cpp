#include "find_template_cell.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "console.hpp"
#include "fatal.hpp"
#include "format.hpp"

namespace quillon {

namespace {

// SNPs called in both of two rows of called bits.
inline int64_t countCoexist(const uint64_t* a, const uint64_t* b, int64_t nw) {
  int64_t co = 0;
  for (int64_t w = 0; w < nw; ++w) co += std::popcount(a[w] & b[w]);
  return co;
}

// The same for four rows a[0..3] against one row b, reading b once.
inline void countCoexist4(const uint64_t* const a[4], const uint64_t* b, int64_t nw,
                          int64_t coexist[4]) {
  int64_t co0 = 0, co1 = 0, co2 = 0, co3 = 0;
  const uint64_t* a0 = a[0];
  const uint64_t* a1 = a[1];
  const uint64_t* a2 = a[2];
  const uint64_t* a3 = a[3];
  for (int64_t w = 0; w < nw; ++w) {
    const uint64_t bw = b[w];
    co0 += std::popcount(a0[w] & bw);
    co1 += std::popcount(a1[w] & bw);
    co2 += std::popcount(a2[w] & bw);
    co3 += std::popcount(a3[w] & bw);
  }
  coexist[0] = co0, coexist[1] = co1, coexist[2] = co2, coexist[3] = co3;
}

// SNPs called in both cells with different calls.
int64_t countDiffer(const GenoBits& bits, int64_t i, int64_t j) {
  const uint64_t* ci = bits.calledRow(i);
  const uint64_t* cj = bits.calledRow(j);
  const uint64_t* ai = bits.altRow(i);
  const uint64_t* aj = bits.altRow(j);
  int64_t diff = 0;
  for (int64_t w = 0; w < bits.snpWords; ++w) diff += std::popcount(ci[w] & cj[w] & (ai[w] ^ aj[w]));
  return diff;
}

// The same for cells i[0..3] against cell j, reading j once.
void countDiffer4(const GenoBits& bits, const int64_t i[4], int64_t j, int64_t differ[4]) {
  const uint64_t* c0 = bits.calledRow(i[0]);
  const uint64_t* c1 = bits.calledRow(i[1]);
  const uint64_t* c2 = bits.calledRow(i[2]);
  const uint64_t* c3 = bits.calledRow(i[3]);
  const uint64_t* a0 = bits.altRow(i[0]);
  const uint64_t* a1 = bits.altRow(i[1]);
  const uint64_t* a2 = bits.altRow(i[2]);
  const uint64_t* a3 = bits.altRow(i[3]);
  const uint64_t* cj = bits.calledRow(j);
  const uint64_t* aj = bits.altRow(j);
  int64_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  for (int64_t w = 0; w < bits.snpWords; ++w) {
    const uint64_t c = cj[w];
    const uint64_t a = aj[w];
    d0 += std::popcount(c0[w] & c & (a0[w] ^ a));
    d1 += std::popcount(c1[w] & c & (a1[w] ^ a));
    d2 += std::popcount(c2[w] & c & (a2[w] ^ a));
    d3 += std::popcount(c3[w] & c & (a3[w] ^ a));
  }
  differ[0] = d0, differ[1] = d1, differ[2] = d2, differ[3] = d3;
}

// Rows compared per block of the scan: their bit sets stay in cache while every
// later row streams past them once.
constexpr int64_t kBlockRows = 32;

}  // namespace

std::array<int64_t, 4> countCoexistMatch(const GenoRow& a, const GenoRow& b) {
  if (a.size() != b.size()) {
    fatal("cells' genotypes under comparison do not have the same length");
  }
  int64_t nA = 0, nB = 0, nMatch = 0, nCoexist = 0;
  for (size_t p = 0; p < a.size(); ++p) {
    if (a[p] != gUnknown) ++nA;
    if (b[p] != gUnknown) ++nB;
    if (a[p] != gUnknown && b[p] != gUnknown) {
      ++nCoexist;
      if (a[p] == b[p]) ++nMatch;
    }
  }
  return {nA, nB, nMatch, nCoexist};
}

std::vector<CellPair> findCellPairs(const GtMtx& gtMtx, int64_t nPairs,
                                    std::vector<int64_t>& nSnpsCalled) {
  return findCellPairs(makeGenoBits(gtMtx), nPairs, nSnpsCalled);
}

// Only cells called at minCoexit SNPs or more can share that many with another
// cell, so the scan compares those candidates alone, in the same row-major order:
// the good pairs, and the pair at which the scan stops, are the ones the scan over
// every pair finds. The pairs are worked out a block of candidate rows at a time
// (every pair (i, j) with i in the block and j > i, each later row read once for
// the whole block), keeping the first nPairs good pairs of each row; then the rows
// are walked in order exactly as one comparison after the other: slots fill in
// that order and the walk stops at the nPairs-th good pair, so no block after it
// is compared. The disagreements are counted only for the pairs that share enough
// called SNPs.
std::vector<CellPair> findCellPairs(const GenoBits& bits, int64_t nPairs,
                                    std::vector<int64_t>& nSnpsCalled) {
  if (nPairs < 1) fatal("the pair scan needs at least one slot");
  const int64_t ncells = bits.ncells;
  const int64_t nw = bits.snpWords;
  if (static_cast<int64_t>(nSnpsCalled.size()) != ncells) {
    fatal("nSnpsCalled needs one entry per cell");
  }
  std::vector<CellPair> slots(static_cast<size_t>(nPairs));
  int64_t k = 0;
  const double upper = 1.0 - maxDissim;
  const auto canPair = [](int64_t nCalled) { return nCalled >= minCoexit; };
  std::vector<int64_t> cand;  // the candidates' cell indices, ascending
  cand.reserve(static_cast<size_t>(
      std::count_if(bits.nCalled.begin(), bits.nCalled.end(), canPair)));
  for (int64_t c = 0; c < ncells; ++c) {
    if (canPair(bits.nCalled[c])) cand.push_back(c);
  }
  const int64_t m = static_cast<int64_t>(cand.size());
  // The first good pairs of each row of a block, in column order: a row with
  // nPairs of them ends the scan, so no more are ever needed.
  const int64_t perRow = std::min(nPairs, m);
  std::vector<CellPair> found(static_cast<size_t>(kBlockRows * perRow));
  int64_t nFound[kBlockRows];
  int64_t stopRow = -1;  // the pair that filled the last slot
  int64_t stopCol = -1;

  for (int64_t i0 = 0; i0 < m - 1 && k < nPairs; i0 += kBlockRows) {
    const int64_t i1 = std::min(i0 + kBlockRows, m - 1);
    std::fill(nFound, nFound + kBlockRows, 0);
    for (int64_t j = i0 + 1; j < m; ++j) {
      const int64_t cj = cand[j];
      const uint64_t* b = bits.calledRow(cj);
      const int64_t iEnd = std::min(i1, j);
      int64_t coexist[kBlockRows];
      int64_t i = i0;
      for (; i + 4 <= iEnd; i += 4) {
        const uint64_t* a[4] = {bits.calledRow(cand[i]), bits.calledRow(cand[i + 1]),
                                bits.calledRow(cand[i + 2]), bits.calledRow(cand[i + 3])};
        countCoexist4(a, b, nw, coexist + (i - i0));
      }
      for (; i < iEnd; ++i) coexist[i - i0] = countCoexist(bits.calledRow(cand[i]), b, nw);
      // The disagreements of the pairs that share enough SNPs, while row j is at hand.
      int64_t rows[kBlockRows];   // block rows, as offsets from i0
      int64_t cells[kBlockRows];  // the same as cell indices
      int64_t nRows = 0;
      for (int64_t r = 0; r < iEnd - i0; ++r) {
        if (coexist[r] >= minCoexit && nFound[r] < perRow) {
          rows[nRows] = r;
          cells[nRows++] = cand[i0 + r];
        }
      }
      int64_t differ[kBlockRows];
      int64_t r = 0;
      for (; r + 4 <= nRows; r += 4) countDiffer4(bits, cells + r, cj, differ + r);
      for (; r < nRows; ++r) differ[r] = countDiffer(bits, cells[r], cj);
      for (r = 0; r < nRows; ++r) {
        const int64_t nCoexist = coexist[rows[r]];
        const int64_t nMatch = nCoexist - differ[r];
        const double f = static_cast<double>(nMatch) / static_cast<double>(nCoexist);
        if (f < maxDissim || f > upper) {
          found[rows[r] * perRow + nFound[rows[r]]++] = CellPair{cells[r], cj, nCoexist, f};
        }
      }
    }
    for (int64_t r = 0; r < i1 - i0 && k < nPairs; ++r) {
      for (int64_t q = 0; q < nFound[r]; ++q) {
        slots[k] = found[r * perRow + q];
        ++k;
        if (k == nPairs) {
          stopRow = slots[k - 1].cell1;
          stopCol = slots[k - 1].cell2;
          break;
        }
      }
    }
  }
  // The counts the scan over every pair leaves: each comparison writes both cells'
  // counts, and cell 0 meets every other cell, so once row 0 is done every cell has
  // its count; a scan that stops inside row 0, after the pair (0, stopCol), has
  // written those of the cells up to stopCol only.
  if (ncells >= 2) {
    const int64_t last = stopRow == 0 ? stopCol : ncells - 1;
    for (int64_t c = 0; c <= last; ++c) nSnpsCalled[c] = bits.nCalled[c];
  }
  return slots;
}

int64_t templateChoiceBytes(int64_t ncells, int64_t nPairs) {
  // The slots, the candidates (at most every cell) and the good pairs of a block.
  const int64_t scan = bytesPlus(
      bytesPlus(vectorBytes(nPairs, sizeof(CellPair)), vectorBytes(ncells, sizeof(int64_t))),
      vectorBytes(bytesTimes(kBlockRows, std::min(nPairs, ncells)), sizeof(CellPair)));
  // nSnpsCalled, the (count, cell) pairs of the fallback and the buffer of their
  // stable sort (half as many pairs).
  constexpr int64_t entry = sizeof(std::pair<int64_t, int64_t>);
  const int64_t perCell = bytesPlus(
      bytesPlus(vectorBytes(ncells, sizeof(int64_t)), vectorBytes(ncells, entry)),
      heapBytes(bytesTimes(ncells / 2 + 1, entry)));
  return bytesPlus(scan, perCell);
}

int compareNSnps(const std::pair<int64_t, int64_t>& x, const std::pair<int64_t, int64_t>& y) {
  if (x.first < y.first) return -1;
  if (x.first > y.first) return 1;
  return 0;
}

int64_t findCellBynSNPs(const std::vector<int64_t>& nSnps, double q) {
  const int64_t n = static_cast<int64_t>(nSnps.size());
  if (n == 0) fatal("no cell to choose the template cell from");
  std::vector<std::pair<int64_t, int64_t>> order;
  order.reserve(static_cast<size_t>(n));
  for (int64_t c = 0; c < n; ++c) order.emplace_back(nSnps[c], c);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& x, const auto& y) { return compareNSnps(x, y) < 0; });
  const double at = std::floor(static_cast<double>(n) * q);
  if (!(at >= 0.0 && at < static_cast<double>(n))) {
    fatal("the quantile " + numText(q) + " picks no cell of " + std::to_string(n));
  }
  return order[static_cast<size_t>(at)].second;
}

std::string pairListText(const std::vector<CellPair>& pairs) {
  std::string out = "@[";
  for (size_t s = 0; s < pairs.size(); ++s) {
    if (s > 0) out += ", ";
    const CellPair& p = pairs[s];
    const std::pair<std::string_view, std::string> fields[] = {
        {"cell1", std::to_string(p.cell1)},
        {"cell2", std::to_string(p.cell2)},
        {"coexistSnps", std::to_string(p.coexistSnps)},
        {"dissimilarity", numText(p.dissimilarity)},
    };
    out += recordText(fields);
  }
  out += ']';
  return out;
}

int64_t selectTemplateCell(const GtMtx& gtMtx, int64_t nPairs) {
  return selectTemplateCell(makeGenoBits(gtMtx), nPairs);
}

int64_t selectTemplateCell(const GenoBits& bits, int64_t nPairs) {
  if (bits.ncells == 0) fatal("the Genotype table has no cell to choose the template cell from");
  std::vector<int64_t> nSnpsCalled(static_cast<size_t>(bits.ncells), 0);
  const std::vector<CellPair> slots = findCellPairs(bits, nPairs, nSnpsCalled);
  say("cellPairs: ");
  say(pairListText(slots));
  if (slots[0].coexistSnps == 0) {
    const int64_t c = findCellBynSNPs(nSnpsCalled, 0.85);
    say("no good cell pairs found, template cell is selected by nSNPs ");
    say("selected cell:" + std::to_string(c));
    return c;
  }
  size_t m = 0;
  for (size_t s = 1; s < slots.size(); ++s) {
    if (slots[s].coexistSnps > slots[m].coexistSnps) m = s;
  }
  const CellPair& best = slots[m];
  const int64_t t = nSnpsCalled[best.cell2] < nSnpsCalled[best.cell1] ? best.cell1 : best.cell2;
  say("selected cell: " + std::to_string(t) + " nSnps: " + std::to_string(nSnpsCalled[t]));
  return t;
}

}  // namespace quillon
