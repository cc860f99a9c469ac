// Runs the phasing main procedure on the files named on the command line, for
// timing from outside (/usr/bin/time -v).
#include <cstdio>

#include "haplotrace.hpp"
#include "libraries.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s MTX SNP_ANNOT PHASED_SNP_ANNOT CELL_VS_TEMPLATE\n", argv[0]);
    return 1;
  }
  quillon::loadHtslib(false);
  return quillon::haplotrace(argv[1], argv[2], argv[3], argv[4]);
}
