// Whole runs of switchmend over the fixture folders in cases/: each case holds the
// inputs in_chr5_gtMtx.mtx and in_chr5_phased_snpAnnot.txt, the expected outputs
// out_chr5_switch_score.txt and out_chr5_corrected_phased_snpAnnot.txt, the console
// and the exit status. An optional file "args" overrides settings, one "name value"
// a line: maxContextSnps, minBlockSites, minSwitchScore, outputPrefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "settings.hpp"
#include "support.hpp"
#include "switchmend.hpp"

namespace {

using namespace quillon::test;
namespace sm = quillon::switchmend;

struct CaseArgs {
  int64_t maxContextSnps = sm::settings::maxContextSnps;
  int64_t minBlockSites = sm::settings::minBlockSites;
  double minSwitchScore = sm::settings::minSwitchScore;
  std::string outputPrefix = "out_";
};

CaseArgs readArgs(const std::string& caseDir) {
  CaseArgs args;
  const std::string path = caseDir + "/args";
  if (!fileExists(path)) return args;
  std::istringstream in(readFile(path));
  std::string name, value;
  while (in >> name >> value) {
    if (name == "maxContextSnps") args.maxContextSnps = std::stoll(value);
    else if (name == "minBlockSites") args.minBlockSites = std::stoll(value);
    else if (name == "minSwitchScore") args.minSwitchScore = std::stod(value);
    else if (name == "outputPrefix") args.outputPrefix = value;
    else ADD_FAILURE() << "unknown setting " << name << " in " << path;
  }
  return args;
}

class SwitchmendCase : public ::testing::TestWithParam<std::string> {};

TEST_P(SwitchmendCase, MatchesFixture) {
  const std::string caseDir = std::string(CASES_DIR) + "/" + GetParam();
  const CaseArgs args = readArgs(caseDir);
  runCase(caseDir, [&](const std::string& work) {
    // Relative paths keep the messages free of the temporary folder's name.
    if (chdir(work.c_str()) != 0) std::abort();
    const std::string chrom = "chr5";
    sm::switchmend("in_" + chrom + "_gtMtx.mtx", "in_" + chrom + "_phased_snpAnnot.txt",
                   args.outputPrefix + chrom + "_corrected_phased_snpAnnot.txt",
                   args.outputPrefix + chrom + "_switch_score.txt", args.maxContextSnps,
                   args.minBlockSites, args.minSwitchScore);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchmendCase, ::testing::ValuesIn(caseNames(CASES_DIR)),
                         [](const auto& info) { return info.param; });

}  // namespace
