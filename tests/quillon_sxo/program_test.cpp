// The barcode list, the count matrix reader, the output matrix layout, the built-in
// settings, and the fixture cases run end to end (cases/<name>/: in/, expected/,
// stderr, status, absent; an optional file `chroms` lists the chromosomes to run
// instead of the built-in list).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quillon_sxo.hpp"
#include "settings.hpp"
#include "support.hpp"
#include "textio.hpp"

using namespace quillon;
using namespace quillon::sxo;
using quillon::test::caseNames;
using quillon::test::fileExists;
using quillon::test::readFile;
using quillon::test::runCaptured;
using quillon::test::runCase;
using quillon::test::TempDir;
using quillon::test::writeFile;

namespace {

// An ordered map lets two tables be compared whatever order BarcodeTable itself keeps.
std::map<std::string, int64_t> sorted(const BarcodeTable& table) {
  return std::map<std::string, int64_t>(table.begin(), table.end());
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The length test comes first, because the unsigned subtraction would wrap for a text shorter
  // than tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Barcode list

TEST(BarcodeList, CommentsRepeatsEmptyLineAndTabs) {
  using Table = std::map<std::string, int64_t>;
  // A barcode's index counts the barcode lines before it, not the comments. In the first case the
  // second A comes last and changes nothing, so C keeps 2. An empty line ends the list, so the B
  // after it gets no index.
  const struct {
    const char* name;
    std::string text;
    Table want;
  } cases[] = {
      {"six lines", "#cells\nA\n#more\nB\nC\nA\n", {{"A", 0}, {"B", 1}, {"C", 2}}},
      {"comment between", "A\n# note\nB\n", {{"A", 0}, {"B", 1}}},
      {"empty line ends the list", "A\n\nB\n", {{"A", 0}}},
      {"tab and blank inside", "A\tx\nB y\n", {{"A\tx", 0}, {"B y", 1}}},
      {"no final line feed", "A\nB", {{"A", 0}, {"B", 1}}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "bc.tsv", c.text);
    EXPECT_EQ(sorted(readBarcodeList(dir / "bc.tsv")), c.want);
  }
}

TEST(BarcodeList, GzipAndBgzfGiveTheSameTable) {
  TempDir dir;
  const std::string list = "#header\nAAAC-1\nAAAG-1\nAAAT-1\nAAAC-1\n";
  writeFile(dir / "bc.tsv", list);
  const std::string plain = dir / "bc.tsv";
  ASSERT_EQ(std::system(("gzip -c '" + plain + "' > '" + plain + ".gz'").c_str()), 0);
  ASSERT_EQ(std::system(("bgzip -c '" + plain + "' > '" + plain + ".bgz'").c_str()), 0);
  const auto want = sorted(readBarcodeList(plain));
  EXPECT_EQ(want.size(), 3u);
  EXPECT_EQ(sorted(readBarcodeList(plain + ".gz")), want);
  EXPECT_EQ(sorted(readBarcodeList(plain + ".bgz")), want);
}

TEST(BarcodeList, Failures) {
  TempDir dir;
  {
    SCOPED_TRACE("cannot be opened");
    auto run = runCaptured([&] { readBarcodeList(dir / "missing.tsv"); });
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(endsWith(run.err, "cannot open file " + (dir / "missing.tsv") + "\n")) << run.err;
  }
  {
    SCOPED_TRACE("a repeat before a first line");
    writeFile(dir / "rep.tsv", "A\nA\nB\n");
    auto run = runCaptured([&] { readBarcodeList(dir / "rep.tsv"); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, (dir / "rep.tsv") +
                           ":3: this barcode takes gamete index 2, but the list holds only 2 "
                           "distinct barcodes (a repeated barcode stands before this line)\n");
  }
  {
    SCOPED_TRACE("a read error inside a compressed list");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "BARCODE" + std::to_string(i * 7919) + "\n";
    writeFile(dir / "big.tsv", text);
    const std::string big = dir / "big.tsv";
    ASSERT_EQ(std::system(("gzip -c '" + big + "' > '" + big + ".gz'").c_str()), 0);
    std::string gz = readFile(big + ".gz");
    // Half of a gzip stream decompresses for a while and then breaks off, so the error comes from
    // reading, not from opening. The test does not fix the line number reached and checks the file
    // name and the ending instead.
    writeFile(big + ".gz", gz.substr(0, gz.size() / 2));
    auto run = runCaptured([&] { readBarcodeList(big + ".gz"); });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(big + ".gz:"), std::string::npos) << run.err;
    EXPECT_TRUE(endsWith(run.err, ": read error in the barcode list\n")) << run.err;
  }
}

// ---------------------------------------------------------------------------
// Count matrices and the output matrix layout

namespace {

// The dense table a CountMtx stands for, row by row.
std::vector<std::vector<int64_t>> dense(const CountMtx& m) {
  std::vector<std::vector<int64_t>> out;
  RowScatter row(m.nInner);
  size_t cursor = 0;
  for (int64_t r = 0; r < m.nOuter; ++r) {
    // cursor is handed from one load to the next, so the rows are taken in ascending order. The
    // copy must be made before clear, which empties row for the next load.
    row.load(m, cursor, r);
    out.push_back(row.dense);
    row.clear();
  }
  return out;
}

// Entries are parsed straight from the first line, without a head or size line. With rowFirst the
// first index of an entry is the outer one.
CountMtx readEntries(const std::string& text, int64_t nOuter, int64_t nInner, bool rowFirst) {
  TempDir dir;
  writeFile(dir / "m.mtx", text);
  LineReader in;
  EXPECT_TRUE(in.open(dir / "m.mtx"));
  CountMtx m = makeCountMtx(nOuter, nInner, in);
  EXPECT_EQ(readCountMtxToSeq(in, m, rowFirst), 0);
  return m;
}

}  // namespace

TEST(CountMatrix, AnyOrderLaterEntryWinsValuesAsTheyStand) {
  // Cell (3, 2) gets 5, then -7, then 6, and keeps 6. Cell (1, 1) goes from 4 to 9, and the fourth
  // field on that line is ignored. Cell (2, 2) has no entry and stays 0.
  const std::string text =
      "3 2 5\n1 1 4\n3 2 -7\n1 1 9 0\n2 1 1\n3 1 9223372036854775807\n1 2 2\n3 2 6\n";
  const CountMtx m = readEntries(text, 3, 2, true);
  const std::vector<std::vector<int64_t>> want = {{9, 2}, {1, 0}, {INT64_MAX, 6}};
  EXPECT_EQ(dense(m), want);
  // The other index order: the first index is the inner one.
  const CountMtx swapped = readEntries("1 2 5\n2 1 3\n", 2, 2, false);
  // "1 2 5" now means inner 1, outer 2, so the 5 lands in the second row, first column.
  EXPECT_EQ(dense(swapped), (std::vector<std::vector<int64_t>>{{0, 3}, {5, 0}}));
  // No entries: all zero.
  EXPECT_EQ(dense(readEntries("", 2, 1, true)), (std::vector<std::vector<int64_t>>{{0}, {0}}));
}

TEST(CountMatrix, ParseTokenQuotesTheField) {
  TempDir dir;
  writeFile(dir / "m.mtx", "1 1 +3\n");
  LineReader in;
  ASSERT_TRUE(in.open(dir / "m.mtx"));
  std::string_view line;
  // parseToken takes its text from the argument and uses the reader for the file name and line
  // number in the message, so a line must have been read first for the ":1:" below.
  ASSERT_TRUE(in.next(line));
  EXPECT_EQ(parseToken("+3", in), 3);
  EXPECT_EQ(parseToken("-12", in), -12);
  auto run = runCaptured([&] { parseToken("1.5", in); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, (dir / "m.mtx") + ":1: invalid integer: \"1.5\"\n");
}

TEST(OutputMatrix, HeadAndSizeLine) {
  TempDir dir;
  OutFile out;
  ASSERT_TRUE(out.open(dir / "o.mtx"));
  writeMtxHead(out);
  out.line("1 1 2");
  // The number of entries is known only after they are written, so writeMtxHead leaves 50
  // characters for the size line and fillSizeLine fills them in later. "3 2 4" uses 5, and 45
  // blanks remain.
  fillSizeLine(out, 3, 2, 4);
  out.close();
  const std::string want = "%%MatrixMarket matrix coordinate integer general\n3 2 4" +
                           std::string(45, ' ') + "\n1 1 2\n";
  EXPECT_EQ(readFile(dir / "o.mtx"), want);
  EXPECT_EQ(want.find("3 2 4"), 49u);

  // 50 characters fit exactly; 51 do not.
  OutFile full;
  ASSERT_TRUE(full.open(dir / "full.mtx"));
  writeMtxHead(full);
  // 19 + 1 + 18 + 1 + 11 characters make 50. The size text starts at offset 49, after the 48
  // characters of the banner and its line feed, so the substring below holds the text and its line
  // feed.
  fillSizeLine(full, 1000000000000000000, 100000000000000000, 10000000000);
  full.close();
  EXPECT_EQ(readFile(dir / "full.mtx").substr(49, 51),
            "1000000000000000000 100000000000000000 10000000000\n");
  auto run = runCaptured([&] {
    OutFile o;
    if (!o.open(dir / "wide.mtx")) return;
    writeMtxHead(o);
    fillSizeLine(o, 1000000000000000000, 1000000000000000000, 10000000000);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, (dir / "wide.mtx") +
                         ":2: the size text \"1000000000000000000 1000000000000000000 "
                         "10000000000\" does not fit the 50 characters reserved for it\n");
}

// ---------------------------------------------------------------------------
// Main procedure and driver

TEST(Settings, BuiltInValues) {
  // These paths are relative. AllFixtures changes into a case's work folder before it runs, so the
  // input files of a case have to lie under the same paths.
  EXPECT_EQ(settings::barcodeFile, "data/example/example_filteredBC.tsv");
  EXPECT_EQ(settings::s_Chrs, std::vector<std::string>{"chr6"});
  EXPECT_EQ(settings::phaseDir, "data/example/quillon/phaseOneStep/");
  EXPECT_EQ(settings::outDir, "data/example/quillon/sxo/");
  EXPECT_EQ(settings::initProbs[0], 0.5);
  EXPECT_EQ(settings::initProbs[1], 0.5);
  EXPECT_EQ(settings::altFracRef, 0.1);
  EXPECT_EQ(settings::altFracAlt, 0.9);
  EXPECT_EQ(settings::recombRate, 0.001);
}

TEST(MainProcedure, BarcodeTableWithAnIndexOutsideTheGametes) {
  TempDir dir;
  // Two barcodes allow the indices 0 and 1. The folder holds no file for chr1, so the check of the
  // table does not depend on any input.
  const BarcodeTable table = {{"A", 0}, {"B", 2}};
  auto run = runCaptured([&] {
    quillonSXO(table, dir / "", dir / "", {"chr1"}, settings::initProbs, 0.1, 0.9, 0.001);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "barcode table: gamete index 2 of barcode \"B\" is outside 0..1\n");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(MainProcedure, AnnotationThatExistsButCannotBeOpened) {
  // The sanitizers open files of their own while they check, and would fail too.
  if (kSanitized) GTEST_SKIP() << "needs a build without sanitizers";
  TempDir dir;
  const std::string annot = dir / "chr1_phased_snpAnnot.txt";
  writeFile(annot, "POS\tREF\tALT\tPhase\n");
  const BarcodeTable table = {{"A", 0}};
  auto run = runCaptured([&] {
    // No descriptor is left to open a file with (file permissions would not stop
    // every user).
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // dup returned the lowest free descriptor number, which was closed again. With 0, 1 and 2 open
    // that is 3, and a limit of 3 allows just 0 to 2, so the next open fails.
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    // A status of its own keeps a failed setup apart from the 1 the test expects.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(98);
    quillonSXO(table, dir / "", dir / "", {"chr1"}, settings::initProbs, 0.1, 0.9, 0.001);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot open file " + annot + "\n");
}

// Runs every fixture case with the built-in paths inside its work folder. Every case
// holds an empty stdout file: the program prints nothing there.
TEST(Cases, AllFixtures) {
  const std::vector<std::string> names = caseNames(CASES_DIR);
  // Without this a CASES_DIR that holds no cases would run nothing and still pass.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string caseDir = std::string(CASES_DIR) + "/" + name;
    std::vector<std::string> chroms;
    if (fileExists(caseDir + "/chroms")) {
      std::istringstream in(readFile(caseDir + "/chroms"));
      for (std::string c; std::getline(in, c);) {
        if (!c.empty()) chroms.push_back(c);
      }
    }
    runCase(caseDir, [&](const std::string& work) {
      if (::chdir(work.c_str()) != 0) std::_Exit(99);
      // A case without the chroms file, or with one that holds no name, runs the built-in list.
      if (chroms.empty()) {
        runAllChromosomes();
      } else {
        const BarcodeTable table = readBarcodeList(settings::barcodeFile);
        quillonSXO(table, settings::phaseDir, settings::outDir, chroms, settings::initProbs,
                   settings::altFracRef, settings::altFracAlt, settings::recombRate);
      }
    });
  }
}
