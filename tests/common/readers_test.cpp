// The shared readers: MatrixMarket size and entry lines, the data lines of a phased
// SNP annotation, long lines and endless input, quoted fields in messages, and the
// out-of-memory stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>

#include "fatal.hpp"
#include "readers.hpp"
#include "support.hpp"
#include "textio.hpp"

using namespace quillon;
using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::runCaptured;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

namespace {

constexpr int64_t kLimit = int64_t{1} << 30;  // the address space of a limited child

// Storing to a volatile object is an observable effect, so the optimiser can't treat the big
// allocations below as unused and drop them, which would leave nothing to fail.
void* volatile g_kept = nullptr;

// Opens path in the child or ends it with status 3.
void openOrExit(LineReader& in, const std::string& path) {
  // _Exit leaves at once, without running exit handlers or destructors, and status 3 sets a failed
  // open apart from the reader's own errors, which end with 1.
  if (!in.open(path)) std::_Exit(3);
}

}  // namespace

// The limit is 200 bytes: a field of exactly that length is quoted whole, and one of 202 is cut to
// its first 200, with the full length added after the quotes.
TEST(QuotedField, LongFieldsAreCutWithTheirLength) {
  EXPECT_EQ(quoteField(""), "\"\"");
  EXPECT_EQ(quoteField("x1"), "\"x1\"");
  const std::string exactly(200, 'a');
  EXPECT_EQ(quoteField(exactly), "\"" + exactly + "\"");
  const std::string longer = exactly + "bc";
  EXPECT_EQ(quoteField(longer), "\"" + exactly + "...\" (202 bytes)");

  // parseInt quotes through the same rule, so a huge bad field can't flood the message.
  RunResult run = runCaptured([] { parseInt(std::string(5000, '7') + "x", "in.txt", 3); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "in.txt:3: invalid integer: \"" + std::string(200, '7') + "...\" (5001 bytes)\n");
}

// Every failure of the MatrixMarket reader, with its one wording; fields far along
// a long line are still checked.
TEST(MatrixMarketReader, SizeAndEntryLinesWithTheirChecks) {
  // 600,000 bytes of valid integers that push the next field far along the line. They must pass
  // the check themselves, so that the error names the field behind them.
  const std::string many0 = [] {
    std::string s;
    for (int k = 0; k < 300000; ++k) s += " 0";
    return s;
  }();
  // How far a case reads: the whole size line, only its first number, or the size line and then
  // the entries. The calls must follow the file's order, as each one continues where the last
  // stopped.
  enum Read { kSize, kRows, kEntries };
  const struct {
    const char* name;
    std::string text;  // the whole file
    Read read;
    std::string message;  // after "PATH"; empty: the read succeeds
  } cases[] = {
      {"no banner", "", kSize, ":1: the banner line is missing\n"},
      {"no size line", "%%b\n", kSize, ":2: the size line is missing\n"},
      {"blank size line", "%%b\n \t\n", kSize, ":2: the size line is blank\n"},
      {"two numbers", "%%b\n2 2\n", kSize, ":2: the size line needs three numbers\n"},
      {"fourth not integer", "%%b\n2 2 1 x\n", kSize, ":2: invalid integer: \"x\"\n"},
      {"far field not integer", "%%b\n2 2 1" + many0 + " -\n", kSize, ":2: invalid integer: \"-\"\n"},
      {"rows only: others unread", "%%b\n7 x y\n", kRows, ""},
      {"rows blank", "%%b\n\n", kRows, ":2: the size line is blank\n"},
      {"rows negative", "%%b\n-1\n", kRows, ":2: the size line holds a negative count\n"},
      {"rows not integer", "%%b\nthree 1 1\n", kRows, ":2: invalid integer: \"three\"\n"},
      {"entries fine", "%%b\n2 3 2\n2 3 9" + many0 + "\n1 1 1\n", kEntries, ""},
      {"entry far field", "%%b\n2 3 2\n1 1 1" + many0 + " 1.5\n", kEntries, ":3: invalid integer: \"1.5\"\n"},
      {"entry blank", "%%b\n2 3 2\n1 1 1\n  \n", kEntries, ":4: blank line in the entries\n"},
      {"entry two fields", "%%b\n2 3 2\n1 1\n", kEntries,
       ":3: an entry line needs three fields: row, column and value\n"},
      {"row outside", "%%b\n2 3 2\n3 1 1\n", kEntries, ":3: row 3 is outside 1..2\n"},
      {"column outside", "%%b\n2 3 2\n1 0 1\n", kEntries, ":3: column 0 is outside 1..3\n"},
      {"both outside: row first", "%%b\n2 3 2\n0 9 1\n", kEntries, ":3: row 0 is outside 1..2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "m.mtx", c.text);
    RunResult run = runCaptured([&] {
      LineReader in;
      openOrExit(in, dir / "m.mtx");
      skipMtxBanner(in);
      if (c.read == kRows) {
        // Only the first number is parsed here, so "7 x y" succeeds although readSizeLine would
        // refuse it.
        if (readSizeLineRows(in) != 7) std::_Exit(4);
        return;
      }
      const MtxSize size = readSizeLine(in);
      if (c.read == kSize) return;
      // The sum proves that both entries arrive with the file's own numbering from 1: "2 3 9"
      // gives 200 + 30 + 9 = 239 and "1 1 1" gives 111. The extra zeros on the first line are
      // checked but not delivered.
      int64_t sum = 0;
      readMtxEntries(in, size.rows, size.cols, true,
                     [&](const MtxEntry& e) { sum += e.row * 100 + e.col * 10 + e.value; });
      if (sum != 239 + 111) std::_Exit(5);
    });
    EXPECT_EQ(run.status, c.message.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.message.empty() ? "" : dir / "m.mtx" + c.message);
  }
}

// Only the first four fields are split off, while f.line keeps the whole line with its original
// tabs and blanks, including the 200,000 extra fields. The second line shows that a leading blank
// makes no empty field and that the carriage return doesn't stick to the phase.
TEST(PhasedAnnotationReader, LeadingFieldsAndTheirChecks) {
  TempDir dir;
  std::string longTail;
  for (int k = 0; k < 200000; ++k) longTail += "\tq";
  writeFile(dir / "a.txt", "h\n12\tA  C 1" + longTail + "\n 13 G T -1\r\n");
  LineReader in;
  ASSERT_TRUE(in.open(dir / "a.txt"));
  in.skipLine();
  PhasedFields f;
  ASSERT_TRUE(nextPhasedLine(in, f));
  EXPECT_EQ(f.pos, "12");
  EXPECT_EQ(f.ref, "A");
  EXPECT_EQ(f.alt, "C");
  EXPECT_EQ(f.phase, "1");
  EXPECT_EQ(f.line, "12\tA  C 1" + longTail);
  ASSERT_TRUE(nextPhasedLine(in, f));
  EXPECT_EQ(f.pos, "13");
  EXPECT_EQ(f.phase, "-1");
  EXPECT_FALSE(nextPhasedLine(in, f));

  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"h\n1 A C 0\n\t \n", ":3: blank line in the phased SNP annotation\n"},
             {"h\n1 A C\n", ":2: a data line needs four fields: position, REF, ALT and phase\n"}};
  for (const auto& b : bad) {
    writeFile(dir / "b.txt", b.text);
    RunResult run = runCaptured([&] {
      LineReader r;
      openOrExit(r, dir / "b.txt");
      r.skipLine();
      PhasedFields g;
      // The body is empty because reading is the test: the bad line ends the child from inside
      // nextPhasedLine.
      while (nextPhasedLine(r, g)) {
      }
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, dir / "b.txt" + b.message);
  }
}

// A line takes about its own size: one of 300 MB is read under a 1 GiB address
// space; an endless line (/dev/zero) and an allocation beyond the limit end the run
// with the out-of-memory message naming what was being done, never by a signal.
TEST(OutOfMemory, LongLinesEndlessInputAndFailedAllocations) {
  if (quillon::test::kSanitizerBuild) GTEST_SKIP() << "address-space limits do not hold under ASan";
  TempDir dir;
  const int64_t longLine = int64_t{300} << 20;
  // "ab" repeated 157,286,400 times makes one line of 314,572,800 bytes. The carriage return after
  // it must not count in the size checked below.
  writeLongFile(dir / "long.txt", "first\n", "ab", longLine / 2, "\r\nlast");
  // The device yields zero bytes without end, so neither a newline nor the end of the file ever
  // comes. The link gives it a name in the test folder for the message to show.
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  writeFile(dir / "two.txt", "a\nb\n");

  const std::string zero = dir / "zero";
  const std::string two = dir / "two.txt";
  // err is only the start of the expected message, because the endless line's text goes on with a
  // size that the test leaves open.
  const struct {
    const char* name;
    std::function<void()> body;
    int status;
    std::string err;
  } cases[] = {
      {"long line read",
       [&] {
         LineReader in;
         openOrExit(in, dir / "long.txt");
         std::string_view line;
         // Each step has its own exit status, 4 to 7, so a failure tells which line was read
         // wrongly.
         if (!in.next(line) || line != "first") std::_Exit(4);
         if (!in.next(line) || static_cast<int64_t>(line.size()) != longLine) std::_Exit(5);
         if (line.substr(line.size() - 2) != "ab") std::_Exit(6);
         if (!in.next(line) || line != "last" || in.next(line)) std::_Exit(7);
       },
       0, ""},
      {"endless line",
       [&] {
         // This body doesn't call installMemoryHandler, yet the stop still has to name the path
         // and the line being read.
         LineReader in;
         openOrExit(in, zero);
         in.skipLine();
       },
       1, "out of memory while reading " + zero + ":1 (a line of more than "},
      {"allocation in a named scope",
       [&] {
         // Without the handler, a failed operator new throws std::bad_alloc and no message of this
         // form would be printed.
         installMemoryHandler();
         OutFile out;
         if (!out.open(dir / "kept.txt")) std::_Exit(3);
         out.write("kept");
         // The scope has to be a named variable: a temporary would end at the semicolon, before
         // the allocation it describes. Its two texts are joined by a blank in the message.
         const MemoryScope scope("building the test table of", two);
         // 2 GiB is twice the child's whole address space, so the request fails however little is
         // in use.
         g_kept = ::operator new(size_t{2} << 30);
       },
       1, "out of memory while building the test table of " + two + "\n"},
      {"allocation while a reader works on its line",
       [&] {
         installMemoryHandler();
         LineReader in;
         openOrExit(in, two);
         std::string_view line;
         in.next(line);
         in.next(line);
         // The scope takes path and line from the reader. Two lines have been read, so the message
         // ends in ":2".
         const MemoryScope scope = in.reading();
         g_kept = ::operator new(size_t{2} << 30);
       },
       1, "out of memory while reading " + two + ":2\n"},
      {"allocation outside any scope",
       [&] {
         installMemoryHandler();
         g_kept = ::operator new(size_t{2} << 30);
       },
       1, "out of memory\n"},
      {"fuzzing mode throws",
       [&] {
         installMemoryHandler();
         // From here on a fatal error is thrown as FatalError instead of ending the process. It
         // carries the same status and the same text, newline included. Status 0 is reached only
         // through the catch; if nothing is thrown, the body ends with 4.
         setFatalThrows(true);
         try {
           const MemoryScope scope("building the test table of", two);
           g_kept = ::operator new(size_t{2} << 30);
         } catch (const FatalError& e) {
           if (e.status == 1 && std::string(e.what()) == "out of memory while building the test table of " + two + "\n") {
             std::_Exit(0);
           }
         }
         std::_Exit(4);
       },
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit applies to the child that runs the body, so the test process keeps its own address
    // space.
    RunResult run = runCaptured(c.body, kLimit);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    // As only the start was compared, this shows that the message was finished with its newline.
    if (c.status != 0) {
      EXPECT_EQ(run.err.back(), '\n');
    }
  }
  // Written by the child of the named scope case and still buffered when its allocation failed, so
  // the out-of-memory stop has to save open output files too.
  EXPECT_EQ(readFile(dir / "kept.txt"), "kept");
}
