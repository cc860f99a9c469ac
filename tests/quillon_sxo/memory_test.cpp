// The main procedure under an address-space limit: count tables and lattices that
// cannot fit are refused up front with a message and exit status 1, never ended by
// a signal; what fits runs through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quillon_sxo.hpp"
#include "settings.hpp"
#include "support.hpp"

using namespace quillon;
using namespace quillon::sxo;
using quillon::test::fileExists;
using quillon::test::kSanitizerBuild;
using quillon::test::runCaptured;
using quillon::test::TempDir;
using quillon::test::writeFile;

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kCells = 4;  // gametes B0 to B3
const std::string kBanner = "%%MatrixMarket matrix coordinate integer general\n";

// Entry lines "row column 1" for rows 1..nRows and columns 1..kCells, each line
// written `repeats` times.
std::string entryLines(int64_t nRows, int64_t repeats) {
  std::string text;
  text.reserve(static_cast<size_t>(nRows * kCells * repeats * 14));
  for (int64_t r = 1; r <= nRows; ++r) {
    for (int64_t c = 1; c <= kCells; ++c) {
      const std::string line = std::to_string(r) + ' ' + std::to_string(c) + " 1\n";
      for (int64_t k = 0; k < repeats; ++k) text += line;
    }
  }
  return text;
}

// Lengthens a file to the given size without writing its bytes.
void extendTo(const std::string& path, int64_t bytes) {
  ASSERT_EQ(::truncate(path.c_str(), bytes), 0) << path;
}

}  // namespace

TEST(MemoryLimit, RefusedUpFrontOrRunThrough) {
  if (kSanitizerBuild) GTEST_SKIP() << "AddressSanitizer reserves more than the limit";
  struct Case {
    const char* name;
    std::string totalHead;   // size line of the total matrix
    int64_t totalRows;       // entry lines: every row of 1..totalRows at every gamete,
    int64_t repeats;         // each this many times
    int64_t totalFileBytes;  // the file lengthened to this size (0: as written)
    std::string altHead;
    int64_t altFileBytes;
    int64_t limit;
    int status;
    std::vector<std::string> errHas;  // parts of the message
  };
  const Case cases[] = {
      // A size line whose entry count the (lengthened) file could hold: 10^9 entries
      // need 12 GB before one is read.
      {"total size line", "10 4 1000000000\n", 0, 1, 10'000'000'000, "10 4 0\n", 0, 1024 * kMiB, 1,
       {"chr1_totalMtx.mtx: the count tables of 10 SNPs x 4 gametes with 1000000000 + 0 entries",
        "bytes, more than the 1073741824 bytes this process can have"}},
      {"ALT size line", "10 4 0\n", 0, 1, 0, "10 4 800000000\n", 10'000'000'000, 1024 * kMiB, 1,
       {"chr1_altMtx.mtx: the count tables of 10 SNPs x 4 gametes with 0 + 800000000 entries "
        "(total + ALT, as the size lines give them) need 9600000608 bytes"}},
      // A claim that the file cannot hold is only room for what it can: the run
      // goes through.
      {"claim beyond the file", "10 4 1000000000\n", 10, 1, 0, "10 4 1000000000\n", 0,
       1024 * kMiB, 0, {}},
      // 4 million entries are 48 MB as a table, but their lattices need 144 MB more.
      {"lattices", "1000000 4 4000000\n", 1'000'000, 1, 0, "1000000 4 0\n", 0, 192 * kMiB, 1,
       {"the count tables of 1000000 SNPs x 4 gametes with 4000000 + 0 entries (total + ALT) "
        "and their 4000000 lattice nodes need 208000448 bytes"}},
      // The same without a useful entry count: the tables grow as they are read.
      {"lattices, no entry count", "1000000 4 x\n", 1'000'000, 1, 0, "1000000 4 0\n", 0,
       192 * kMiB, 1, {"and their 4000000 lattice nodes need"}},
      // A row repeated in the file gives one node: 4 million lines of one row fit.
      {"repeated row", "1000000 4 4000000\n", 1, 1'000'000, 0, "1000000 4 0\n", 0, 192 * kMiB, 0,
       {}},
      // Under the same limit a quarter of it runs through.
      {"fits", "250000 4 1000000\n", 250'000, 1, 0, "250000 4 0\n", 0, 192 * kMiB, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = dir.path() + "/";
    const std::string out = dir / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
    const std::string totalPath = in + "chr1_totalMtx.mtx";
    const std::string altPath = in + "chr1_altMtx.mtx";
    writeFile(totalPath, kBanner + c.totalHead + entryLines(c.totalRows, c.repeats));
    if (c.totalFileBytes > 0) extendTo(totalPath, c.totalFileBytes);
    writeFile(altPath, kBanner + c.altHead);
    if (c.altFileBytes > 0) extendTo(altPath, c.altFileBytes);
    std::string annot = "POS\tREF\tALT\tPhase\n";
    for (int64_t r = 1; r <= std::min<int64_t>(c.totalRows, 50); ++r) {
      annot += std::to_string(r * 100);
      annot += "\tA\tC\t0\n";
    }
    writeFile(in + "chr1_phased_snpAnnot.txt", annot);
    BarcodeTable barcodes;
    for (int64_t g = 0; g < kCells; ++g) barcodes.emplace(std::string(1, 'B') + char('0' + g), g);

    const auto run = runCaptured(
        [&] {
          quillonSXO(barcodes, in, out + "/", {"chr1"}, settings::initProbs, settings::altFracRef,
                     settings::altFracAlt, settings::recombRate);
        },
        c.limit);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& part : c.errHas) {
      EXPECT_NE(run.err.find(part), std::string::npos) << "want \"" << part << "\" in: " << run.err;
    }
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fileExists(out + "/chr1_viSegInfo.txt"));
    } else {
      EXPECT_EQ(run.err.find("\n"), run.err.size() - 1) << "one line: " << run.err;
    }
  }
}
