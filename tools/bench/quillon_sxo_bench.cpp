// Benchmark driver of quillon_sxo: the main procedure on paths from the command line,
// with the built-in model settings.
//   quillon_sxo_bench BARCODE_LIST PHASE_DIR OUT_DIR CHROM [CHROM...]
#include <cstdio>
#include <string>
#include <vector>

#include "libraries.hpp"
#include "quillon_sxo.hpp"
#include "settings.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: quillon_sxo_bench BARCODE_LIST PHASE_DIR OUT_DIR CHROM [CHROM...]\n", stderr);
    return 1;
  }
  quillon::loadRmath();
  quillon::loadHtslib(true);
  namespace s = quillon::sxo::settings;
  const quillon::sxo::BarcodeTable barcodes = quillon::sxo::readBarcodeList(argv[1]);
  const std::vector<std::string> chrs(argv + 4, argv + argc);
  quillon::sxo::quillonSXO(barcodes, argv[2], argv[3], chrs, s::initProbs, s::altFracRef,
                           s::altFracAlt, s::recombRate);
  return 0;
}
