// genoprint: writes each chromosome's corrected phasing into a phased genotype VCF.
#include "genoprint.hpp"
#include "libraries.hpp"
#include "vcf_api.hpp"

int main() {
  quillon::loadHtslib(true);
  quillon::genoprint::bindVcfApi();
  quillon::genoprint::runAllChromosomes();
  return 0;
}
