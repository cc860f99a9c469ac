/*
 * Checks the shared helpers for number and list text, line input, buffered output, genotype codes
 * and matrices, library binding and the fatal exit. Code that must end the program runs inside
 * runCaptured, which hands back the exit status and both output streams, so the test process
 * itself goes on. Inputs and outputs are real files in a TempDir. Messages are mostly compared
 * whole, so a change of wording in the helpers has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fatal.hpp"
#include "format.hpp"
#include "libraries.hpp"
#include "support.hpp"
#include "textio.hpp"
#include "utils.hpp"

using namespace quillon;
using quillon::test::readFile;
using quillon::test::runCaptured;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::RunResult;

// Sixteen significant digits are one too few to tell all doubles apart, but the text is fixed by
// these cases. 1e-11 is stored slightly below its decimal value and so shows as
// 9.999999999999999e-12. Text that would look like an integer gets ".0", while exponent forms stay
// as they are. Zero keeps its sign and NaN loses it.
TEST(NumberText, SixteenDigitsPointRuleAndSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.995, "0.995"},
      {729.0 / 730.0, "0.9986301369863013"},
      {-0.3010299956639812, "-0.3010299956639812"},
      {12.5, "12.5"},
      {1e20, "1e+20"},
      {1e-11, "9.999999999999999e-12"},
      {123456789012345678.0, "1.234567890123457e+17"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(numText(c.value), c.text) << c.text;
}

// Strings in a list are quoted, so four empty ones remain visible as four elements. recordText
// writes names and values without quotes. Doubles follow the numText rule, so 0.0 keeps its point.
TEST(ListText, NumbersTextsAndRecords) {
  const std::vector<int64_t> none;
  const std::vector<int64_t> sites = {1200, 48000};
  EXPECT_EQ(listText(none), "@[]");
  EXPECT_EQ(listText(sites), "@[1200, 48000]");
  const std::vector<double> r = {0.0, 0.5};
  EXPECT_EQ(listText(r), "@[0.0, 0.5]");
  const std::vector<std::string_view> empty4 = {"", "", "", ""};
  EXPECT_EQ(listText(empty4), R"(@["", "", "", ""])");
  const std::pair<std::string_view, std::string> fields[] = {{"cell1", "0"}, {"dissimilarity", "0.995"}};
  EXPECT_EQ(recordText(fields), "(cell1: 0, dissimilarity: 0.995)");
}

// The raw strings hold the expected backslashes literally. Carriage return becomes \c and escape
// \e, unlike C, and the single quote is escaped as well. Other bytes outside printable ASCII
// become \x and two uppercase hex digits. The last input passes its length because its first byte
// is NUL, which would otherwise end the literal.
TEST(ListText, EscapesInsideQuotes) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"a b~", R"("a b~")"},
      {"\"'\\", R"("\"\'\\")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\c")"},
      {"\x1b", R"("\e")"},
      {std::string("\x00\x01\x7f\xff", 4), R"("\x00\x01\x7F\xFF")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedText(c.in), c.out);
}

// A value one past either 64-bit limit gives no result rather than a clamped or wrapped one.
// Blanks are refused too, so a caller has to split the line into fields first.
TEST(IntegerField, SignAndDigitsWithin64Bits) {
  EXPECT_EQ(tryParseInt("0"), 0);
  EXPECT_EQ(tryParseInt("+17"), 17);
  EXPECT_EQ(tryParseInt("-1"), -1);
  EXPECT_EQ(tryParseInt("007"), 7);
  EXPECT_EQ(tryParseInt("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(tryParseInt("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "+", "-", "1.0", "1e3", " 1", "0x10", "9223372036854775808",
                          "-9223372036854775809", "12a", "%%"}) {
    EXPECT_FALSE(tryParseInt(bad).has_value()) << bad;
  }
}

TEST(IntegerField, NotAnIntegerEndsTheRunQuotingTheField) {
  RunResult run = runCaptured([] { parseInt("12a", "in.txt", 3); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "in.txt:3: invalid integer: \"12a\"\n");
}

// A carriage return before the newline is dropped, a blank line is still delivered, and a last
// line without a newline counts, which makes four lines here.
TEST(LineReader, LineEndsCarriageReturnsAndLastLine) {
  TempDir dir;
  writeFile(dir / "t", "a b\r\n\r\n\tc\r\nlast");
  LineReader in;
  ASSERT_TRUE(in.open(dir / "t"));
  std::vector<std::string> lines;
  std::string_view line;
  while (in.next(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "", "\tc", "last"}));
  EXPECT_EQ(in.lineNo(), 4);
  EXPECT_TRUE(in.atEnd());

  writeFile(dir / "u", "x\n");
  // The same reader is opened again after reaching its end, so open has to reset that state. The
  // final newline closes "x" and doesn't start another, empty line.
  ASSERT_TRUE(in.open(dir / "u"));
  EXPECT_FALSE(in.atEnd());
  ASSERT_TRUE(in.next(line));
  EXPECT_TRUE(in.atEnd());
  EXPECT_FALSE(in.next(line));
  EXPECT_FALSE(in.open(dir / "missing"));
  // POSIX lets a directory be opened for reading, so a plain open call would not refuse this path.
  EXPECT_FALSE(in.open(dir.path()));
}

// The size check shows that the carriage return is removed from a long line as well. Reading "z"
// afterwards shows that nothing following the long line was lost.
TEST(LineReader, LinesLongerThanTheBuffer) {
  TempDir dir;
  std::string longLine(3'000'000, 'x');
  writeFile(dir / "t", "h\n" + longLine + "\r\nz");
  LineReader in;
  ASSERT_TRUE(in.open(dir / "t"));
  std::string_view line;
  ASSERT_TRUE(in.next(line));
  ASSERT_TRUE(in.next(line));
  EXPECT_EQ(line.size(), longLine.size());
  ASSERT_TRUE(in.next(line));
  EXPECT_EQ(line, "z");
}

TEST(Fields, RunsOfWhiteSpaceGiveNoEmptyField) {
  EXPECT_EQ(splitFields("  12\t\tA  C \t"), (std::vector<std::string_view>{"12", "A", "C"}));
  EXPECT_TRUE(splitFields(" \t ").empty());
}

// Writing after a seek replaces bytes in place and cuts nothing off: "XY" lands on offsets 1 and 2
// of "abcdef", and the rest of the file stays.
TEST(OutFile, WritesAndFillsInAtAnOffset) {
  TempDir dir;
  OutFile out;
  ASSERT_TRUE(out.open(dir / "o"));
  out.line("abcdef");
  out.writeInt(-42);
  out.seek(1);
  out.write("XY");
  out.close();
  EXPECT_EQ(readFile(dir / "o"), "aXYdef\n-42");
  EXPECT_FALSE(out.open(dir / "no/such/dir/o"));
}

// The output buffer starts small and grows: pieces of every size around its steps
// (and beyond its largest size) still arrive in order, also after a seek back.
TEST(OutFile, LargeAndManySmallWritesKeepTheirOrder) {
  TempDir dir;
  OutFile out;
  ASSERT_TRUE(out.open(dir / "o"));
  std::string expected;
  for (size_t size : {size_t{1}, size_t{16383}, size_t{16385}, size_t{70000}, size_t{1} << 20,
                      (size_t{1} << 20) + 3, size_t{5}}) {
    // The fill letter depends on the length so far: the first piece is "a" and the second,
    // starting at offset 2, is "c". A lost or misplaced piece therefore shows up in the
    // comparison.
    const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    out.write(piece);
    expected += piece;
    out.put('|');
    expected += '|';
  }
  for (int k = 0; k < 300000; ++k) {
    out.writeInt(k);
    out.put(' ');
    expected += std::to_string(k) + ' ';
  }
  // Bytes still in the buffer belong at the old end, so they must reach the file before the
  // position moves.
  out.seek(0);
  out.write("HEAD");
  expected.replace(0, 4, "HEAD");
  out.close();
  // EXPECT_EQ would print both texts on a mismatch, about 4 MB each.
  EXPECT_TRUE(readFile(dir / "o") == expected);
}

// Only the exact text "01" selects the 0, 1, -1 codes. The other encodings tried here, even "01 "
// with a trailing blank, read 1 as REF and 2 as ALT. Code 1 therefore changes its meaning with the
// encoding, and the second form has no code for an unknown call.
TEST(Genotype, CodesUnderBothEncodingsAndTheirText) {
  EXPECT_EQ(toBinaryGeno(1, "01"), gALT);
  EXPECT_EQ(toBinaryGeno(0, "01"), gREF);
  EXPECT_EQ(toBinaryGeno(-1, "01"), gUnknown);
  EXPECT_EQ(toBinaryGeno(1, "12"), gREF);
  EXPECT_EQ(toBinaryGeno(2, ""), gALT);
  EXPECT_EQ(toBinaryGeno(1, "01 "), gREF);
  for (int64_t p : {-1, 0, 1}) EXPECT_EQ(genoText(toBinaryGeno(p, "01")), std::to_string(p));
  const struct {
    int64_t code;
    const char* encoding;
    const char* message;
  } bad[] = {{-1, "12", "mtx file geno is not 1 or 2\n"},
             {0, "12", "mtx file geno is not 1 or 2\n"},
             {3, "01 ", "mtx file geno is not 1 or 2\n"},
             {2, "01", "mtx file geno is not 0,1 or -1\n"}};
  for (const auto& b : bad) {
    RunResult run = runCaptured([&] { toBinaryGeno(b.code, b.encoding); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, b.message);
  }
}

namespace {
// rowFirst has to pick both the dimensions and the reading order, or the indices would not fit the
// matrix. The open is checked with EXPECT_TRUE because gtest's ASSERT macros need a function that
// returns void.
GtMtx readMatrix(const std::string& path, int64_t rows, int64_t cols, bool rowFirst) {
  (void)cols;
  LineReader in;
  EXPECT_TRUE(in.open(path));
  in.skipLine();
  MtxSize size = readSizeLine(in);
  EXPECT_EQ(size.rows, rows);
  GtMtx m = makeGtMtx(rowFirst ? size.rows : size.cols, rowFirst ? size.cols : size.rows, in);
  readGtMtxToSeq(in, m, rowFirst);
  return m;
}
}  // namespace

// Row and column numbers start at 1 in the file and at 0 in the matrix, so "3 5 2 7" sets [2][4],
// and its fourth number is ignored. Entry 1 1 occurs twice, first as REF and then as ALT, and ALT
// stays. The final loop also compares the positions that have no entry.
TEST(GenotypeMatrix, BothLayoutsAreTransposesAndLaterEntriesWin) {
  TempDir dir;
  writeFile(dir / "m", "%%MatrixMarket\n4 5 4 9\n3 5 2 7\n1 1 1\n1 1 2\n4\t2  1\n");
  GtMtx bySnp = readMatrix(dir / "m", 4, 5, true);
  GtMtx byCell = readMatrix(dir / "m", 4, 5, false);
  ASSERT_EQ(bySnp.size(), 4u);
  ASSERT_EQ(byCell.size(), 5u);
  EXPECT_EQ(bySnp[2][4], gALT);
  EXPECT_EQ(byCell[4][2], gALT);
  EXPECT_EQ(bySnp[0][0], gALT);
  EXPECT_EQ(bySnp[3][1], gREF);
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(bySnp[s][c], byCell[c][s]);
}

TEST(GenotypeMatrix, InputBeyondTheLimitsEndsTheRunNamingFileAndLine) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"2 2 1\n3 1 1\n", ":3: row 3 is outside 1..2\n"},
      {"2 2 1\n1 0 1\n", ":3: column 0 is outside 1..2\n"},
      {"2 2 1\n1 1\n", ":3: an entry line needs three fields: row, column and value\n"},
      {"2 2 1\n1 1 1\n\n", ":4: blank line in the entries\n"},
      {"2 2 1\n1 1 1 x\n", ":3: invalid integer: \"x\"\n"},
      {"%comment\n2 2 1\n", ":2: invalid integer: \"%comment\"\n"},
      {"2 2\n", ":2: the size line needs three numbers\n"},
      {"", ":2: the size line is missing\n"},
      {"-1 2 0\n", ":2: the size line holds a negative count\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "m", std::string("%%banner\n") + c.body);
    RunResult run = runCaptured([&] {
      LineReader in;
      in.open(dir / "m");
      in.skipLine();
      MtxSize size = readSizeLine(in);
      GtMtx m = makeGtMtx(size.rows, size.cols, in);
      readGtMtxToSeq(in, m, true);
    });
    EXPECT_EQ(run.status, 1) << c.body;
    EXPECT_EQ(run.err, dir / "m" + c.message) << c.body;
  }
}

// The parts are compared as numbers: as text, "1.10" would sort before "1.9". A suffix after the
// minor number is ignored, and a higher major version is refused.
TEST(Libraries, VersionCheck) {
  EXPECT_TRUE(htsVersionAccepted("1.10"));
  EXPECT_TRUE(htsVersionAccepted("1.16+htslib-1.16"));
  EXPECT_FALSE(htsVersionAccepted("1.9"));
  EXPECT_FALSE(htsVersionAccepted("2.0"));
  EXPECT_FALSE(htsVersionAccepted("x"));
}

// The exact comparison with dbinom's log value proves which library answered. Exit statuses 3 and
// 4 tell a wrong value from an unbound function.
TEST(Libraries, BindsRmathAndHtslibByName) {
  RunResult run = runCaptured([] {
    loadRmath();
    loadHtslib(true);
    // Rmath's own value, not the C library's log(0.1).
    if (dbinom(0, 1, 0.9, 1) != -2.302585092994046) std::exit(3);
    if (hts().hts_open == nullptr || hts().hts_getline == nullptr) std::exit(4);
  });
  EXPECT_EQ(run.status, 0) << run.err;
  RunResult missing = runCaptured([] { bindFunction(loadLibrary(kHtslibName), kHtslibName, "no_such_fn"); });
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cannot bind function no_such_fn in libhts.so\n");
  RunResult noLib = runCaptured([] { loadLibrary("libquillon_missing.so"); });
  EXPECT_EQ(noLib.status, 1);
  EXPECT_NE(noLib.err.find("cannot load library libquillon_missing.so"), std::string::npos);
}

// second is still open with its bytes buffered when fatal ends the process. Its destructor doesn't
// run on such an exit, so fatal has to write those bytes out itself.
TEST(OutFile, AFatalErrorKeepsWhatWasWritten) {
  TempDir dir;
  RunResult run = runCaptured([&] {
    OutFile first;
    OutFile second;
    first.open(dir / "a");
    second.open(dir / "b");
    first.line("kept");
    second.write("also kept");
    first.close();
    fatal("stop");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stop\n");
  EXPECT_EQ(readFile(dir / "a"), "kept\n");
  EXPECT_EQ(readFile(dir / "b"), "also kept");
}

// Every hook added runs once, in the order added, beside the output files' own;
// a removed hook does not run, and a hook that stops again does not start them over.
TEST(FatalExit, RunsEveryHookOnce) {
  TempDir dir;
  RunResult run = runCaptured([&] {
    OutFile out;
    out.open(dir / "a");
    out.write("kept");
    // Lambdas without captures convert to plain function pointers, which can be compared, so a
    // hook can be recognised when it is added twice or removed.
    void (*first)() = [] { std::fputs("first\n", stdout); };
    void (*never)() = [] { std::fputs("never\n", stdout); };
    void (*stopsAgain)() = [] {
      std::fputs("second\n", stdout);
      // Pushes both lines out now, so that their arrival doesn't depend on how the nested stop
      // ends the process.
      std::fflush(stdout);
      fatal("stop inside a hook");
    };
    addBeforeFatalExit(first);
    addBeforeFatalExit(never);
    addBeforeFatalExit(first);
    addBeforeFatalExit(stopsAgain);
    removeBeforeFatalExit(never);
    fatal("stop");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "first\nsecond\n");
  // Only the hook's message appears: the hooks run before the outer message is printed, and the
  // nested stop ends the process first.
  EXPECT_EQ(run.err, "stop inside a hook\n");
  EXPECT_EQ(readFile(dir / "a"), "kept");
}
