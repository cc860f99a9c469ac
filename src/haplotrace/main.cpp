// haplotrace: phases the SNPs of every built-in chromosome (see settings.hpp).
#include "haplotrace.hpp"
#include "libraries.hpp"

int main() {
  quillon::loadHtslib(false);
  quillon::runAllChromosomes();
  return 0;
}
