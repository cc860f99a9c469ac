// genoprint's built-in settings: there is no command line.
#pragma once

#include <array>
#include <string_view>

namespace quillon::genoprint::settings {

// One run of writePhaseToVCF per chromosome, in this order.
inline constexpr std::array<std::string_view, 1> chromosomes = {"chr8"};

// Reference SNP VCF: refVcfPrefix + chromosome + ".vcf.gz" (relative to the working directory).
inline constexpr std::string_view refVcfPrefix = "data/swapped/example_snps.";
// Corrected phased SNP annotation and phased genotype VCF live here.
inline constexpr std::string_view swphaseDir = "data/example/quillon/swphase/";

inline constexpr std::string_view refVcfSuffix = ".vcf.gz";
inline constexpr std::string_view phasedAnnotSuffix = "_corrected_phased_snpAnnot.txt";
inline constexpr std::string_view phasedVcfSuffix = "_corrected_phased_snpAnnot.vcf.gz";

// htslib worker threads for decoding the reference VCF (0: none set).
inline constexpr int threads = 1;
// The meta-information line added to the output header.
inline constexpr std::string_view headerLine = "##quillon_v0.1=phase";
// Every console line is printed only while this is true.
inline constexpr bool debug = true;

}  // namespace quillon::genoprint::settings
