// The four programs together on simulated data whose truth is known: phasing,
// phase correction, crossover calls and the phased VCF. Each runs with the
// programs' built-in model values (150, 25, 280.0; 0.5/0.5, 0.1, 0.9, 0.001).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "evaluate.hpp"
#include "genoprint.hpp"
#include "haplotrace.hpp"
#include "libraries.hpp"
#include "quillon_sxo.hpp"
#include "simulate.hpp"
#include "support.hpp"
#include "switchmend.hpp"
#include "vcf_api.hpp"

using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::runCaptured;
using quillon::test::TempDir;
using quillon::test::writeFile;

namespace {

constexpr const char* kChrom = "chrP";

// The members are static because the simulated data and the phasing are produced once for the
// suite and then read by the tests; this also lets the lambdas given to runCaptured call path()
// and sim() without a capture.
class Pipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    quillon::SimConfig config;
    // The tests repeat this SNP count as the literal 20000, in the check of raw.snps and in the
    // agreement limit after injected switches, so the three change together.
    config.nSnps = 20000;
    config.nGametes = 300;
    config.coverage = 0.05;
    config.meanDepth = 1.5;
    config.readError = 0.01;
    config.meanCrossovers = 1.0;
    config.seed = 2026;
    config.chrom = kChrom;
    quillon::simulate(config, sim());
    // The pipeline's own phasing: haplotrace, then switchmend on its output. The
    // template cell's own crossovers are switch errors of the raw phasing, which the
    // correction mends.
    phasing_ = runCaptured([] {
      quillon::loadHtslib(false);
      quillon::haplotrace(simFile("_gtMtx.mtx"), simFile("_snpAnnot.txt"), path("phased.txt"),
                          path("ddframe.txt"));
      quillon::switchmend::switchmend(simFile("_gtMtx.mtx"), path("phased.txt"), path("corrected.txt"),
                                      path("score.txt"), 150, 25, 280.0);
    });
  }
  // dir_ is static and would otherwise live until the program ends; resetting it destroys the
  // folder object after the suite's last test.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string sim() { return *dir_ / "sim"; }
  static std::string path(const std::string& name) { return *dir_ / name; }
  static std::string simFile(const std::string& suffix) { return sim() + "/" + kChrom + suffix; }

  // The true phase with the phase flipped from each of the given SNP indices to the next.
  static std::string phasedFromTruth(const std::vector<int64_t>& switches) {
    // truth[k] pairs with the k-th annotation line after the header, so the truth file needs one
    // entry for each SNP in the same order.
    const std::vector<int> truth = quillon::eval::truthPhase(sim() + "/truth_haplotype.txt");
    std::istringstream annot(readFile(simFile("_snpAnnot.txt")));
    std::string line;
    std::getline(annot, line);
    std::string out = line + "\tPhase\n";
    bool flipped = false;
    for (size_t k = 0; std::getline(annot, line); ++k) {
      // A listed index toggles the state, and the toggle lasts until the next one. With 4000, 9000
      // and 15000, SNPs 4000 to 8999 and 15000 to 19999 get the opposite phase, the others the
      // true one.
      for (int64_t s : switches) flipped ^= static_cast<int64_t>(k) == s;
      out += line + "\t" + std::to_string(truth[k] ^ (flipped ? 1 : 0)) + "\n";
    }
    return out;
  }

  static std::vector<int64_t> switchSites(const std::string& scoreFile) {
    std::string first = readFile(scoreFile).substr(0, readFile(scoreFile).find('\n'));
    std::vector<int64_t> sites;
    // Without a bracket find gives npos and adding 1 wraps to 0, so the whole line is parsed.
    std::string list = first.substr(first.find('[') + 1);
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
      // An empty list leaves an item without a digit, which is skipped because stoll would throw
      // on it. stoll itself passes over leading blanks and stops at the closing bracket: "[4000,
      // 9000]" gives 4000 and 9000.
      if (item.find_first_of("0123456789") != std::string::npos) sites.push_back(std::stoll(item));
    }
    return sites;
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline RunResult phasing_;
};

TEST_F(Pipeline, PhasingRecoversTheParentalHaplotype) {
  ASSERT_EQ(phasing_.status, 0) << phasing_.err;
  const std::string truth = sim() + "/truth_haplotype.txt";
  const auto raw = quillon::eval::phaseAccuracy(truth, path("phased.txt"));
  const auto corrected = quillon::eval::phaseAccuracy(truth, path("corrected.txt"));
  std::printf("phasing: %lld of %lld SNPs phased (%.4f); agreement %.5f raw, %.5f corrected; switch sites %s\n",
              (long long)raw.phased, (long long)raw.snps, raw.phasedShare, raw.agreement, corrected.agreement,
              readFile(path("score.txt")).substr(0, readFile(path("score.txt")).find('\n')).c_str());
  EXPECT_EQ(raw.snps, 20000);
  EXPECT_GE(raw.phasedShare, PHASED_SHARE_MIN);
  // Correction may flip phases but must neither fill in nor drop a SNP.
  EXPECT_EQ(corrected.phased, raw.phased);
  EXPECT_GE(corrected.agreement, AGREEMENT_MIN);
}

TEST_F(Pipeline, CorrectionRemovesInjectedSwitchErrorsAndAddsNone) {
  const std::vector<int64_t> injected = {4000, 9000, 15000};
  writeFile(path("switched.txt"), phasedFromTruth(injected));
  RunResult run = runCaptured([] {
    quillon::loadHtslib(false);
    quillon::switchmend::switchmend(simFile("_gtMtx.mtx"), path("switched.txt"), path("corrected.txt"),
                                    path("score.txt"), 150, 25, 280.0);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int64_t> sites = switchSites(path("score.txt"));
  // The loop below indexes both lists by i, so a missing or extra site has to stop the test here.
  ASSERT_EQ(sites.size(), injected.size()) << readFile(path("score.txt")).substr(0, 200);
  for (size_t i = 0; i < sites.size(); ++i) {
    std::printf("switch site %lld for injected %lld\n", (long long)sites[i], (long long)injected[i]);
    EXPECT_LE(std::llabs(sites[i] - injected[i]), SWITCH_SITE_SLACK);
  }
  const auto acc = quillon::eval::phaseAccuracy(sim() + "/truth_haplotype.txt", path("corrected.txt"));
  // A site found d SNPs away from its injected place leaves d wrong phases. Three sites, each off
  // by at most the slack, allow 3 * slack wrong of 20000; a slack of 20 would give a limit of
  // 0.997.
  EXPECT_GE(acc.agreement, 1.0 - 3.0 * SWITCH_SITE_SLACK / 20000.0);
}

TEST_F(Pipeline, CrossoverCallsMatchTheTrueCrossovers) {
  ASSERT_EQ(phasing_.status, 0) << phasing_.err;
  quillon::test::copyTree(sim(), path("sxo-in"));
  // The crossover caller gets its own copy of the simulation, in which the corrected phase stands
  // under the chromosome's prefix, here chrP_corrected_phased_snpAnnot.txt; sim() itself stays as
  // simulated.
  writeFile(path("sxo-in") + "/" + kChrom + "_corrected_phased_snpAnnot.txt", readFile(path("corrected.txt")));
  writeFile(path("sxo-out/.keep"), "");
  RunResult run = runCaptured([] {
    quillon::loadRmath();
    quillon::loadHtslib(true);
    const auto barcodes = quillon::sxo::readBarcodeList(sim() + "/barcodes.tsv");
    quillon::sxo::quillonSXO(barcodes, path("sxo-in") + "/", path("sxo-out") + "/", {kChrom}, {0.5, 0.5}, 0.1,
                             0.9, 0.001);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  const auto acc = quillon::eval::crossoverAccuracy(sim() + "/truth_crossovers.txt",
                                                    path("sxo-out") + "/" + kChrom + "_viSegInfo.txt");
  std::printf("crossovers: %lld true, %lld called, recall %.4f, precision %.4f\n",
              (long long)acc.trueCrossovers, (long long)acc.calledBoundaries, acc.recall, acc.precision);
  EXPECT_GE(acc.recall, CROSSOVER_RECALL_MIN);
  EXPECT_GE(acc.precision, CROSSOVER_PRECISION_MIN);
}

TEST_F(Pipeline, PhasedVcfCarriesThePhaseAtEveryPhasedPosition) {
  if (std::system("bcftools --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "bcftools is not installed";
  ASSERT_EQ(phasing_.status, 0) << phasing_.err;
  const std::string annot = readFile(path("corrected.txt"));
  RunResult run = runCaptured([] {
    quillon::loadHtslib(true);
    quillon::genoprint::bindVcfApi();
    quillon::genoprint::writePhaseToVCF(simFile(".vcf.gz"), path("phased.vcf.gz"), path("corrected.txt"), 1,
                                        "##quillon_v0.1=phase");
  });
  ASSERT_EQ(run.status, 0) << run.err;
  // The doubled backslash leaves \n for bcftools to expand, so a record becomes one line such as
  // "1200 1|0".
  const std::string query = "bcftools query -f '%POS [%GT]\\n' " + path("phased.vcf.gz") + " > " + path("gt.txt");
  ASSERT_EQ(std::system(query.c_str()), 0);
  std::string expected;
  std::istringstream lines(annot);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string pos, ref, alt, phase;
    f >> pos >> ref >> alt >> phase;
    // Phase 0 is expected as 0|1 and phase 1 as 1|0. Rows with -1 add nothing, so the comparison
    // also fails if the VCF holds a record at an unphased position.
    if (phase != "-1") expected += pos + (phase == "0" ? " 0|1\n" : " 1|0\n");
  }
  EXPECT_EQ(readFile(path("gt.txt")), expected);
}

}  // namespace
