// The four programs together on simulated data whose truth is known: phasing,
// phase correction, crossover calls and the phased VCF.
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

class Pipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    quillon::SimConfig config;
    config.nSnps = 20000;
    config.nGametes = 300;
    config.coverage = 0.05;
    config.meanDepth = 1.5;
    config.readError = 0.01;
    config.meanCrossovers = 1.0;
    config.seed = 2026;
    config.chrom = kChrom;
    quillon::simulate(config, sim());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string sim() { return *dir_ / "sim"; }
  static std::string path(const std::string& name) { return *dir_ / name; }
  static std::string simFile(const std::string& suffix) { return sim() + "/" + kChrom + suffix; }

  // The true phase with the phase flipped from each of the given SNP indices to the next.
  static std::string phasedFromTruth(const std::vector<int64_t>& switches) {
    const std::vector<int> truth = quillon::eval::truthPhase(sim() + "/truth_haplotype.txt");
    std::istringstream annot(readFile(simFile("_snpAnnot.txt")));
    std::string line;
    std::getline(annot, line);
    std::string out = line + "\tPhase\n";
    bool flipped = false;
    for (size_t k = 0; std::getline(annot, line); ++k) {
      for (int64_t s : switches) flipped ^= static_cast<int64_t>(k) == s;
      out += line + "\t" + std::to_string(truth[k] ^ (flipped ? 1 : 0)) + "\n";
    }
    return out;
  }

  static std::vector<int64_t> switchSites(const std::string& scoreFile) {
    std::string first = readFile(scoreFile).substr(0, readFile(scoreFile).find('\n'));
    std::vector<int64_t> sites;
    std::string list = first.substr(first.find('[') + 1);
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
      if (item.find_first_of("0123456789") != std::string::npos) sites.push_back(std::stoll(item));
    }
    return sites;
  }

  static inline std::unique_ptr<TempDir> dir_;
};

TEST_F(Pipeline, PhasingRecoversTheParentalHaplotype) {
  RunResult run = runCaptured([] {
    quillon::loadHtslib(false);
    quillon::haplotrace(simFile("_gtMtx.mtx"), simFile("_snpAnnot.txt"), path("phased.txt"),
                        path("ddframe.txt"));
  });
  ASSERT_EQ(run.status, 0) << run.err;
  const auto acc = quillon::eval::phaseAccuracy(sim() + "/truth_haplotype.txt", path("phased.txt"));
  std::printf("phasing: %lld of %lld SNPs phased (%.4f), agreement %.5f\n", (long long)acc.phased,
              (long long)acc.snps, acc.phasedShare, acc.agreement);
  EXPECT_EQ(acc.snps, 20000);
  EXPECT_GE(acc.phasedShare, PHASED_SHARE_MIN);
  EXPECT_GE(acc.agreement, AGREEMENT_MIN);
}

TEST_F(Pipeline, CorrectionRemovesInjectedSwitchErrorsAndAddsNone) {
  const std::vector<int64_t> injected = {4000, 9000, 15000};
  writeFile(path("switched.txt"), phasedFromTruth(injected));
  RunResult run = runCaptured([] {
    quillon::loadHtslib(false);
    namespace s = quillon::switchmend::settings;
    quillon::switchmend::switchmend(simFile("_gtMtx.mtx"), path("switched.txt"), path("corrected.txt"),
                                    path("score.txt"), s::maxContextSnps, s::minBlockSites,
                                    s::minSwitchScore);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int64_t> sites = switchSites(path("score.txt"));
  ASSERT_EQ(sites.size(), injected.size()) << readFile(path("score.txt")).substr(0, 200);
  for (size_t i = 0; i < sites.size(); ++i) {
    std::printf("switch site %lld for injected %lld\n", (long long)sites[i], (long long)injected[i]);
    EXPECT_LE(std::llabs(sites[i] - injected[i]), SWITCH_SITE_SLACK);
  }
  const auto acc = quillon::eval::phaseAccuracy(sim() + "/truth_haplotype.txt", path("corrected.txt"));
  EXPECT_GE(acc.agreement, 1.0 - 3.0 * SWITCH_SITE_SLACK / 20000.0);
}

TEST_F(Pipeline, CrossoverCallsMatchTheTrueCrossovers) {
  quillon::test::copyTree(sim(), path("sxo-in"));
  writeFile(path("sxo-in") + "/" + kChrom + "_corrected_phased_snpAnnot.txt", phasedFromTruth({}));
  writeFile(path("sxo-out/.keep"), "");
  RunResult run = runCaptured([] {
    quillon::loadRmath();
    quillon::loadHtslib(true);
    namespace s = quillon::sxo::settings;
    const auto barcodes = quillon::sxo::readBarcodeList(sim() + "/barcodes.tsv");
    quillon::sxo::quillonSXO(barcodes, path("sxo-in") + "/", path("sxo-out") + "/", {kChrom}, s::initProbs,
                             s::altFracRef, s::altFracAlt, s::recombRate);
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
  const std::string annot = phasedFromTruth({});
  writeFile(path("vcf-annot.txt"), annot);
  RunResult run = runCaptured([] {
    quillon::loadHtslib(true);
    quillon::genoprint::bindVcfApi();
    quillon::genoprint::writePhaseToVCF(simFile(".vcf.gz"), path("phased.vcf.gz"), path("vcf-annot.txt"), 1,
                                        "##quillon_v0.1=phase");
  });
  ASSERT_EQ(run.status, 0) << run.err;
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
    expected += pos + (phase == "0" ? " 0|1\n" : " 1|0\n");
  }
  EXPECT_EQ(readFile(path("gt.txt")), expected);
}

}  // namespace
