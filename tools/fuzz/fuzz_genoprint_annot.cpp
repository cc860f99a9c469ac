// genoprint's reader of the corrected phased SNP annotation: readNextPhased to the
// end of the stream, then the whole merge against a fixed small reference VCF.
#include "fuzz_htslib.hpp"
#include "genoprint.hpp"
#include "../../src/genoprint/settings.hpp"
#include "vcf_api.hpp"

namespace {

constexpr std::string_view kReference =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr8,length=1000000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
    "chr8\t100\t.\tA\tC\t.\t.\t.\tGT\t0/1\n"
    "chr8\t200\trs2\tG\tT\t50\tPASS\t.\tGT:DP\t0/1:7\n"
    "chr8\t300\t.\tC\tG\t.\t.\t.\tGT\t0/1\n"
    "chr8\t300\t.\tC\tA\t.\t.\t.\tGT\t0/1\n"
    "chr8\t400\t.\tT\tA\t.\t.\t.\tGT\t0/1\n";

std::string g_reference;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::scratchDir();
  quillon::loadHtslib(true);
  quillon::genoprint::bindVcfApi();
  quillon::fuzz::trackHtslibHandles(true);
  quillon::fuzz::quietHtslib();
  quillon::fuzz::quietConsole();
  g_reference = quillon::fuzz::writeInput("ref.vcf", kReference);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  const std::string path =
      fuzz::writeInput("corrected_phased_snpAnnot.txt", {reinterpret_cast<const char*>(data), size});
  fuzz::guarded([&] {
    LineReader in;
    if (!in.open(path)) return;
    in.skipLine();
    // Every call reads at least one line while lines are left.
    for (int calls = 0; !in.atEnd() && calls < 100000; ++calls) genoprint::readNextPhased(in);
    genoprint::readNextPhased(in);
  });
  const std::string out = fuzz::scratchDir() + "/out.vcf";
  fuzz::guardedHtslib([&] {
    genoprint::writePhaseToVCF(g_reference, out, path, genoprint::settings::threads,
                               std::string(genoprint::settings::headerLine));
  });
  // After a fatal stop too (the handles left open are closed then, as the program's
  // fatal exit closes the output): the header and the records written before it.
  fuzz::checkWrittenVcf(out, g_reference);
  return 0;
}
