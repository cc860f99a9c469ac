// The pair scan and the anchor search and vote done step by step, one comparison
// and one search step at a time, as the reference the fast versions must agree with.
#pragma once

#include <cstdint>
#include <vector>

#include "find_template_cell.hpp"
#include "utils.hpp"

namespace quillon::test {

std::vector<CellPair> literalFindCellPairs(const GtMtx& gtMtx, int64_t nPairs,
                                           std::vector<int64_t>& nSnpsCalled);

// The template choice on literalFindCellPairs; prints the lines of the choice.
int64_t literalSelectTemplateCell(const GtMtx& gtMtx, int64_t nPairs);

// Prints the lines of the pass as inferSnpGeno does.
GenoRow literalInferSnpGeno(const GenoRow& templateGeno, const GtMtx& gtMtx, bool allSnps);

}  // namespace quillon::test
