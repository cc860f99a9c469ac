/*
 * Turns lines from a LineReader into checked numbers or text fields, ending the program when a
 * line is missing or malformed. Each call that reads takes the next line of the stream, so matrix
 * callers must keep file order: banner, one size-line function, then entries. Text results are
 * views into the reader's buffer and last only until its next read.
 */
#include "readers.hpp"

#include <string>

#include "fatal.hpp"

namespace quillon {

namespace {
std::string_view nextLineOf(LineReader& in, const char* missing) {
  std::string_view line;
  if (!in.next(line)) fatalAt(in.path(), in.lineNo() + 1, missing);
  return line;
}
// Parses every field of the line as an integer and keeps the first three; returns
// how many fields the line holds.
size_t parseThreeInts(std::string_view line, const LineReader& in, int64_t (&values)[3]) {
  FieldScanner scan(line);
  size_t count = 0;
  std::string_view field;
  while (scan.next(field)) {
    // Parsed before the count is tested, so a bad fourth field still ends the program: "3 4 5 x"
    // fails although x would be dropped.
    const int64_t v = parseInt(field, in);
    if (count < 3) values[count] = v;
    ++count;
  }
  return count;
}
}  // namespace

void skipMtxBanner(LineReader& in) {
  // Tested first because skipLine does nothing at the end of the stream and would hide an empty
  // file.
  if (in.atEnd()) fatalAt(in.path(), 1, "the banner line is missing");
  in.skipLine();
}

std::string_view skipMtxSizeLine(LineReader& in) { return nextLineOf(in, "the size line is missing"); }

MtxSize readSizeLine(LineReader& in) {
  int64_t values[3] = {0, 0, 0};
  const size_t count = parseThreeInts(nextLineOf(in, "the size line is missing"), in, values);
  if (count == 0) in.fail("the size line is blank");
  if (count < 3) in.fail("the size line needs three numbers");
  return MtxSize{values[0], values[1], values[2]};
}

int64_t readSizeLineRows(LineReader& in, std::string_view* lineOut) {
  const std::string_view line = nextLineOf(in, "the size line is missing");
  if (lineOut != nullptr) *lineOut = line;
  std::string_view first;
  // Stops after one field, so "12 x y" yields 12 rows where readSizeLine would fail on x.
  if (leadingFields(line, 1, &first) == 0) in.fail("the size line is blank");
  const int64_t rows = parseInt(first, in);
  if (rows < 0) in.fail("the size line holds a negative count");
  return rows;
}

MtxEntry parseMtxEntry(std::string_view line, const LineReader& in) {
  int64_t values[3] = {0, 0, 0};
  const size_t count = parseThreeInts(line, in, values);
  if (count == 0) in.fail("blank line in the entries");
  if (count < 3) in.fail("an entry line needs three fields: row, column and value");
  return MtxEntry{values[0], values[1], values[2]};
}

void checkMtxEntry(const MtxEntry& entry, int64_t nRows, int64_t nCols, bool rowFirst,
                   const LineReader& in) {
  const bool rowInside = entry.row >= 1 && entry.row <= nRows;
  const bool colInside = entry.col >= 1 && entry.col <= nCols;
  // fail does not return, so only the first bad index is reported: for row 0 and column 9 in a 5
  // by 5 table, rowFirst names the row, otherwise the column is named.
  const auto rowOutside = [&] {
    in.fail("row " + std::to_string(entry.row) + " is outside 1.." + std::to_string(nRows));
  };
  const auto colOutside = [&] {
    in.fail("column " + std::to_string(entry.col) + " is outside 1.." + std::to_string(nCols));
  };
  if (rowFirst) {
    if (!rowInside) rowOutside();
    if (!colInside) colOutside();
  } else {
    if (!colInside) colOutside();
    if (!rowInside) rowOutside();
  }
}

void phasedLineTooShort(const LineReader& in) {
  in.fail("a data line needs four fields: position, REF, ALT and phase");
}

void splitPhasedLine(std::string_view line, const LineReader& in, PhasedFields& out) {
  std::string_view fields[4];
  const size_t found = leadingFields(line, 4, fields);
  // Zero fields is told apart from one to three, so that a blank line gets its own message.
  if (found == 0) in.fail("blank line in the phased SNP annotation");
  if (found < 4) phasedLineTooShort(in);
  out.line = line;
  out.pos = fields[0];
  out.ref = fields[1];
  out.alt = fields[2];
  out.phase = fields[3];
}

bool nextPhasedLine(LineReader& in, PhasedFields& out) {
  std::string_view line;
  // At the end of the stream out keeps its earlier views, which must not be used after the false
  // result.
  if (!in.next(line)) return false;
  splitPhasedLine(line, in, out);
  return true;
}

}  // namespace quillon
