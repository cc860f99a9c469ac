// What the programs share about genotypes: the Genotype type, the Genotype table
// and the genotype matrix reader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "textio.hpp"

namespace quillon {

// One cell's call at one SNP, one byte. The matrix value of a call is its ordinal;
// its text (and its value under the encoding "01") is the ordinal minus 1.
enum Genotype : uint8_t { gUnknown = 0, gREF = 1, gALT = 2 };

using GenoRow = std::vector<Genotype>;
// A dense table of rows of equal length: [cell][snp] or [snp][cell].
using GtMtx = std::vector<GenoRow>;

// "01": 1 -> gALT, 0 -> gREF, -1 -> gUnknown; any other encoding text: 1 -> gREF,
// 2 -> gALT. Any other code ends the program.
Genotype toBinaryGeno(int64_t code, std::string_view encoding);

// "-1", "0" or "1".
std::string_view genoText(Genotype g);

// A table of rows x cols entries, all gUnknown. Negative sizes and a table that
// does not fit in memory end the program with a message naming the file.
GtMtx makeGtMtx(int64_t rows, int64_t cols, const LineReader& source);

// Reads the entry lines "snp cell value" from the stream's current position to its
// end into gtMtx. With rowFirst the SNP index is the outer index, otherwise the
// cell index is. Returns 0.
int readGtMtxToSeq(LineReader& in, GtMtx& gtMtx, bool rowFirst);

// The three leading numbers of a size line (every field must be an integer).
struct MtxSize {
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t entries = 0;
};
// Reads the next line of the stream as a size line; a missing line or one with
// fewer than three fields ends the program with a message naming the file.
MtxSize readSizeLine(LineReader& in);

}  // namespace quillon
