// Every folder under cases/ is one run of the driver in a fresh working folder:
// in/ holds the input files (named example_<chrom>_...), expected/ the output files,
// stdout, stderr and status the console and exit status, absent the files that must
// not be there afterwards, chroms the chromosome list (default chr5).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "haplotrace.hpp"
#include "support.hpp"

namespace {

using quillon::test::caseNames;
using quillon::test::fileExists;
using quillon::test::readFile;
using quillon::test::runCase;

class HaplotraceFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(HaplotraceFixture, ConsoleAndFilesMatch) {
  const std::string dir = std::string(CASES_DIR) + "/" + GetParam();
  std::vector<std::string> chroms = {"chr5"};
  if (fileExists(dir + "/chroms")) {
    chroms.clear();
    std::istringstream names(readFile(dir + "/chroms"));
    for (std::string name; std::getline(names, name);) {
      if (!name.empty()) chroms.push_back(name);
    }
  }
  runCase(dir, [&](const std::string& work) {
    if (chdir(work.c_str()) != 0) _exit(125);
    quillon::runAllChromosomes(chroms, "example_");
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, HaplotraceFixture, ::testing::ValuesIn(caseNames(CASES_DIR)),
                         [](const auto& info) { return info.param; });

TEST(HaplotraceDriver, PathsArePrefixChromosomeAndSuffix) {
  const quillon::ChromFiles f = quillon::chromFiles("/d/phaseOneStep/example_", "chr5");
  EXPECT_EQ(f.mtxFile, "/d/phaseOneStep/example_chr5_gtMtx.mtx");
  EXPECT_EQ(f.snpAnnotFile, "/d/phaseOneStep/example_chr5_snpAnnot.txt");
  EXPECT_EQ(f.phasedSnpFile, "/d/phaseOneStep/example_chr5_phased_snpAnnot.txt");
  EXPECT_EQ(f.ddframe, "/d/phaseOneStep/example_chr5_cellGenoVersusTemplate.txt");
}

}  // namespace
