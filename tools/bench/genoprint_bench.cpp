// Runs genoprint's merge on the paths given: genoprint_bench IVCF OVCF ANNOT.
// The console lines go to standard output (the bench driver redirects them).
#include <string>

#include "fatal.hpp"
#include "genoprint.hpp"
#include "libraries.hpp"
#include "vcf_api.hpp"

int main(int argc, char** argv) {
  if (argc != 4) quillon::fatal("usage: genoprint_bench REFERENCE_VCF OUTPUT_VCF PHASED_ANNOTATION");
  quillon::loadHtslib(true);
  quillon::genoprint::bindVcfApi();
  return quillon::genoprint::writePhaseToVCF(argv[1], argv[2], argv[3], 1, "##quillon_v0.1=phase");
}
