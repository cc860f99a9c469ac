// Phase correction of one chromosome: window screening for switch errors, switch
// scores of the risky SNPs, the choice of the switch sites, the switch score file
// and the corrected phased SNP annotation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio.hpp"
#include "utils.hpp"

namespace quillon::switchmend {

// A window ends binSize SNPs after its start; windows start every
// binSize - movingStep = 1800 SNPs.
constexpr int64_t binSize = 2000;
constexpr int64_t movingStep = 200;
// A cell counts in a window when its match ratio lies strictly between
// dissimThresh and 1 - dissimThresh.
constexpr double dissimThresh = 0.0099;
// Prior probability of a switch at an SNP.
constexpr double switchPrior = 0.5;
// Probability that a cell's call differs from the haplotype it carries.
constexpr double genotypeError = 0.1;

// Runs every chromosome of the built-in list with the built-in settings.
void runAllChromosomes();

// One chromosome end to end; returns 0. Fatal input errors end the program.
int switchmend(const std::string& gtMtxFile, const std::string& phaseSnpAnnotFile,
               const std::string& switchedPhasedAnnotFile, const std::string& switchScoreFile,
               int64_t maxContextSnps, int64_t minBlockSites, double minSwitchScore);

// The phase column of a phased SNP annotation whose header line was already read:
// one Genotype per data line, exactly nSnps of them.
GenoRow readPhasedSnpAnnot(LineReader& in, int64_t nSnps);

// ---- window screening ----

// True when at least floor(ncells * 0.5) cells match the window's phases at a
// ratio strictly between dissimThresh and 1 - dissimThresh. rows[j] holds every
// cell's call at the SNP of phases[j].
bool hasCrossover(std::span<const Genotype> phases, std::span<const GenoRow> rows);

// The SNP indices of every flagged window, in window order, then (when the last
// window is flagged) the last binSize SNPs, each index once at its first place.
std::vector<int64_t> findHighRiskSnps(const GenoRow& fullGeno, const GtMtx& gtMtx);

// ---- switch scores ----

Genotype binarySwitch(Genotype g);
GenoRow switchHap(std::span<const Genotype> hap);
// Entry cellIndex of every row of gtMtx, in SNP order.
GenoRow getIthCellHap(const GtMtx& gtMtx, int64_t cellIndex);

// log10 of 0.5 * ((1-e)^k * e^m + e^k * (1-e)^m) for k mismatches and m matches.
double probsLog10FromCounts(int64_t mismatches, int64_t matches, double errorRate);
// The log10 likelihood of a cell's calls against a haplotype: counts the positions
// where both are known and those where they agree.
double calculateProbslog10(std::span<const Genotype> hap, std::span<const Genotype> cellGeno,
                           double errorRate);

struct SwitchScores {
  std::vector<double> scores;        // one per SNP, 0.0 where nothing was scored
  std::vector<int64_t> scoredSites;  // the scored risky SNPs, in risky-list order
};

// The switch score of every risky SNP of known phase: the log10 likelihood over
// all cells with the phase switched from that SNP on, plus the log10 prior odds of
// a switch, minus the likelihood unswitched.
SwitchScores calSwitchScore(std::span<const int64_t> riskySnps, const GtMtx& gtMtx,
                            const GenoRow& fullGeno, int64_t maxContextSnps);

// ---- switch sites and the corrected annotation ----

// Prints one "site, " line per SNP and returns the switch sites, ascending.
std::vector<int64_t> findSwitchSites(std::span<const double> scores,
                                     std::span<const int64_t> scoredSites, int64_t minBlockSites,
                                     double minSwitchScore);

// "0" -> "1", "1" -> "0", "-1" -> "-1", any other text -> "".
std::string switchPhaseString(std::string_view phase);

// Copies the phased SNP annotation to the corrected one, flipping the phase from
// each switch site to the next; returns 0.
int writeSwitchedPhase(std::span<const int64_t> switchSites, const std::string& outPath,
                       const std::string& inPath);

}  // namespace quillon::switchmend
