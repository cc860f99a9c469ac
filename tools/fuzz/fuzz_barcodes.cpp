// The barcode list, read through htslib's text reader (plain or compressed).
#include "fuzz_htslib.hpp"
#include "quillon_sxo.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::scratchDir();
  quillon::loadHtslib(true);
  quillon::fuzz::trackHtslibHandles(false);
  quillon::fuzz::quietHtslib();
  quillon::fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  if (fuzz::opensAsCram({reinterpret_cast<const char*>(data), size})) return 0;
  const std::string path = fuzz::writeInput("barcodes.tsv", {reinterpret_cast<const char*>(data), size});
  fuzz::guardedHtslib([&] {
    const sxo::BarcodeTable table = sxo::readBarcodeList(path);
    const auto n = static_cast<int64_t>(table.size());
    for (const auto& [barcode, index] : table) {
      if (index < 0 || index >= n) std::abort();  // the list promises indices below n
    }
  });
  return 0;
}
