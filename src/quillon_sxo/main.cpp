// quillon_sxo: crossover calling with the built-in settings (settings.hpp).
#include "libraries.hpp"
#include "quillon_sxo.hpp"

int main() {
  quillon::loadRmath();
  quillon::loadHtslib(true);
  quillon::sxo::runAllChromosomes();
  return 0;
}
