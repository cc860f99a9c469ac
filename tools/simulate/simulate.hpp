// Deterministic simulator of one chromosome of single-gamete sequencing data of one
// heterozygous individual: the input files of the four programs plus the truth they
// should recover. A development tool; the same config always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

struct SimConfig {
  int64_t nSnps = 30000;
  int64_t nGametes = 300;
  double coverage = 0.03;  // probability a SNP is covered in a gamete
  double meanDepth = 1.5;  // mean reads at a covered SNP, at least 1: 1 + Poisson(meanDepth-1)
  double readError = 0.01;
  double meanCrossovers = 1.0;  // Poisson per gamete
  int64_t chromLength = 100000000;
  uint64_t seed = 1;
  std::string chrom = "chr1";
  std::string sample = "donor";
};

// Why a config is refused, or "" when it is usable.
std::string checkSimConfig(const SimConfig& cfg);

// Writes into outDir (created if missing):
//   <chrom>_gtMtx.mtx, <chrom>_snpAnnot.txt, <chrom>_totalMtx.mtx, <chrom>_altMtx.mtx,
//   barcodes.tsv, <chrom>.vcf.gz, truth_haplotype.txt, truth_crossovers.txt.
// Throws std::invalid_argument for a refused config (the checkSimConfig text) and
// std::runtime_error naming the path when a file cannot be written.
void simulate(const SimConfig& cfg, const std::string& outDir);

}  // namespace quillon
