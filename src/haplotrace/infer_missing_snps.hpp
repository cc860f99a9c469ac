// The inference of the template haplotype: at every SNP each called cell whose
// nearby anchor SNPs match the template haplotype (or its complement) votes for
// its allele (or the other one), and the votes give a call by posterior.
#pragma once

#include <array>
#include <cstdint>

#include "geno_bits.hpp"
#include "utils.hpp"

namespace quillon {

// Anchor SNPs sought for one cell around one SNP; a cell needs nAnchorSnps / 2 to vote.
inline constexpr int64_t nAnchorSnps = 10;
// The anchor search makes at most maxExpand - 1 steps to either side.
inline constexpr int64_t maxExpand = 1000;

// The constants of the call sites.
inline constexpr double inferErrorRate = 0.1;      // haplotype match and call
inline constexpr double voteThreshold = 0.999;     // a cell votes above this posterior
inline constexpr double callCutoff = 0.99;         // a SNP is called above this posterior
inline constexpr int64_t diagnosticSnp = 1628;     // SNP whose votes are printed

// Every row's entry at colIndex, in row order.
GenoRow sliceColumn(const GtMtx& gtMtx, int64_t colIndex);

// (haplotype, posterior): (0.0, p) when the cell carries the template haplotype at
// the anchors, (1.0, p) when it carries the other one, (-1.0, 0.5) when undecided.
std::array<double, 2> matchTemplateHap(const GenoRow& cellGeno, const GenoRow& templateGeno,
                                       double errorRate);
// The same from the number of anchors and of matching anchors.
std::array<double, 2> matchTemplateHapCounts(int64_t nAnchors, int64_t nMatches,
                                             double errorRate);

// The call from type00 REF votes and type10 ALT votes; prints the posterior and
// the call when the posterior is above the cutoff, else returns gUnknown silently.
Genotype inferGeno(int64_t type00, int64_t type10, double errorRate, double cutoff);

// Bytes that one pass takes at most beside the bit sets and the haplotype it
// returns, for a table of ncells x nsnps (saturating, see bytesTimes).
int64_t inferPassBytes(int64_t ncells, int64_t nsnps);

// One pass: a new haplotype, every SNP inferred with allSnps, only the ones that
// templateGeno lacks without it. Prints the lines of the pass.
GenoRow inferSnpGeno(const GenoRow& templateGeno, const GtMtx& gtMtx, bool allSnps);
// The same on the bit sets of the table.
GenoRow inferSnpGeno(const GenoRow& templateGeno, const GenoBits& bits, bool allSnps);

}  // namespace quillon
