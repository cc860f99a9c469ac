// Size lines that claim more than the process can have are refused before the table
// is made, with the file, the dimensions and the bytes needed; a run that fits goes
// through. Each case runs in a child under a 1 GiB address-space limit.
#include <gtest/gtest.h>

#include <string>

#include "haplotrace.hpp"
#include "support.hpp"

namespace {

using quillon::test::kSanitizerBuild;
using quillon::test::runCaptured;
using quillon::test::TempDir;
using quillon::test::writeFile;

constexpr int64_t kLimit = int64_t{1} << 30;

TEST(HaplotraceMemory, RefusedUpFrontOrRunsUnderTheLimit) {
  if (kSanitizerBuild) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const struct {
    const char* what;
    int64_t nsnps;
    int64_t ncells;
    bool fits;
    const char* lastLine;  // of standard output
  } cases[] = {
      // One SNP: 56 bytes a row of the table, the bit sets, the fallback's counts.
      {"one SNP, 100 million cells", 1, 100000000, false, "totalEntries 0"},
      {"one SNP, 20 million cells", 1, 20000000, false, "totalEntries 0"},
      // One cell: the template row's copy, both passes' results and the listed rows.
      {"one cell, 300 million SNPs", 300000000, 1, false, "totalEntries 0"},
      // Rows long enough to pair.
      {"1000 SNPs, 2 million cells", 1000, 2000000, false, "totalEntries 0"},
      // No cell can pair (no entries): the scan is linear, the fallback picks the
      // cell. Few SNPs, so that the passes print little.
      {"one SNP, 5 million cells", 1, 5000000, true, "run correction done"},
      {"1000 SNPs, 100 thousand cells", 1000, 100000, true, "run correction done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string mtx = dir / "gtMtx.mtx";
    const std::string dims = std::to_string(c.ncells) + " cells x " + std::to_string(c.nsnps) + " SNPs";
    writeFile(mtx, "%%MatrixMarket matrix coordinate integer general\n" + std::to_string(c.nsnps) +
                       " " + std::to_string(c.ncells) + " 0\n");
    std::string annot = "POS REF ALT\n";
    if (c.fits) {
      for (int64_t s = 1; s <= c.nsnps; ++s) annot += std::to_string(s) + " A C\n";
    }
    writeFile(dir / "snpAnnot.txt", annot);
    const auto run = runCaptured(
        [&] {
          quillon::haplotrace(mtx, dir / "snpAnnot.txt", dir / "phased.txt", dir / "table.txt");
        },
        kLimit);
    ASSERT_LT(run.out.size(), 100000u);
    const std::string head = "nsnps " + std::to_string(c.nsnps) + "\nncells " +
                             std::to_string(c.ncells) + "\ntotalEntries 0\n";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(run.out.ends_with(std::string(c.lastLine) + "\n")) << run.out;
    if (c.fits) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string prefix = mtx + ":2: phasing a genotype table of " + dims + " needs ";
    const std::string suffix = " bytes of memory, more than this process can have\n";
    if (!run.err.starts_with(prefix) || !run.err.ends_with(suffix)) {
      ADD_FAILURE() << "standard error: " << run.err;
      continue;
    }
    const std::string bytes =
        run.err.substr(prefix.size(), run.err.size() - prefix.size() - suffix.size());
    EXPECT_GT(std::stoll(bytes), kLimit) << run.err;
  }
}

}  // namespace
