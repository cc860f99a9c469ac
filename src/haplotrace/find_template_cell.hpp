// The choice of the template cell: the better-called cell of the good cell pair
// with the most co-called SNPs, or the cell at the 0.85 quantile of called-SNP
// counts when no good cell pair exists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geno_bits.hpp"
#include "utils.hpp"

namespace quillon {

// A good cell pair shares at least minCoexit called SNPs and agrees at a fraction
// of them below maxDissim or above 1 - maxDissim.
inline constexpr int64_t minCoexit = 1000;
inline constexpr double maxDissim = 0.0099;

// One slot of the pair scan; an empty slot is all zero.
struct CellPair {
  int64_t cell1 = 0;
  int64_t cell2 = 0;
  int64_t coexistSnps = 0;
  double dissimilarity = 0.0;  // the agreement fraction nMatch / nCoexist
};

// nA, nB, nMatch, nCoexist of two rows of equal length.
std::array<int64_t, 4> countCoexistMatch(const GenoRow& a, const GenoRow& b);

// The first nPairs good cell pairs in row-major pair order (empty slots after
// them). nSnpsCalled (one entry per cell) receives the called-SNP count of every
// cell that took part in a comparison.
std::vector<CellPair> findCellPairs(const GtMtx& gtMtx, int64_t nPairs,
                                    std::vector<int64_t>& nSnpsCalled);
std::vector<CellPair> findCellPairs(const GenoBits& bits, int64_t nPairs,
                                    std::vector<int64_t>& nSnpsCalled);

// Bytes that selectTemplateCell takes at most beside the bit sets it is given, for a
// table of ncells cells (saturating, see bytesTimes): the pair scan's slots, its
// candidates and the good pairs of a block of rows, nSnpsCalled and the fallback's
// sorted counts.
int64_t templateChoiceBytes(int64_t ncells, int64_t nPairs);

// -1, 0 or 1 as the count (first member) of x is below, equal to or above y's.
int compareNSnps(const std::pair<int64_t, int64_t>& x, const std::pair<int64_t, int64_t>& y);

// The cell at entry floor(n q) of the cells stably sorted by called-SNP count.
int64_t findCellBynSNPs(const std::vector<int64_t>& nSnps, double q);

// The pair list text: "@[(cell1: 0, cell2: 4, coexistSnps: 1000, dissimilarity: 0.995), ...]".
std::string pairListText(const std::vector<CellPair>& pairs);

// The template cell's index; prints the lines of the choice.
int64_t selectTemplateCell(const GtMtx& gtMtx, int64_t nPairs);
int64_t selectTemplateCell(const GenoBits& bits, int64_t nPairs);

}  // namespace quillon
