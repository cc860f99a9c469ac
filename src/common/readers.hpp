// The readers of the text formats that several programs read: MatrixMarket
// coordinate text (banner, size line, entry lines) and the data lines of a phased
// SNP annotation. Each program chooses what it keeps; every failure has one wording.
// A line is scanned field by field, never split into a list, so reading costs no
// more than the line itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio.hpp"

namespace quillon {

// ---- MatrixMarket coordinate text ----

// Line 1, unread; a file without it ends the program ("the banner line is missing").
void skipMtxBanner(LineReader& in);
// Line 2 as a size line that is not looked into ("the size line is missing"); the
// line is returned, valid until the next read, for a caller that wants a hint from it.
std::string_view skipMtxSizeLine(LineReader& in);

// The three leading numbers of a size line.
struct MtxSize {
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t entries = 0;
};
// The next line as a size line: every field must be an integer and there must be at
// least three; the fields after the third are checked and dropped.
MtxSize readSizeLine(LineReader& in);
// The next line as a size line of which only the first field (the row count) is
// read; the others are not looked at. The count must not be negative. With line
// given, it receives the line (valid until the next read).
int64_t readSizeLineRows(LineReader& in, std::string_view* line = nullptr);

// One entry line: the row, the column and the value (1-based indices as written).
struct MtxEntry {
  int64_t row = 0;
  int64_t col = 0;
  int64_t value = 0;
};
// Parses one entry line: every field must be an integer (those after the third are
// checked and dropped); a blank line or one of fewer than three fields ends the
// program naming the file and line.
MtxEntry parseMtxEntry(std::string_view line, const LineReader& in);
// Ends the program when an index lies outside 1..nRows or 1..nCols; the index of the
// outer dimension of the caller's table is checked first (the row with rowFirst).
void checkMtxEntry(const MtxEntry& entry, int64_t nRows, int64_t nCols, bool rowFirst,
                   const LineReader& in);

// Reads the entry lines from the stream's current position to its end and hands
// each, checked, to take(entry) in file order.
template <class Take>
void readMtxEntries(LineReader& in, int64_t nRows, int64_t nCols, bool rowFirst, Take&& take) {
  const MemoryScope scope = in.reading();
  std::string_view line;
  while (in.next(line)) {
    const MtxEntry entry = parseMtxEntry(line, in);
    if (entry.row < 1 || entry.row > nRows || entry.col < 1 || entry.col > nCols) {
      checkMtxEntry(entry, nRows, nCols, rowFirst, in);
    }
    take(entry);
  }
}

// ---- Phased SNP annotation ----

// The leading fields of one data line: position, REF, ALT and phase, as text.
struct PhasedFields {
  std::string_view line;  // the whole line
  std::string_view pos;
  std::string_view ref;
  std::string_view alt;
  std::string_view phase;
};
// Takes the leading fields of a data line just read from in. A blank line or one
// with fewer than four fields ends the program; the fields after the fourth are not
// looked at.
void splitPhasedLine(std::string_view line, const LineReader& in, PhasedFields& out);
// Reads the next data line (the header is the caller's) with splitPhasedLine; false
// at the end of the stream.
bool nextPhasedLine(LineReader& in, PhasedFields& out);
// The message of a data line with fewer than four fields, for readers that take
// the fourth field only from some lines.
[[noreturn]] void phasedLineTooShort(const LineReader& in);

}  // namespace quillon
