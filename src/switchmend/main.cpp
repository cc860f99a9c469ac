// switchmend: finds switch errors in the phasing and writes a corrected phasing.
#include "libraries.hpp"
#include "switchmend.hpp"

int main() {
  quillon::loadHtslib(false);
  quillon::switchmend::runAllChromosomes();
  return 0;
}
