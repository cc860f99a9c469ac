// switchmend under an address-space limit: a run whose size line (or, once read,
// whose entries) cannot fit is refused with a message and exit status 1 before its
// large structures are made; a run that fits ends as it does without the limit.
// AddressSanitizer reserves far more address space than these limits, so the cases
// run in the Release build only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings.hpp"
#include "support.hpp"
#include "switchmend.hpp"

namespace {

using namespace quillon::test;
namespace sm = quillon::switchmend;

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kMiB = int64_t{1} << 20;

struct Input {
  int64_t nSnps = 0;
  int64_t ncells = 0;
  int64_t entryLines = 0;  // entries "s 1 v" for s = 1.., cell 1, REF and ALT alternating
  int64_t annotLines = 1;  // data lines of the phased annotation, phases 0 and 1 alternating
};

void writeInput(const TempDir& dir, const Input& in) {
  std::string mtx = "%%MatrixMarket matrix coordinate integer general\n";
  mtx += std::to_string(in.nSnps) + " " + std::to_string(in.ncells) + " " +
         std::to_string(in.entryLines) + "\n";
  for (int64_t e = 0; e < in.entryLines; ++e) {
    mtx += std::to_string(e + 1) + " 1 " + (e % 2 == 0 ? "1" : "2") + "\n";
  }
  writeFile(dir / "g_gtMtx.mtx", mtx);
  std::string annot = "POS\tREF\tALT\tPhase\n";
  for (int64_t k = 0; k < in.annotLines; ++k) {
    annot += std::to_string(k + 1) + "\tA\tC\t" + (k % 3 == 0 ? "1" : "0") + "\n";
  }
  writeFile(dir / "p_phased_snpAnnot.txt", annot);
}

// An exception that escapes the run ends the child as it would end the program
// (std::terminate, SIGABRT), instead of unwinding into the test's own frames.
RunResult runIn(const TempDir& dir, int64_t limit) {
  return runCaptured(
      [&]() noexcept {
        sm::switchmend(dir / "g_gtMtx.mtx", dir / "p_phased_snpAnnot.txt",
                       dir / "o_corrected_phased_snpAnnot.txt", dir / "o_switch_score.txt",
                       sm::settings::maxContextSnps, sm::settings::minBlockSites,
                       sm::settings::minSwitchScore);
      },
      limit);
}

std::string sizeConsole(const Input& in) {
  return "reading gtMtx to by cell\nnSnps " + std::to_string(in.nSnps) + "\nncells " +
         std::to_string(in.ncells) + "\ntotalEntries " + std::to_string(in.entryLines) + "\n";
}

struct Refused {
  const char* name;
  Input input;
  int64_t limit;
  bool afterEntries;  // refused once the entries are read, not at the size line
};

// Scaled to the limit: a single SNP with many cells (the window counters and the
// informative offsets are per cell), many SNPs of one cell (about 56 bytes a row
// in the table, plus the per-SNP arrays of the screening and the scoring), one
// that fits by its size line but not with its entries, one whose table alone
// would fill the limit and one whose byte count overflows.
const Refused kRefused[] = {
    {"ManyCellsOneSnp", {1, 70'000'000, 0, 1}, kGiB, false},
    {"CellsBeyondTable", {1, 300'000'000, 0, 1}, kGiB, false},
    {"TableBeyondLimit", {1, 2'000'000'000, 0, 1}, kGiB, false},
    {"ManySnpsOneCell", {10'000'000, 1, 0, 1}, kGiB, false},
    {"SizesBeyondInt64", {4'000'000'000'000, 4'000'000'000'000, 0, 1}, kGiB, false},
    {"EntriesBeyondLimit", {2'000'000, 1, 2'000'000, 1}, 300 * kMiB, true},
};

TEST(SwitchmendMemory, RefusedUpFront) {
  if (kSanitizerBuild) GTEST_SKIP() << "address-space limits do not hold under AddressSanitizer";
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeInput(dir, c.input);
    const RunResult run = runIn(dir, c.limit);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, sizeConsole(c.input));
    std::string head = dir / "g_gtMtx.mtx";
    if (!c.afterEntries) head += ":2";
    head += ": a genotype matrix of " + std::to_string(c.input.nSnps) + " SNPs x " +
            std::to_string(c.input.ncells) + " cells";
    if (c.afterEntries) head += " with " + std::to_string(c.input.entryLines) + " entry lines";
    head += " needs ";
    const std::string tail =
        " bytes to correct, more than the " + std::to_string(c.limit) +
        " bytes of memory this process can have\n";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
    if (run.err.size() > head.size() + tail.size()) {
      EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
      std::string needed = run.err.substr(head.size());
      if (needed.starts_with("more than ")) needed.erase(0, 10);
      EXPECT_GT(std::stoll(needed), c.limit);
    } else {
      ADD_FAILURE() << "no memory message: " << run.err;
    }
    // Nothing is reported as done: the score file stays empty, the corrected
    // annotation is not written.
    EXPECT_EQ(readFile(dir / "o_switch_score.txt"), "");
    EXPECT_FALSE(fileExists(dir / "o_corrected_phased_snpAnnot.txt"));
  }
}

struct Fits {
  const char* name;
  Input input;
  int64_t limit;
};

// Just inside the limit: the same console and files as without it.
const Fits kFits[] = {
    // The window counters of every cell, no SNP flagged (no cell is compared).
    {"ManyCellsOneSnp", {1, 50'000'000, 0, 1}, kGiB},
    // One cell: every window is flagged and every SNP of known phase scored.
    {"OneCellAllScored", {1'000'000, 1, 1'000'000, 1'000'000}, 200 * kMiB},
};

TEST(SwitchmendMemory, FitsAndMatchesUnlimited) {
  if (kSanitizerBuild) GTEST_SKIP() << "address-space limits do not hold under AddressSanitizer";
  for (const Fits& c : kFits) {
    SCOPED_TRACE(c.name);
    TempDir limited;
    TempDir plain;
    writeInput(limited, c.input);
    writeInput(plain, c.input);
    const RunResult got = runIn(limited, c.limit);
    const RunResult want = runIn(plain, 0);
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(got.out == want.out);
    for (const char* name : {"o_switch_score.txt", "o_corrected_phased_snpAnnot.txt"}) {
      EXPECT_TRUE(readFile(limited / name) == readFile(plain / name)) << name;
    }
    EXPECT_EQ(got.out.substr(0, sizeConsole(c.input).size()), sizeConsole(c.input));
  }
}

}  // namespace
