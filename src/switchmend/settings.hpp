// The built-in settings of switchmend: the chromosomes it walks, where it reads and
// writes, and the constants of the switch-site choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::switchmend::settings {

inline const std::vector<std::string> chromosomes{"chr5"};
// The input prefix is haplotrace's output prefix.
inline const std::string inputPrefix =
    std::string(QUILLON_WORK_DIR) + "/data/example/quillon/phaseOneStep/example_";
inline const std::string outputPrefix =
    std::string(QUILLON_WORK_DIR) + "/data/example/quillon/swphase/example_";

constexpr int64_t maxContextSnps = 150;  // informative SNPs per side of a switch score
constexpr int64_t minBlockSites = 25;    // a block needs more positive scores than this
constexpr double minSwitchScore = 280.0; // and a largest score of at least this

}  // namespace quillon::switchmend::settings
