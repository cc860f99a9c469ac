// genoprint's reference SNP VCF: the whole merge of a fuzzed reference VCF (plain,
// gzip or BGZF, or BCF) with a fixed corrected phased SNP annotation, into a
// bgzip-compressed VCF and into a BCF.
#include <cstdio>

#include "../../src/genoprint/settings.hpp"
#include "fuzz_htslib.hpp"
#include "genoprint.hpp"

namespace {

// Phased positions 100, 200, ..., 1000 on alternating phases, with unphased ones
// between them.
constexpr std::string_view kAnnot =
    "POS\tREF\tALT\tPhase\n"
    "100\tA\tC\t0\n150\tA\tC\t-1\n200\tG\tT\t1\n300\tC\tG\t0\n400\tT\tA\t1\n"
    "450\tT\tA\t-1\n500\tG\tA\t0\n600\tA\tT\t1\n700\tA\tT\t0\n800\tA\tT\t1\n"
    "900\tA\tT\t0\n1000\tA\tT\t1\n";

std::string g_annot;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace quillon;
  fuzz::scratchDir();
  loadHtslib(true);
  genoprint::bindVcfApi();
  fuzz::trackHtslibHandles(true);
  fuzz::quietHtslib();
  fuzz::quietConsole();
  g_annot = fuzz::writeInput("corrected_phased_snpAnnot.txt", kAnnot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  namespace gs = genoprint::settings;
  if (fuzz::opensAsCram({reinterpret_cast<const char*>(data), size})) return 0;
  const std::string ref = fuzz::writeInput("ref.vcf", {reinterpret_cast<const char*>(data), size});
  for (const char* out : {"/out.vcf.gz", "/out.bcf"}) {
    const std::string path = fuzz::scratchDir() + out;
    std::remove(path.c_str());
    // A fatal stop is checked too: the handles left open are closed then, as the
    // program's fatal exit closes the output, and the output must read back whole
    // with the records written before the stop.
    fuzz::guardedHtslib([&] {
      genoprint::writePhaseToVCF(ref, path, g_annot, gs::threads, std::string(gs::headerLine));
    });
    if (std::FILE* written = std::fopen(path.c_str(), "rb")) {
      std::fclose(written);
      fuzz::checkWrittenVcf(path, ref);
    }
  }
  return 0;
}
