// quillon_sxo on endless input and on lines of hundreds of megabytes, in a child
// whose address space is 1 GiB: a line costs about its own size, and what cannot
// fit ends the run with a message and exit status 1, never with a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quillon_sxo.hpp"
#include "settings.hpp"
#include "support.hpp"

namespace {

using quillon::test::readFile;
using quillon::test::RunResult;
using quillon::test::TempDir;
using quillon::test::writeFile;
using quillon::test::writeLongFile;

constexpr int64_t kLongFields = int64_t{100} << 20;  // " 0" each: a 200 MiB line

TEST(QuillonSxoLongLines, EndlessAndLongLinesUnderAnAddressSpaceLimit) {
  const std::vector<quillon::test::LimitedCase> cases = {
      {"endless total matrix",
       [](const TempDir& d) {
         ASSERT_EQ(symlink("/dev/zero", (d / "chr1_totalMtx.mtx").c_str()), 0);
         writeFile(d / "chr1_altMtx.mtx", "%%b\n1 1 1\n1 1 2\n");
         writeFile(d / "chr1_phased_snpAnnot.txt", "h\n100 A C 0\n");
       },
       1, "chr1_totalMtx.mtx:1 (a line of more than "},
      {"endless ALT matrix",
       [](const TempDir& d) {
         writeFile(d / "chr1_totalMtx.mtx", "%%b\n1 1 1\n1 1 5\n");
         ASSERT_EQ(symlink("/dev/zero", (d / "chr1_altMtx.mtx").c_str()), 0);
         writeFile(d / "chr1_phased_snpAnnot.txt", "h\n100 A C 0\n");
       },
       1, "chr1_altMtx.mtx:1 (a line of more than "},
      {"count-matrix line of 200 MiB",
       [](const TempDir& d) {
         // Fields after the third are surplus but valid integers, so the entry still reads as 5.
         writeLongFile(d / "chr1_totalMtx.mtx", "%%b\n1 1 1\n1 1 5", " 0", kLongFields, "\n");
         writeFile(d / "chr1_altMtx.mtx", "%%b\n1 1 1\n1 1 2\n");
         writeFile(d / "chr1_phased_snpAnnot.txt", "h\n100 A C 1\n");
       },
       0, ""},
      {"count-matrix line of 200 MiB ending in a field that is not an integer",
       [](const TempDir& d) {
         writeFile(d / "chr1_totalMtx.mtx", "%%b\n1 1 1\n1 1 5\n");
         // The bad field comes after all the filler, so the expected message shows that the whole
         // line is checked and not just its first three fields.
         writeLongFile(d / "chr1_altMtx.mtx", "%%b\n1 1 1\n1 1 2", " 0", kLongFields, " -\n");
         writeFile(d / "chr1_phased_snpAnnot.txt", "h\n100 A C 0\n");
       },
       1, "chr1_altMtx.mtx:3: invalid integer: \"-\"\n"},
      {"annotation line of 200 MiB",
       [](const TempDir& d) {
         writeFile(d / "chr1_totalMtx.mtx", "%%b\n1 1 1\n1 1 5\n");
         writeFile(d / "chr1_altMtx.mtx", "%%b\n1 1 1\n1 1 2\n");
         // The filler follows the phase column, so the row keeps its phase of 1 however long the
         // line gets.
         writeLongFile(d / "chr1_phased_snpAnnot.txt", "h\n100 A C 1", "\tx", kLongFields, "\n");
       },
       0, ""},
  };
  quillon::test::runLimitedCases(
      cases,
      [](const TempDir& d) {
        // One barcode matches the single column that the size lines declare.
        const quillon::sxo::BarcodeTable table = {{"A", 0}};
        quillon::sxo::quillonSXO(table, d / "", d / "", {"chr1"},
                                 quillon::sxo::settings::initProbs, 0.1, 0.9, 0.001);
      },
      [](const TempDir& d, const RunResult&) {
        // These values fit the two cases that expect status 0, which both use phase 1: REF and ALT
        // come out swapped, and the ALT count becomes the total minus the ALT input, 5 - 2 = 3.
        EXPECT_EQ(readFile(d / "chr1_snpAnnot.txt"), "POS\tREF\tALT\n100\tC\tA\n");
        // The entry lines are expected from byte 100 on; substr throws if the file is shorter than
        // that.
        EXPECT_EQ(readFile(d / "chr1_altCount.mtx").substr(100), "1 1 3\n");
      });
}

}  // namespace
