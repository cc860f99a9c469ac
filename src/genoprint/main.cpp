// genoprint: writes each chromosome's corrected phasing into a phased genotype VCF.
#include "arguments.hpp"
#include "genoprint.hpp"
#include "libraries.hpp"
#include "vcf_api.hpp"

int main(int argc, char** argv) {
  quillon::refuseArguments(argc, argv, "genoprint");
  quillon::loadHtslib(true);
  quillon::genoprint::bindVcfApi();
  quillon::genoprint::runAllChromosomes();
  return 0;
}
