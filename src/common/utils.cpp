#include "utils.hpp"

#include <new>
#include <string>

#include "fatal.hpp"

namespace quillon {

Genotype toBinaryGeno(int64_t code, std::string_view encoding) {
  if (encoding == "01") {
    switch (code) {
      case 1: return gALT;
      case 0: return gREF;
      case -1: return gUnknown;
      default: fatal("mtx file geno is not 0,1 or -1");
    }
  }
  switch (code) {
    case 1: return gREF;
    case 2: return gALT;
    default: fatal("mtx file geno is not 1 or 2");
  }
}

std::string_view genoText(Genotype g) {
  switch (g) {
    case gREF: return "0";
    case gALT: return "1";
    default: return "-1";
  }
}

GtMtx makeGtMtx(int64_t rows, int64_t cols, const LineReader& source) {
  if (rows < 0 || cols < 0) source.fail("the size line holds a negative count");
  try {
    return GtMtx(static_cast<size_t>(rows), GenoRow(static_cast<size_t>(cols), gUnknown));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  source.fail("a genotype table of " + std::to_string(rows) + " x " + std::to_string(cols) +
              " does not fit in memory");
}

int readGtMtxToSeq(LineReader& in, GtMtx& gtMtx, bool rowFirst) {
  const int64_t outer = static_cast<int64_t>(gtMtx.size());
  const int64_t inner = outer > 0 ? static_cast<int64_t>(gtMtx[0].size()) : 0;
  const int64_t nSnps = rowFirst ? outer : inner;
  const int64_t nCells = rowFirst ? inner : outer;
  std::string_view line;
  std::vector<int64_t> values;
  while (in.next(line)) {
    parseInts(line, in, values);
    if (values.empty()) in.fail("blank line in the entries");
    if (values.size() < 3) in.fail("an entry line needs three fields");
    const int64_t s = values[0];
    const int64_t c = values[1];
    if (s < 1 || s > nSnps) {
      in.fail("SNP index " + std::to_string(s) + " is outside 1.." + std::to_string(nSnps));
    }
    if (c < 1 || c > nCells) {
      in.fail("cell index " + std::to_string(c) + " is outside 1.." + std::to_string(nCells));
    }
    const Genotype g = toBinaryGeno(values[2], "12");
    if (rowFirst) {
      gtMtx[s - 1][c - 1] = g;
    } else {
      gtMtx[c - 1][s - 1] = g;
    }
  }
  return 0;
}

MtxSize readSizeLine(LineReader& in) {
  std::string_view line;
  if (!in.next(line)) fatalAt(in.path(), in.lineNo() + 1, "the size line is missing");
  std::vector<int64_t> values;
  parseInts(line, in, values);
  if (values.size() < 3) in.fail("the size line needs three numbers");
  return MtxSize{values[0], values[1], values[2]};
}

}  // namespace quillon
