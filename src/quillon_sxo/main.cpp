// quillon_sxo: crossover calling with the built-in settings (settings.hpp).
#include "arguments.hpp"
#include "libraries.hpp"
#include "quillon_sxo.hpp"

int main(int argc, char** argv) {
  quillon::refuseArguments(argc, argv, "quillon_sxo");
  quillon::loadRmath();
  quillon::loadHtslib(true);
  quillon::sxo::runAllChromosomes();
  return 0;
}
