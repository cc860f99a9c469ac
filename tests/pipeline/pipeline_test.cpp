// The four programs together on simulated data whose truth is known, for each of
// five seeds: phasing, phase correction, crossover calls and the phased VCF. Each
// runs with the programs' built-in model values (150, 25, 280.0; 0.5/0.5, 0.1, 0.9,
// 0.001).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
// The seeds of the measurement; `make accuracy` (tools/accuracy.sh) turns the
// "figure" lines the tests print into the README's table.
constexpr uint64_t kSeeds[] = {2026, 2027, 2028, 2029, 2030};

#define QUILLON_TEXT(x) #x
#define QUILLON_FLOOR(x) QUILLON_TEXT(x)

// The simulated data of one seed and the pipeline's own phasing of it: haplotrace,
// then switchmend on its output. The template cell's own crossovers are switch
// errors of the raw phasing, which the correction mends. Each test below writes only
// into its own folder next to these.
struct SeedData {
  std::unique_ptr<TempDir> dir;
  RunResult phasing;
};

class Pipeline : public ::testing::TestWithParam<uint64_t> {
 protected:
  static const SeedData& data() {
    static std::map<uint64_t, SeedData> bySeed;
    const uint64_t seed = GetParam();
    auto [it, added] = bySeed.try_emplace(seed);
    SeedData& d = it->second;
    if (!added) return d;
    d.dir = std::make_unique<TempDir>();
    quillon::SimConfig config;
    config.nSnps = 20000;
    config.nGametes = 300;
    config.coverage = 0.05;
    config.meanDepth = 1.5;
    config.readError = 0.01;
    config.meanCrossovers = 1.0;
    config.seed = seed;
    config.chrom = kChrom;
    quillon::simulate(config, *d.dir / "sim");
    writeFile(*d.dir / "phasing/.keep", "");
    d.phasing = runCaptured([] {
      quillon::loadHtslib(false);
      quillon::haplotrace(simFile("_gtMtx.mtx"), simFile("_snpAnnot.txt"), phasingFile("phased.txt"),
                          phasingFile("ddframe.txt"));
      quillon::switchmend::switchmend(simFile("_gtMtx.mtx"), phasingFile("phased.txt"),
                                      phasingFile("corrected.txt"), phasingFile("score.txt"), 150, 25, 280.0);
    });
    return d;
  }

  static std::string sim() { return *data().dir / "sim"; }
  static std::string simFile(const std::string& suffix) { return sim() + "/" + kChrom + suffix; }
  static std::string phasingFile(const std::string& name) { return *data().dir / ("phasing/" + name); }
  // A file in this test's own folder.
  static std::string path(const std::string& name) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string own = test.substr(0, test.find('/'));
    std::filesystem::create_directories(*data().dir / own);
    return *data().dir / (own + "/" + name);
  }
  static void figure(const std::string& text) {
    std::printf("figure %llu %s\n", (unsigned long long)GetParam(), text.c_str());
  }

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

  // The score lines of a switch score file, one per SNP ("NA": not scored).
  static std::vector<std::string> scoreLines(const std::string& scoreFile) {
    std::istringstream in(readFile(scoreFile));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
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
};

TEST_P(Pipeline, PhasingRecoversTheParentalHaplotype) {
  ASSERT_EQ(data().phasing.status, 0) << data().phasing.err;
  const std::string truth = sim() + "/truth_haplotype.txt";
  const auto raw = quillon::eval::phaseAccuracy(truth, phasingFile("phased.txt"));
  const auto corrected = quillon::eval::phaseAccuracy(truth, phasingFile("corrected.txt"));
  const std::string score = readFile(phasingFile("score.txt"));
  std::printf("phasing: %lld of %lld SNPs phased; agreement %.5f raw; switch sites %s\n", (long long)raw.phased,
              (long long)raw.snps, raw.agreement, score.substr(0, score.find('\n')).c_str());
  char text[160];
  std::snprintf(text, sizeof text, "phased %.4f floor %s", raw.phasedShare, QUILLON_FLOOR(PHASED_SHARE_MIN));
  figure(text);
  std::snprintf(text, sizeof text, "agreement %.4f floor %s", corrected.agreement, QUILLON_FLOOR(AGREEMENT_MIN));
  figure(text);
  EXPECT_EQ(raw.snps, 20000);
  EXPECT_GE(raw.phasedShare, PHASED_SHARE_MIN);
  EXPECT_EQ(corrected.phased, raw.phased);
  EXPECT_GE(corrected.agreement, AGREEMENT_MIN);
}

TEST_P(Pipeline, CorrectionRemovesInjectedSwitchErrorsAndAddsNone) {
  const std::vector<int64_t> injected = {4000, 9000, 15000};
  writeFile(path("switched.txt"), phasedFromTruth(injected));
  RunResult run = runCaptured([] {
    quillon::loadHtslib(false);
    quillon::switchmend::switchmend(simFile("_gtMtx.mtx"), path("switched.txt"), path("corrected.txt"),
                                    path("score.txt"), 150, 25, 280.0);
  });
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int64_t> sites = switchSites(path("score.txt"));
  // Positive scores separated only by unscored SNPs form one block, which gives one
  // site: two injected errors share a block unless a scored SNP between them has a
  // score of 0 or less. Each block must give one site within the slack of one of
  // its errors, and there is no other site.
  const std::vector<std::string> scores = scoreLines(path("score.txt"));
  ASSERT_EQ(scores.size(), 20000u);
  std::vector<std::vector<int64_t>> blocks = {{injected[0]}};
  for (size_t i = 1; i < injected.size(); ++i) {
    bool closed = false;
    for (int64_t k = injected[i - 1] + 1; k < injected[i] && !closed; ++k) {
      closed = scores[k] != "NA" && !(std::stod(scores[k]) > 0.0);
    }
    if (closed) blocks.push_back({});
    blocks.back().push_back(injected[i]);
  }
  int64_t farthest = 0;  // the largest distance of a site from the nearest error of its block
  for (size_t b = 0; b < sites.size() && b < blocks.size(); ++b) {
    int64_t nearest = INT64_MAX;
    for (int64_t e : blocks[b]) nearest = std::min(nearest, static_cast<int64_t>(std::llabs(sites[b] - e)));
    farthest = std::max(farthest, nearest);
  }
  figure("switch " + std::to_string(sites.size()) + " " + std::to_string(injected.size()) + " " +
         std::to_string(blocks.size()) + " " + std::to_string(farthest) + " floor " +
         QUILLON_FLOOR(SWITCH_SITE_SLACK));
  // The first error lies 400 SNPs into its window (3600 to 5600), whose scores turn
  // negative past it in every seed: the first two errors are apart.
  EXPECT_GE(blocks.size(), 2u);
  // In the first seed the three errors lie in three blocks: each is found.
  if (GetParam() == kSeeds[0]) {
    EXPECT_EQ(blocks.size(), injected.size());
  }
  ASSERT_EQ(sites.size(), blocks.size()) << readFile(path("score.txt")).substr(0, 200);
  EXPECT_LE(farthest, SWITCH_SITE_SLACK);
  if (blocks.size() < injected.size()) return;  // an error left in place lowers the agreement
  const auto acc = quillon::eval::phaseAccuracy(sim() + "/truth_haplotype.txt", path("corrected.txt"));
  EXPECT_GE(acc.agreement, 1.0 - 3.0 * SWITCH_SITE_SLACK / 20000.0);
}

TEST_P(Pipeline, CrossoverCallsMatchTheTrueCrossovers) {
  ASSERT_EQ(data().phasing.status, 0) << data().phasing.err;
  quillon::test::copyTree(sim(), path("sxo-in"));
  writeFile(path("sxo-in") + "/" + kChrom + "_corrected_phased_snpAnnot.txt",
            readFile(phasingFile("corrected.txt")));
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
  std::printf("crossovers: %lld true, %lld called\n", (long long)acc.trueCrossovers,
              (long long)acc.calledBoundaries);
  char text[160];
  std::snprintf(text, sizeof text, "recall %.4f floor %s", acc.recall, QUILLON_FLOOR(CROSSOVER_RECALL_MIN));
  figure(text);
  std::snprintf(text, sizeof text, "precision %.4f floor %s", acc.precision,
                QUILLON_FLOOR(CROSSOVER_PRECISION_MIN));
  figure(text);
  EXPECT_GE(acc.recall, CROSSOVER_RECALL_MIN);
  EXPECT_GE(acc.precision, CROSSOVER_PRECISION_MIN);
}

TEST_P(Pipeline, PhasedVcfCarriesThePhaseAtEveryPhasedPosition) {
  if (std::system("bcftools --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "bcftools is not installed";
  ASSERT_EQ(data().phasing.status, 0) << data().phasing.err;
  const std::string annot = readFile(phasingFile("corrected.txt"));
  RunResult run = runCaptured([] {
    quillon::loadHtslib(true);
    quillon::genoprint::bindVcfApi();
    quillon::genoprint::writePhaseToVCF(simFile(".vcf.gz"), path("phased.vcf.gz"), phasingFile("corrected.txt"),
                                        1, "##quillon_v0.1=phase");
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
    if (phase != "-1") expected += pos + (phase == "0" ? " 0|1\n" : " 1|0\n");
  }
  const std::string got = readFile(path("gt.txt"));
  figure(std::string("vcf ") + (got == expected ? "same" : "differs"));
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Pipeline, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return "seed" + std::to_string(info.param);
                         });

}  // namespace
