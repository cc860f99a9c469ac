// The built-in settings of haplotrace. To run it on other data, edit these values
// (or the CMake variable QUILLON_WORK_DIR) and rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::haplotrace_settings {

// The chromosomes, in the order they are phased.
inline const std::vector<std::string> s_Chrs = {"chr5"};

// One prefix for all four files: the outputs are written next to the inputs.
inline const std::string pathPrefix =
    std::string(QUILLON_WORK_DIR) + "/data/example/quillon/phaseOneStep/example_";

inline constexpr std::string_view mtxSuffix = "_gtMtx.mtx";
inline constexpr std::string_view snpAnnotSuffix = "_snpAnnot.txt";
inline constexpr std::string_view phasedSnpSuffix = "_phased_snpAnnot.txt";
inline constexpr std::string_view ddframeSuffix = "_cellGenoVersusTemplate.txt";

// Slots of the pair scan of the template choice.
inline constexpr int64_t nPairs = 3;

}  // namespace quillon::haplotrace_settings
