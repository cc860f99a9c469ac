// The genotype matrix reader with its size line, in both layouts.
#include "fuzz_support.hpp"
#include "utils.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon;
  const std::string path = fuzz::writeInput("gtMtx.mtx", {reinterpret_cast<const char*>(data), size});
  for (bool rowFirst : {true, false}) {
    fuzz::guarded([&] {
      LineReader in;
      if (!in.open(path)) return;
      in.skipLine();
      MtxSize s = readSizeLine(in);
      // Keep the table small enough for the fuzzer's memory limit.
      if (s.rows > 4096 || s.cols > 4096 || s.rows * s.cols > (1 << 22)) return;
      GtMtx m = makeGtMtx(rowFirst ? s.rows : s.cols, rowFirst ? s.cols : s.rows, in);
      readGtMtxToSeq(in, m, rowFirst);
    });
  }
  return 0;
}
