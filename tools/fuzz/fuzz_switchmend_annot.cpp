// switchmend's readers of the phased SNP annotation: the phase column (for the SNP
// count the line count gives, and for counts one off it) and the copy into the
// corrected annotation with the phase flipped between switch sites.
#include "fuzz_support.hpp"
#include "switchmend.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::scratchDir();
  quillon::fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::writeInput("phased_snpAnnot.txt", bytes);
  const std::string outPath = fuzz::scratchDir() + "/corrected_phased_snpAnnot.txt";
  const int64_t lines = fuzz::lineCount(bytes);
  for (int64_t nSnps : {lines - 1, lines - 2, lines}) {
    if (nSnps < 0) continue;
    fuzz::guarded([&] {
      LineReader in;
      if (!in.open(path)) return;
      in.skipLine();
      switchmend::readPhasedSnpAnnot(in, nSnps);
    });
  }
  // Switch sites from the first bytes: up to three SNP indices below the line count.
  std::vector<int64_t> sites;
  for (size_t k = 0; k < 3 && k < size && lines > 0; ++k) sites.push_back(data[k] % lines);
  for (const auto& s : {std::vector<int64_t>{}, sites}) {
    fuzz::guarded([&] { switchmend::writeSwitchedPhase(s, outPath, path); });
  }
  return 0;
}
