#include "infer_missing_snps.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "console.hpp"
#include "fatal.hpp"
#include "format.hpp"

namespace quillon {

GenoRow sliceColumn(const GtMtx& gtMtx, int64_t colIndex) {
  GenoRow column;
  column.reserve(gtMtx.size());
  for (const GenoRow& row : gtMtx) {
    if (colIndex < 0 || colIndex >= static_cast<int64_t>(row.size())) {
      fatal("SNP index " + std::to_string(colIndex) + " is outside a row of the Genotype table");
    }
    column.push_back(row[static_cast<size_t>(colIndex)]);
  }
  return column;
}

std::array<double, 2> matchTemplateHapCounts(int64_t n, int64_t m, double e) {
  const double same = intPow(e, n - m) * intPow(1 - e, m);
  const double other = intPow(e, m) * intPow(1 - e, n - m);
  if (same > other) return {0.0, same / (same + other)};
  if (same == other) return {-1.0, 0.5};
  return {1.0, other / (same + other)};
}

std::array<double, 2> matchTemplateHap(const GenoRow& cellGeno, const GenoRow& templateGeno,
                                       double errorRate) {
  if (cellGeno.size() != templateGeno.size()) {
    fatal("the genotypes matched against the template haplotype differ in length");
  }
  int64_t m = 0;
  for (size_t p = 0; p < cellGeno.size(); ++p) {
    if (cellGeno[p] == templateGeno[p]) ++m;
  }
  return matchTemplateHapCounts(static_cast<int64_t>(cellGeno.size()), m, errorRate);
}

Genotype inferGeno(int64_t type00, int64_t type10, double errorRate, double cutoff) {
  const double likeRef = intPow(errorRate, type10) * intPow(1 - errorRate, type00);
  const double likeAlt = intPow(errorRate, type00) * intPow(1 - errorRate, type10);
  const double pRef = likeRef / (likeRef + likeAlt);
  const double pAlt = 1 - pRef;
  const double top = (pRef >= pAlt || std::isnan(pAlt)) ? pRef : pAlt;
  if (top > cutoff) {
    say("posterior_prob: " + numText(top));
    if (pRef > pAlt) {
      say("returned inferred geno: gREF");
      return gREF;
    }
    say("returned inferred geno: gALT");
    return gALT;
  }
  return gUnknown;
}

GenoRow inferSnpGeno(const GenoRow& templateGeno, const GtMtx& gtMtx, bool allSnps) {
  return inferSnpGeno(templateGeno, makeGenoBits(gtMtx), allSnps);
}

namespace {

// SNPs per chunk of a pass, whole words: the chunk's counts stay in cache.
constexpr int64_t kChunkWords = 64;
// Words on either side of a chunk that can hold its SNPs' anchors.
constexpr int64_t reachWords = (maxExpand - 1) / 64 + 1;

// The votes at one SNP of a chunk.
struct Votes {
  int64_t type00 = 0;
  int64_t type10 = 0;
};

// A cell that reached the haplotype comparison at the diagnostic SNP, with its result.
struct Diagnostic {
  int64_t cell;
  const std::array<double, 2>* match;
};

// "ithSNP: 12 type00: 3,type10: 0"
void sayCounts(std::string& line, int64_t snp, int64_t type00, int64_t type10) {
  char digits[24];
  auto put = [&](int64_t value) {
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  line.assign("ithSNP: ");
  put(snp);
  line += " type00: ";
  put(type00);
  line += ",type10: ";
  put(type10);
  say(line);
}

}  // namespace

// The SNPs are taken a chunk at a time; within a chunk the cells are taken one
// after the other, and each casts its votes at the SNPs of the chunk it is called
// at; then the counts and lines of the chunk's SNPs follow in SNP order. A cell's
// anchors at SNP i are the SNPs called in both the cell and the input haplotype,
// in the order of the outward search from i (right before left at equal distance,
// at most maxExpand - 1 SNPs away), up to the step that brings their number to
// nAnchorSnps: the search walks the cell's sorted list of such SNPs from i outwards.
GenoRow inferSnpGeno(const GenoRow& templateGeno, const GenoBits& bits, bool allSnps) {
  const int64_t nsnps = bits.nsnps;
  if (bits.ncells == 0) fatal("the Genotype table has no cell to infer the template haplotype from");
  if (static_cast<int64_t>(templateGeno.size()) != nsnps) {
    fatal("the template haplotype and the Genotype table differ in length");
  }
  const int64_t nw = bits.snpWords;
  std::vector<uint64_t> tmplCalled(static_cast<size_t>(nw));
  std::vector<uint64_t> tmplAlt(static_cast<size_t>(nw));
  packGenoRow(templateGeno, tmplCalled.data(), tmplAlt.data());

  // The result of the haplotype match for every (anchors, matches): at most
  // nAnchorSnps + 1 anchors, when both sides add one in the last step.
  constexpr int64_t kMaxAnchors = nAnchorSnps + 1;
  std::array<double, 2> hap[kMaxAnchors + 1][kMaxAnchors + 1];
  for (int64_t n = 0; n <= kMaxAnchors; ++n) {
    for (int64_t m = 0; m <= n; ++m) hap[n][m] = matchTemplateHapCounts(n, m, inferErrorRate);
  }

  std::vector<Votes> votes(static_cast<size_t>(kChunkWords * 64));
  std::vector<Diagnostic> diagnostics;  // the cells compared at the diagnostic SNP, in order
  std::vector<int64_t> anchorSnp;
  std::vector<uint8_t> anchorMatch;
  constexpr int64_t kFarLeft = INT64_MIN / 4;
  constexpr int64_t kFarRight = INT64_MAX / 4;
  std::string countsLine;
  GenoRow result = templateGeno;

  for (int64_t w0 = 0; w0 < nw; w0 += kChunkWords) {
    const int64_t w1 = std::min(w0 + kChunkWords, nw);
    const int64_t s0 = w0 * 64;
    const int64_t s1 = std::min(w1 * 64, nsnps);
    std::fill(votes.begin(), votes.end(), Votes{});
    // Anchors lie in these words; any farther than maxExpand - 1 are never taken.
    const int64_t a0 = std::max<int64_t>(w0 - reachWords, 0);
    const int64_t a1 = std::min(w1 + reachWords, nw);
    for (int64_t j = 0; j < bits.ncells; ++j) {
      const uint64_t* called = bits.calledRow(j);
      const uint64_t* alt = bits.altRow(j);
      // The sorted anchors between two sentinels too far away to be taken.
      anchorSnp.assign(1, kFarLeft);
      anchorMatch.assign(1, 0);
      for (int64_t w = a0; w < a1; ++w) {
        const uint64_t same = ~(alt[w] ^ tmplAlt[w]);
        for (uint64_t x = called[w] & tmplCalled[w]; x != 0; x &= x - 1) {
          const int b = std::countr_zero(x);
          anchorSnp.push_back(w * 64 + b);
          anchorMatch.push_back(static_cast<uint8_t>(same >> b & 1));
        }
      }
      anchorSnp.push_back(kFarRight);
      anchorMatch.push_back(0);
      const int64_t* anchor = anchorSnp.data();
      const uint8_t* match = anchorMatch.data();
      int64_t next = 1;  // the first anchor to the right of the SNP
      for (int64_t w = w0; w < w1; ++w) {
        const uint64_t voting = called[w] & (allSnps ? ~uint64_t{0} : ~tmplCalled[w]);
        for (uint64_t x = voting; x != 0; x &= x - 1) {
          const int bit = std::countr_zero(x);
          const int64_t i = w * 64 + bit;
          while (anchor[next] <= i) ++next;
          int64_t r = next;
          int64_t l = next - 1;
          if (anchor[l] == i) --l;  // the SNP itself is never an anchor
          int64_t n = 0;
          int64_t m = 0;
          // One step of the search: the nearer side, or both at equal distance.
          while (n < nAnchorSnps) {
            const int64_t toRight = anchor[r] - i;
            const int64_t toLeft = i - anchor[l];
            if (std::min(toRight, toLeft) >= maxExpand) break;
            const int64_t takeRight = toRight <= toLeft;
            const int64_t takeLeft = toLeft <= toRight;
            m += (match[r] & takeRight) + (match[l] & takeLeft);
            n += takeRight + takeLeft;
            r += takeRight;
            l -= takeLeft;
          }
          if (n < nAnchorSnps / 2) continue;

          const std::array<double, 2>& h = hap[n][m];
          if (i == diagnosticSnp) diagnostics.push_back(Diagnostic{j, &h});
          if (h[1] > voteThreshold) {
            const bool cellAlt = (alt[w] >> bit & 1) != 0;
            Votes& v = votes[static_cast<size_t>(i - s0)];
            // A cell on the other haplotype votes for the opposite allele.
            if (h[0] == 1.0) {
              ++(cellAlt ? v.type00 : v.type10);
            } else {
              ++(cellAlt ? v.type10 : v.type00);
            }
          }
        }
      }
    }
    for (int64_t i = s0; i < s1; ++i) {
      if (!allSnps && templateGeno[i] != gUnknown) continue;
      if (i == diagnosticSnp) {
        for (const Diagnostic& d : diagnostics) {
          say("ithSNP: " + std::to_string(i) + "jth cell: " + std::to_string(d.cell));
          say("snpLD results: " + listText(std::span<const double>(*d.match)));
        }
      }
      const Votes& v = votes[static_cast<size_t>(i - s0)];
      sayCounts(countsLine, i, v.type00, v.type10);
      result[i] = inferGeno(v.type00, v.type10, inferErrorRate, callCutoff);
    }
  }
  return result;
}

int64_t inferPassBytes(int64_t ncells, int64_t nsnps) {
  const int64_t words = nsnps / 64 + (nsnps % 64 != 0 ? 1 : 0);
  // The template's bits, the votes of one chunk and the anchors of one cell around
  // it (a chunk and the reach on both sides, twice for the growth of the vectors).
  constexpr int64_t anchors = 2 * ((kChunkWords + 2 * reachWords) * 64 + 2);
  int64_t bytes = bytesPlus(bytesTimes(2, vectorBytes(words, sizeof(uint64_t))),
                            vectorBytes(kChunkWords * 64, sizeof(Votes)));
  bytes = bytesPlus(bytes, vectorBytes(anchors, sizeof(int64_t) + sizeof(uint8_t)));
  // At most one diagnostic entry per cell, twice for growth.
  if (nsnps > diagnosticSnp) {
    bytes = bytesPlus(bytes, vectorBytes(bytesTimes(2, ncells), sizeof(Diagnostic)));
  }
  return bytes;
}

}  // namespace quillon
