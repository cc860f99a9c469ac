// Crossover calling: the barcode table, the allele count matrices, the output
// matrix layout, the main procedure and the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textio.hpp"
#include "utils.hpp"

namespace quillon::sxo {

// Barcode -> gamete index. The gamete index numbers the columns of every matrix and
// the lattices of a chromosome.
using BarcodeTable = std::unordered_map<std::string, int64_t>;

// Reads the barcode list (plain, gzip or BGZF) through htslib's text reader: lines
// beginning with "#" are skipped, every other line is one barcode taken whole, the
// first empty line ends the list; a repeated barcode keeps its first index but still
// uses one up. A list that cannot be opened or read, or whose repeats push a gamete
// index to the number of distinct barcodes or beyond, ends the program.
BarcodeTable readBarcodeList(const std::string& barcodeFile);

// An allele count matrix: `nOuter` x `nInner` signed 64-bit counts, zero where no
// entry stands. Only the entries are held, grouped by outer index (ascending) and,
// within one outer index, in file order, so that a later entry for the same place
// wins when a group is laid out (see RowScatter).
struct CountMtx {
  int64_t nOuter = 0;
  int64_t nInner = 0;
  std::vector<int64_t> groupOuter;   // outer index of each group
  std::vector<uint64_t> groupStart;  // first entry of each group
  std::vector<uint32_t> inner;       // inner index of each entry
  std::vector<int64_t> value;        // value of each entry, as it stands
  bool inOrder = true;               // false until regrouped when outer indices went back

  uint64_t groupEnd(size_t group) const {
    return group + 1 < groupStart.size() ? groupStart[group + 1] : inner.size();
  }
};

// An empty table of the given size; a negative size ends the program with a message
// naming the source's file and line.
CountMtx makeCountMtx(int64_t nOuter, int64_t nInner, const LineReader& source);

// One field as a signed 64-bit integer; anything else ends the program with a
// message quoting the field.
int64_t parseToken(std::string_view field, const LineReader& where);

// Reads the entry lines "row column value" from the stream's current position to its
// end into the table. With rowFirst the row is the outer index, otherwise the column
// is. Every field must be an integer; an index outside the table ends the program.
// Returns 0.
int readCountMtxToSeq(LineReader& in, CountMtx& mtx, bool rowFirst);

// One outer index of a CountMtx laid out over a reusable dense row of nInner counts.
struct RowScatter {
  std::vector<int64_t> dense;     // the current row; zero everywhere else
  std::vector<uint32_t> touched;  // inner indices set for the current row

  explicit RowScatter(int64_t nInner) : dense(static_cast<size_t>(nInner), 0) {}
  // Lays out the entries of outer index `outer`; cursor walks the groups and must
  // only be asked for ascending outer indices.
  void load(const CountMtx& mtx, size_t& cursor, int64_t outer);
  // Sets the current row back to zero.
  void clear();
};

// Head of an output matrix: the banner, a line feed, 50 blanks, a line feed.
void writeMtxHead(OutFile& out);
// Writes "rows cols entries" over the reserved size line (byte 49 on); a text
// longer than the 50 reserved characters ends the program.
void fillSizeLine(OutFile& out, int64_t rows, int64_t cols, int64_t entries);

// The main procedure: runs every chromosome of chrs in order. Returns 0.
int quillonSXO(const BarcodeTable& barcodeTable, const std::string& phaseDir,
               const std::string& outDir, const std::vector<std::string>& chrs,
               const StatePair& initProb, double thetaRef, double thetaAlt, double rate);

// The driver: reads the built-in barcode list and runs quillonSXO with the built-in
// settings.
void runAllChromosomes();

}  // namespace quillon::sxo
