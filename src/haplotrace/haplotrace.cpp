/*
 * Phases one chromosome at a time: a genotype matrix goes in, and one haplotype comes out as a
 * Phase column on the SNP annotation and as a table beside the first cells. haplotrace reads the
 * matrix into a table, packs it into bit sets, picks a template cell and runs inferSnpGeno twice,
 * the second pass starting from the first one's result. The size line is checked against the
 * memory limit before the table is allocated. SNPs are matched to annotation lines by position
 * alone, so both inputs must list them in the same order.
 */
#include "haplotrace.hpp"

#include <unistd.h>

#include <algorithm>

#include "console.hpp"
#include "fatal.hpp"
#include "find_template_cell.hpp"
#include "geno_bits.hpp"
#include "infer_missing_snps.hpp"
#include "settings.hpp"

namespace quillon {

// Writes one line per SNP called in the haplotype: its digit, then those of at most the first ten
// cells. Skipped SNPs leave no gap or index, so a line's number does not tell which SNP it is.
void writeCellGenoVersusTemplate(const GenoRow& templateGeno, const GtMtx& gtMtx, OutFile& out) {
  const size_t listed = gtMtx.size() > 9 ? 10 : gtMtx.size();
  std::string line = "templateGeno";
  for (size_t c = 0; c < listed; ++c) line += " cell" + std::to_string(c);
  out.line(line);
  // Copies just the listed rows, so that sliceColumn gathers at most ten calls per SNP instead of
  // one for every cell. haplotraceBytes counts this copy.
  const GtMtx rows(gtMtx.begin(), gtMtx.begin() + static_cast<std::ptrdiff_t>(listed));
  for (size_t i = 0; i < templateGeno.size(); ++i) {
    if (templateGeno[i] == gUnknown) continue;
    line.assign(1, static_cast<char>('0' + templateGeno[i]));
    for (Genotype g : sliceColumn(rows, static_cast<int64_t>(i))) {
      line += ' ';
      line += static_cast<char>('0' + g);
    }
    out.line(line);
  }
}

// Copies the annotation line by line and appends a tab and the phase text, the k-th data line
// taking templateGeno[k]. The lengths are compared only while streaming, so a mismatch is found
// after earlier lines have been written.
int writePhasedSnpAnnot(const GenoRow& templateGeno, LineReader& snpAnnot, OutFile& out) {
  static constexpr std::string_view kRowCount =
      "snpAnnot.txt does not have the same number of rows with gtMtx";
  std::string_view line;
  if (!snpAnnot.next(line)) {
    fatalAt(snpAnnot.path(), 1, "the SNP annotation has no header line");
  }
  out.write(line);
  out.line("\tPhase");
  size_t i = 0;
  while (snpAnnot.next(line)) {
    // Tested before templateGeno[i] is read: an annotation with too many lines stops here, one
    // with too few after the loop.
    if (i == templateGeno.size()) fatal(kRowCount);
    out.write(line);
    out.put('\t');
    out.line(genoText(templateGeno[i]));
    ++i;
  }
  if (i != templateGeno.size()) fatal(kRowCount);
  return 0;
}

namespace {

// Bytes of every structure of one chromosome's run whose size follows from the
// size line: the Genotype table, its bit sets, the template choice, the copy of the
// template row and the two passes' results with one pass's own arrays, and the
// rows the cell-versus-template table is written from.
int64_t haplotraceBytes(int64_t ncells, int64_t nsnps) {
  const int64_t haplotype = vectorBytes(nsnps, sizeof(Genotype));
  // Must match the ten-cell limit of writeCellGenoVersusTemplate.
  const int64_t listed = std::min<int64_t>(ncells, 10);
  const int64_t listedRows = bytesPlus(vectorBytes(listed, sizeof(GenoRow)),
                                       bytesTimes(listed, heapBytes(nsnps)));
  int64_t bytes = bytesPlus(gtMtxBytes(ncells, nsnps), genoBitsBytes(ncells, nsnps));
  bytes = bytesPlus(bytes, templateChoiceBytes(ncells, haplotrace_settings::nPairs));
  // Three rows of nsnps calls are alive together in haplotrace: templateGeno, filled and
  // haplotype.
  bytes = bytesPlus(bytes, bytesTimes(3, haplotype));
  bytes = bytesPlus(bytes, inferPassBytes(ncells, nsnps));
  return bytesPlus(bytes, listedRows);
}

// Memory is over-committed: a run larger than the process can have would be killed
// on the way, so it is refused before the table is made.
void checkRunFits(const MtxSize& size, const LineReader& mtx) {
  if (size.rows < 0 || size.cols < 0) return;  // makeGtMtx reports it
  // The matrix has SNPs as rows and cells as columns, hence the swapped order. The sum saturates,
  // so INT64_MAX means "at least this much" and the message then says "over".
  const int64_t bytes = haplotraceBytes(size.cols, size.rows);
  if (bytes <= memoryLimitBytes()) return;
  mtx.fail("phasing a genotype table of " + std::to_string(size.cols) + " cells x " +
           std::to_string(size.rows) + " SNPs needs " +
           (bytes == INT64_MAX ? "over " : "") + std::to_string(bytes) +
           " bytes of memory, more than this process can have");
}

}  // namespace

int haplotrace(const std::string& mtxFile, const std::string& snpAnnotFile,
               const std::string& phasedSnpFile, const std::string& ddframe) {
  // All four files are opened before the matrix is read, so a bad path ends the run before the
  // long work starts.
  LineReader mtx;
  if (!mtx.open(mtxFile)) cannotOpen(mtxFile);
  OutFile table;
  if (!table.open(ddframe)) cannotOpen(ddframe);
  LineReader snpAnnot;
  if (!snpAnnot.open(snpAnnotFile)) cannotOpen(snpAnnotFile);
  OutFile phased;
  if (!phased.open(phasedSnpFile)) cannotOpen(phasedSnpFile);

  skipMtxBanner(mtx);
  const MtxSize size = readSizeLine(mtx);
  const int64_t nsnps = size.rows;
  const int64_t ncells = size.cols;
  say("nsnps " + std::to_string(nsnps));
  say("ncells " + std::to_string(ncells));
  say("totalEntries " + std::to_string(size.entries));
  const MemoryScope building("building the genotype table of", mtxFile);

  checkRunFits(size, mtx);
  GtMtx gtMtx = makeGtMtx(ncells, nsnps, mtx);
  // Without a cell, no template could be chosen and the row lookup below would have nothing to
  // index.
  if (ncells == 0) mtx.fail("the genotype matrix has no cell to choose the template cell from");
  readGtMtxToSeq(mtx, gtMtx, false);
  const MemoryScope phasing("phasing", mtxFile);

  // Built once the table is filled and shared by the template choice and both passes; later
  // changes to gtMtx would not reach it.
  const GenoBits bits = makeGenoBits(gtMtx);
  const int64_t templateCell = selectTemplateCell(bits, haplotrace_settings::nPairs);
  say("template cell is " + std::to_string(templateCell));
  const GenoRow templateGeno = gtMtx[static_cast<size_t>(templateCell)];

  const GenoRow filled = inferSnpGeno(templateGeno, bits, false);
  say("inferSnoGeno done");
  say("run correction");
  // The correction pass begins with the filled haplotype, not the template row, so the two calls
  // cannot be swapped.
  const GenoRow haplotype = inferSnpGeno(filled, bits, true);
  say("run correction done");

  writeCellGenoVersusTemplate(haplotype, gtMtx, table);
  writePhasedSnpAnnot(haplotype, snpAnnot, phased);
  mtx.close();
  table.close();
  snpAnnot.close();
  phased.close();
  return 0;
}

ChromFiles chromFiles(const std::string& prefix, const std::string& chrom) {
  using namespace haplotrace_settings;
  // No separator is added: the prefix must end with its own slash or name stem.
  const std::string base = prefix + chrom;
  return ChromFiles{base + std::string(mtxSuffix), base + std::string(snpAnnotSuffix),
                    base + std::string(phasedSnpSuffix), base + std::string(ddframeSuffix)};
}

void runAllChromosomes(const std::vector<std::string>& chrs, const std::string& prefix) {
  for (const std::string& chrom : chrs) {
    const ChromFiles files = chromFiles(prefix, chrom);
    // The result is not checked because haplotrace returns nothing but 0; its failures go through
    // the fatal calls instead.
    haplotrace(files.mtxFile, files.snpAnnotFile, files.phasedSnpFile, files.ddframe);
  }
}

void runAllChromosomes() {
  runAllChromosomes(haplotrace_settings::s_Chrs, haplotrace_settings::pathPrefix);
}

}  // namespace quillon
