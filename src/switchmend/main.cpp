// switchmend: finds switch errors in the phasing and writes a corrected phasing.
#include "arguments.hpp"
#include "libraries.hpp"
#include "switchmend.hpp"

int main(int argc, char** argv) {
  quillon::refuseArguments(argc, argv, "switchmend");
  quillon::loadHtslib(false);
  quillon::switchmend::runAllChromosomes();
  return 0;
}
