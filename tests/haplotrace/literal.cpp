/*
 * Records pairs of cells in index order, picks a template cell from them, and separately infers a
 * genotype row by letting cells vote at each SNP through nearby anchors. The choice rests on two
 * results of the scan, the filled slots and the per-cell counts left in nSnpsCalled, so the scan
 * must run first. The inference takes its template row as an argument and shares no state with the
 * other two.
 */
#include "literal.hpp"

#include <string>

#include "console.hpp"
#include "format.hpp"
#include "infer_missing_snps.hpp"

namespace quillon::test {

std::vector<CellPair> literalFindCellPairs(const GtMtx& gtMtx, int64_t nPairs,
                                           std::vector<int64_t>& nSnpsCalled) {
  const int64_t ncells = static_cast<int64_t>(gtMtx.size());
  std::vector<CellPair> slots(static_cast<size_t>(nPairs));
  int64_t k = 0;
  for (int64_t i = 0; i <= ncells - 2; ++i) {
    if (k == nPairs) break;
    for (int64_t j = i + 1; j <= ncells - 1; ++j) {
      const GenoRow& a = gtMtx[i];
      const GenoRow& b = gtMtx[j];
      int64_t nA = 0, nB = 0, nMatch = 0, nCoexist = 0;
      for (size_t p = 0; p < a.size(); ++p) {
        if (a[p] != gUnknown) ++nA;
        if (b[p] != gUnknown) ++nB;
        if (a[p] != gUnknown && b[p] != gUnknown) {
          ++nCoexist;
          if (a[p] == b[p]) ++nMatch;
        }
      }
      // A cell's count does not depend on its partner, so rewriting it for each pair is harmless.
      // Cells the scan never reaches, because the slots filled first, keep the caller's value.
      nSnpsCalled[i] = nA;
      nSnpsCalled[j] = nB;
      if (nCoexist >= minCoexit) {
        const double f = static_cast<double>(nMatch) / static_cast<double>(nCoexist);
        if (f < maxDissim || f > 1.0 - maxDissim) {
          slots[k] = CellPair{i, j, nCoexist, f};
          ++k;
        }
      }
      if (k == nPairs) break;
    }
  }
  return slots;
}

int64_t literalSelectTemplateCell(const GtMtx& gtMtx, int64_t nPairs) {
  std::vector<int64_t> nSnpsCalled(gtMtx.size(), 0);
  const std::vector<CellPair> slots = literalFindCellPairs(gtMtx, nPairs, nSnpsCalled);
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
    // The strict comparison keeps the earliest slot when several share the largest overlap.
    if (slots[s].coexistSnps > slots[m].coexistSnps) m = s;
  }
  const int64_t c1 = slots[m].cell1;
  const int64_t c2 = slots[m].cell2;
  // On equal counts the second cell wins: 40 and 40 give c2, 41 and 40 give c1.
  const int64_t t = nSnpsCalled[c2] < nSnpsCalled[c1] ? c1 : c2;
  say("selected cell: " + std::to_string(t) + " nSnps: " + std::to_string(nSnpsCalled[t]));
  return t;
}

GenoRow literalInferSnpGeno(const GenoRow& templateGeno, const GtMtx& gtMtx, bool allSnps) {
  GenoRow result = templateGeno;
  const int64_t nsnps = static_cast<int64_t>(gtMtx[0].size());
  for (int64_t i = 0; i < static_cast<int64_t>(templateGeno.size()); ++i) {
    // Anchors are read from templateGeno and never from result, so a genotype inferred at one SNP
    // cannot influence the next.
    if (!allSnps && templateGeno[i] != gUnknown) continue;
    const GenoRow column = sliceColumn(gtMtx, i);
    int64_t type00 = 0;
    int64_t type10 = 0;
    for (int64_t j = 0; j < static_cast<int64_t>(gtMtx.size()); ++j) {
      if (column[j] == gUnknown) continue;
      std::vector<int64_t> snpLD;
      int64_t k = 1;
      int64_t steps = 1;
      // Looks right, then left, one step further each round: for i = 5 at 6, 4, 7, 3. Both sides
      // are tried before the size is tested again, so the list can end one above nAnchorSnps.
      while (static_cast<int64_t>(snpLD.size()) < nAnchorSnps && steps < maxExpand) {
        if (i + k < nsnps && gtMtx[j][i + k] != gUnknown && templateGeno[i + k] != gUnknown) {
          snpLD.push_back(i + k);
        }
        if (i - k >= 0 && gtMtx[j][i - k] != gUnknown && templateGeno[i - k] != gUnknown) {
          snpLD.push_back(i - k);
        }
        ++k;
        ++steps;
      }
      if (static_cast<int64_t>(snpLD.size()) < nAnchorSnps / 2) continue;
      GenoRow cellGeno;
      GenoRow hapGeno;
      for (int64_t x : snpLD) {
        cellGeno.push_back(gtMtx[j][x]);
        hapGeno.push_back(templateGeno[x]);
      }
      const std::array<double, 2> r = matchTemplateHap(cellGeno, hapGeno, 0.1);
      if (i == 1628) {
        say("ithSNP: " + std::to_string(i) + "jth cell: " + std::to_string(j));
        say("snpLD results: " + listText(std::span<const double>(r)));
      }
      if (r[1] > 0.999) {
        // The same call counts for opposite types in the two branches: gREF adds to type10 here
        // and to type00 below.
        if (r[0] == 1.0) {
          if (column[j] == gREF) ++type10;
          if (column[j] == gALT) ++type00;
        } else {
          if (column[j] == gREF) ++type00;
          if (column[j] == gALT) ++type10;
        }
      }
    }
    say("ithSNP: " + std::to_string(i) + " type00: " + std::to_string(type00) +
        ",type10: " + std::to_string(type10));
    result[i] = inferGeno(type00, type10, 0.1, 0.99);
  }
  return result;
}

}  // namespace quillon::test
