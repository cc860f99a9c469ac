// Bit sets of a cell-major Genotype table, for the pair scan of the template choice
// and the anchor search of the inference: per cell one "called" and one "ALT" bit
// per SNP, 64 SNPs a word. Two bits per call, a quarter of the table itself.
#pragma once

#include <cstdint>
#include <vector>

#include "utils.hpp"

namespace quillon {

struct GenoBits {
  int64_t ncells = 0;
  int64_t nsnps = 0;
  int64_t snpWords = 0;          // words of one cell's row: nsnps / 64 rounded up
  std::vector<uint64_t> called;  // [cell * snpWords + snp / 64], bit snp % 64: not gUnknown
  std::vector<uint64_t> alt;     // the same layout, bit set for gALT
  std::vector<int64_t> nCalled;  // every cell's called-SNP count

  const uint64_t* calledRow(int64_t cell) const { return called.data() + cell * snpWords; }
  const uint64_t* altRow(int64_t cell) const { return alt.data() + cell * snpWords; }
};

// The bit sets of gtMtx ([cell][snp], all rows of one length).
GenoBits makeGenoBits(const GtMtx& gtMtx);

// The bits of one row of Genotype (a cell's row or a haplotype).
void packGenoRow(const GenoRow& row, uint64_t* called, uint64_t* alt);

// Bytes that makeGenoBits takes for a table of this size (saturating, see bytesTimes).
int64_t genoBitsBytes(int64_t ncells, int64_t nsnps);

}  // namespace quillon
