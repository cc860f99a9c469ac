// haplotrace: phases the SNPs of every built-in chromosome (see settings.hpp).
#include "arguments.hpp"
#include "haplotrace.hpp"
#include "libraries.hpp"

int main(int argc, char** argv) {
  quillon::refuseArguments(argc, argv, "haplotrace");
  quillon::loadHtslib(false);
  quillon::runAllChromosomes();
  return 0;
}
