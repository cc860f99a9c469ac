// The allele count matrix reader with its size line, in both layouts, and the
// row-by-row layout of what it read.
#include "fuzz_support.hpp"
#include "quillon_sxo.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::scratchDir();
  quillon::fuzz::quietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The dense row is as long as the inner size: both sizes stay small.
  if (!fuzz::sizeLineWithin(bytes, 1 << 16, 1 << 16, int64_t{1} << 32)) return 0;
  const std::string path = fuzz::writeInput("countMtx.mtx", bytes);
  for (bool rowFirst : {true, false}) {
    fuzz::guarded([&] {
      LineReader in;
      if (!in.open(path)) return;
      in.skipLine();
      // As the crossover calling reads it: the first field of the size line is the
      // SNP count; the gamete count (the barcode list's in the program) is the
      // second field here when it is an integer.
      std::string_view line;
      if (!in.next(line)) return;
      const std::vector<std::string_view> fields = splitFields(line);
      if (fields.empty()) in.fail("the size line is blank");
      const int64_t nSnps = sxo::parseToken(fields[0], in);
      const auto second = fields.size() > 1 ? tryParseInt(fields[1]) : std::nullopt;
      const int64_t nCells = second ? *second : 8;
      sxo::CountMtx m = rowFirst ? sxo::makeCountMtx(nSnps, nCells, in)
                                 : sxo::makeCountMtx(nCells, nSnps, in);
      sxo::readCountMtxToSeq(in, m, rowFirst);
      // Lay out every outer index that holds entries, ascending.
      sxo::RowScatter row(m.nInner);
      size_t cursor = 0;
      int64_t sum = 0;
      for (int64_t outer : m.groupOuter) {
        row.load(m, cursor, outer);
        for (uint32_t c : row.touched) sum += row.dense[c] != 0;
        row.clear();
      }
      if (sum < 0) std::abort();
    });
  }
  return 0;
}
