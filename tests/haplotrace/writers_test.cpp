/*
 * Checks the exact text of the template-versus-cells table. tableText writes a genotype matrix,
 * indexed by cell and then SNP, through an OutFile in a temporary folder and returns the closed
 * file's content, which the tests compare with literal strings.
 */
#include <gtest/gtest.h>

#include "haplotrace.hpp"
#include "support.hpp"

namespace {

using namespace quillon;
using quillon::test::readFile;
using quillon::test::TempDir;

std::string tableText(const GenoRow& hap, const GtMtx& gt) {
  TempDir dir;
  OutFile out;
  EXPECT_TRUE(out.open(dir / "t.txt"));
  writeCellGenoVersusTemplate(hap, gt, out);
  out.close();
  return readFile(dir / "t.txt");
}

TEST(CellGenoVersusTemplate, HeaderListsAtMostTenCells) {
  const struct {
    size_t ncells;
    const char* header;
  } cases[] = {
      {1, "templateGeno cell0\n"},
      {9, "templateGeno cell0 cell1 cell2 cell3 cell4 cell5 cell6 cell7 cell8\n"},
      {10, "templateGeno cell0 cell1 cell2 cell3 cell4 cell5 cell6 cell7 cell8 cell9\n"},
      {250, "templateGeno cell0 cell1 cell2 cell3 cell4 cell5 cell6 cell7 cell8 cell9\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tableText(GenoRow(3, gUnknown), GtMtx(c.ncells, GenoRow(3, gALT))), c.header);
  }
}

TEST(CellGenoVersusTemplate, OrdinalsOfKnownPhasesOnly) {
  const GtMtx gt = {{gUnknown, gREF, gALT}, {gREF, gREF, gUnknown}, {gALT, gALT, gREF}};
  // SNP 0: template REF over no call, REF and ALT; SNP 1 undetermined; SNP 2 ALT.
  EXPECT_EQ(tableText({gREF, gUnknown, gALT}, {{gUnknown, gREF, gALT}, {gREF, gREF, gALT}, {gALT, gUnknown, gREF}}),
            "templateGeno cell0 cell1 cell2\n1 0 1 2\n2 2 2 1\n");
  // With every template phase known, all three SNPs give a row. SNP 0 has template ALT, written 2,
  // over no call, REF and ALT, written 0, 1 and 2.
  EXPECT_EQ(tableText({gALT, gREF, gREF}, gt), "templateGeno cell0 cell1 cell2\n2 0 1 2\n1 1 1 2\n1 2 0 1\n");
}

}  // namespace
