// quillon_sxo's reader of the phased SNP annotation: the SNP walk of the main
// procedure over a fuzzed annotation, with fixed small count matrices and barcodes.
#include <filesystem>

#include "fuzz_support.hpp"
#include "quillon_sxo.hpp"

namespace {

// Nine SNPs, four gametes; rows 5..9 of the total matrix come in file order out of
// order, row 3 has no ALT entry, row 7 has a zero total.
constexpr std::string_view kTotal =
    "%%MatrixMarket matrix coordinate integer general\n"
    "9 4 16\n"
    "1 1 1\n1 2 8\n2 1 1\n2 2 8\n3 1 5\n4 1 2\n4 2 6\n"
    "6 2 8\n6 1 1\n5 2 9\n5 3 3\n7 2 0\n8 1 2\n8 2 7\n9 1 7\n9 4 3\n";
constexpr std::string_view kAlt =
    "%%MatrixMarket matrix coordinate integer general\n"
    "9 4 11\n"
    "2 1 1\n2 2 8\n5 2 9\n5 3 1\n6 1 1\n6 2 8\n7 2 4\n7 3 2\n8 1 2\n9 2 6\n9 4 3\n";

std::string g_phaseDir;
std::string g_outDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace quillon;
  fuzz::scratchDir();
  loadRmath();
  loadHtslib(true);
  fuzz::quietConsole();
  fuzz::writeInput("sxo/chr1_totalMtx.mtx", kTotal);
  fuzz::writeInput("sxo/chr1_altMtx.mtx", kAlt);
  g_phaseDir = fuzz::scratchDir() + "/sxo/";
  g_outDir = g_phaseDir + "out/";
  std::filesystem::create_directories(g_outDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  fuzz::writeInput("sxo/chr1_phased_snpAnnot.txt", {reinterpret_cast<const char*>(data), size});
  const sxo::BarcodeTable barcodes = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}};
  const bool ok = fuzz::guarded([&] {
    sxo::quillonSXO(barcodes, g_phaseDir, g_outDir, {"chr1"}, {0.5, 0.5}, 0.1, 0.9, 0.001);
  });
  if (ok) {
    for (const char* suffix : {"_vi.mtx", "_altCount.mtx", "_totalCount.mtx"}) {
      fuzz::checkWrittenMtx(g_outDir + "chr1" + suffix);
    }
  }
  return 0;
}
