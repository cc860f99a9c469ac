// Every main procedure on one small fuzzed file set in a fresh folder. The input is
// split at "=====" lines into the genotype matrix, the SNP annotation, the phased
// SNP annotation (when empty, the one haplotrace wrote), the barcode list, the total
// and ALT count matrices and the reference VCF. Then:
//   haplotrace  on the genotype matrix and the SNP annotation,
//   switchmend  on the genotype matrix and the phased annotation,
//   quillonSXO  on the barcode list, the phased annotation and the count matrices,
//   writePhaseToVCF on the reference VCF and the corrected annotation (the phased
//               one when switchmend stopped).
// Each runs with its built-in settings; a fatal error of one does not stop the others.
#include <filesystem>

#include "../../src/genoprint/settings.hpp"
#include "../../src/haplotrace/settings.hpp"
#include "../../src/quillon_sxo/settings.hpp"
#include "../../src/switchmend/settings.hpp"
#include "fuzz_htslib.hpp"
#include "genoprint.hpp"
#include "haplotrace.hpp"
#include "quillon_sxo.hpp"
#include "switchmend.hpp"

namespace fs = std::filesystem;

namespace {

enum Part { kGtMtx, kSnpAnnot, kPhased, kBarcodes, kTotal, kAlt, kVcf, kParts };

// Genotype tables are dense: keep them small.
constexpr int64_t kMaxSnps = 4096;
constexpr int64_t kMaxCells = 1024;
constexpr int64_t kMaxTable = 1 << 16;

void put(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace quillon;
  fuzz::scratchDir();
  loadRmath();
  loadHtslib(true);
  genoprint::bindVcfApi();
  fuzz::trackHtslibHandles(true);
  fuzz::quietHtslib();
  fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  const std::vector<std::string_view> parts = fuzz::splitParts(data, size, kParts);
  if (!fuzz::sizeLineWithin(parts[kGtMtx], kMaxSnps, kMaxCells, kMaxTable)) return 0;
  if (fuzz::opensAsCram(parts[kBarcodes]) || fuzz::opensAsCram(parts[kVcf])) return 0;

  const std::string dir = fuzz::scratchDir() + "/run/";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir + "sxo/out");
  const std::string mtx = dir + "c_gtMtx.mtx";
  const std::string snpAnnot = dir + "c_snpAnnot.txt";
  const std::string phased = dir + "c_phased_snpAnnot.txt";
  const std::string corrected = dir + "c_corrected_phased_snpAnnot.txt";
  const std::string barcodes = dir + "barcodes.tsv";
  const std::string vcf = dir + "ref.vcf";
  put(mtx, parts[kGtMtx]);
  put(snpAnnot, parts[kSnpAnnot]);
  put(barcodes, parts[kBarcodes]);
  put(vcf, parts[kVcf]);
  put(dir + "sxo/chr1_totalMtx.mtx", parts[kTotal]);
  put(dir + "sxo/chr1_altMtx.mtx", parts[kAlt]);

  const std::string traced = dir + "h_phased_snpAnnot.txt";
  fuzz::guarded([&] { haplotrace(mtx, snpAnnot, traced, dir + "h_cellGenoVersusTemplate.txt"); });
  if (!parts[kPhased].empty()) {
    put(phased, parts[kPhased]);
  } else {
    fs::copy_file(traced, phased, ec);
  }

  const bool mended = fuzz::guarded([&] {
    namespace ms = switchmend::settings;
    switchmend::switchmend(mtx, phased, corrected, dir + "c_switch_score.txt", ms::maxContextSnps,
                           ms::minBlockSites, ms::minSwitchScore);
  });

  if (mended) {
    // The corrected annotation is the phased one line for line.
    bool okIn = false;
    bool okOut = false;
    const int64_t in = fuzz::lineCount(readWholeFile(phased, okIn));
    const int64_t out = fuzz::lineCount(readWholeFile(corrected, okOut));
    if (!okOut || in != out) {
      fuzz::finding("switchmend wrote " + std::to_string(out) + " corrected lines for " +
                    std::to_string(in) + " phased lines");
    }
  }

  fs::copy_file(phased, dir + "sxo/chr1_phased_snpAnnot.txt", ec);
  const bool called = fuzz::guardedHtslib([&] {
    namespace ss = sxo::settings;
    const sxo::BarcodeTable table = sxo::readBarcodeList(barcodes);
    sxo::quillonSXO(table, dir + "sxo/", dir + "sxo/out/", {"chr1"}, ss::initProbs, ss::altFracRef,
                    ss::altFracAlt, ss::recombRate);
  });
  if (called) {
    for (const char* suffix : {"_vi.mtx", "_altCount.mtx", "_totalCount.mtx"}) {
      fuzz::checkWrittenMtx(dir + "sxo/out/chr1" + suffix);
    }
  }

  const std::string phasedVcf = dir + "c_corrected_phased_snpAnnot.vcf.gz";
  const bool printed = fuzz::guardedHtslib([&] {
    namespace gs = genoprint::settings;
    genoprint::writePhaseToVCF(vcf, phasedVcf, mended ? corrected : phased, gs::threads,
                               std::string(gs::headerLine));
  });
  if (printed) fuzz::checkWrittenVcf(phasedVcf, vcf);
  return 0;
}
