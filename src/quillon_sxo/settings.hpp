// The built-in settings of quillon_sxo: the barcode list, the chromosomes, the input
// and output directories (relative to the working directory) and the model constants.
#pragma once

#include <string>
#include <vector>

#include "utils.hpp"

namespace quillon::sxo::settings {

// The data set whose files the three paths name.
inline const std::string dataSet = "example";

inline const std::string barcodeFile = "data/" + dataSet + "/" + dataSet + "_filteredBC.tsv";
inline const std::vector<std::string> s_Chrs = {"chr6"};
inline const std::string phaseDir = "data/" + dataSet + "/quillon/phaseOneStep/";
inline const std::string outDir = "data/" + dataSet + "/quillon/sxo/";

inline constexpr StatePair initProbs = {0.5, 0.5};  // stateRef, stateAlt
inline constexpr double altFracRef = 0.1;           // ALT-read fraction in stateRef
inline constexpr double altFracAlt = 0.9;           // ALT-read fraction in stateAlt
inline constexpr double recombRate = 0.001;         // times 1e-8 per base pair

}  // namespace quillon::sxo::settings
