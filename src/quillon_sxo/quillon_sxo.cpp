#include "quillon_sxo.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utility>

#include "fatal.hpp"
#include "findpath.hpp"
#include "format.hpp"
#include "graph.hpp"
#include "libraries.hpp"
#include "settings.hpp"

namespace quillon::sxo {

namespace {

constexpr std::string_view kBanner = "%%MatrixMarket matrix coordinate integer general";
constexpr size_t kSizeLineWidth = 50;
// The banner has 48 characters (bytes 0 to 47) and its line feed is byte 48, so a changed banner
// needs a changed offset.
constexpr int64_t kSizeLineOffset = 49;  // first byte after the banner's line feed

std::string str(int64_t value) { return std::to_string(value); }

// Puts the groups of a table whose outer indices went back into ascending order,
// keeping the file order of the entries of each outer index.
void regroup(CountMtx& mtx) {
  // Sorts group numbers, not entries. Groups with outer indices 4, 2, 4 give the order 1, 0, 2 and
  // end up as two groups, 2 and 4, the second holding the entries of both old groups.
  std::vector<size_t> order(mtx.groupOuter.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The sort must be stable: RowScatter::load lets the last entry for a place win, so equal outer
  // indices have to keep their file order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return mtx.groupOuter[a] < mtx.groupOuter[b]; });
  std::vector<int64_t> groupOuter;
  std::vector<uint64_t> groupStart;
  std::vector<uint32_t> inner;
  std::vector<int64_t> value;
  inner.reserve(mtx.inner.size());
  value.reserve(mtx.value.size());
  for (size_t g : order) {
    if (groupOuter.empty() || groupOuter.back() != mtx.groupOuter[g]) {
      groupOuter.push_back(mtx.groupOuter[g]);
      groupStart.push_back(inner.size());
    }
    for (uint64_t k = mtx.groupStart[g], end = mtx.groupEnd(g); k < end; ++k) {
      inner.push_back(mtx.inner[k]);
      value.push_back(mtx.value[k]);
    }
  }
  // The members are replaced only now because groupEnd() reads the old groupStart and inner
  // throughout the loop above.
  mtx.groupOuter = std::move(groupOuter);
  mtx.groupStart = std::move(groupStart);
  mtx.inner = std::move(inner);
  mtx.value = std::move(value);
  mtx.inOrder = true;
}

// What one chromosome holds in memory beyond its files, from the counts that decide
// it. Every allocation of the main procedure whose size follows from the barcode
// count, a size line or the entries read is counted here.
struct ChromosomeSizes {
  int64_t nCells = 0;   // gametes (the barcode table's length)
  int64_t entries = 0;  // room for entries in the two count tables together
  int64_t groups = 0;   // room for groups (runs of one SNP row) in the two tables
  int64_t nodes = 0;    // room for lattice nodes, all gametes together
};

int64_t chromosomeBytes(const ChromosomeSizes& s) {
  // Per gamete: its lattice record, two row scatters (a dense count and a touched
  // index each), its member of cellCounts, and the node count and last row of the
  // pass that sizes the lattices.
  constexpr int64_t perGamete = sizeof(ViGraph) + 2 * (sizeof(int64_t) + sizeof(uint32_t)) +
                                sizeof(CellCount) + 2 * sizeof(uint64_t);
  constexpr int64_t perEntry = sizeof(uint32_t) + sizeof(int64_t);  // CountMtx inner, value
  constexpr int64_t perGroup = sizeof(int64_t) + sizeof(uint64_t);  // groupOuter, groupStart
  // A node and its snpRow.
  constexpr int64_t perNode = sizeof(ViNode) + sizeof(ViGraph{}.spermSnpIndexLookUp[0]);
  int64_t total = 0;
  for (const auto& [count, each] : {std::pair{s.nCells, perGamete}, std::pair{s.entries, perEntry},
                                    std::pair{s.groups, perGroup}, std::pair{s.nodes, perNode}}) {
    total = bytesPlus(total, bytesTimes(count, each));
  }
  return total;
}

// Ends the run, naming the file and what was to be held, when the chromosome's
// tables would not fit in the memory this process can have.
void refuseUnlessFits(const ChromosomeSizes& sizes, const std::string& path,
                      const std::string& what) {
  const int64_t bytes = chromosomeBytes(sizes);
  const int64_t limit = memoryLimitBytes();
  if (bytes <= limit) return;
  fatal(path + ": " + what + " need " +
        (bytes == INT64_MAX ? "more than " + str(INT64_MAX) : str(bytes)) +
        " bytes, more than the " + str(limit) + " bytes this process can have");
}

// The room to make for a count table's entries before reading them: the entry
// count of the size line (its third field, when that is an integer), but never
// more entry lines than the file can hold, the shortest being "1 1 1" and its
// line feed. Only the room follows from it: the entries read decide the table.
int64_t entryRoom(std::string_view sizeLine, const std::string& path) {
  // The third field, looking no further into the line.
  std::string_view fields[3];
  if (leadingFields(sizeLine, 3, fields) < 3) return 0;
  const std::optional<int64_t> claimed = tryParseInt(fields[2]);
  if (!claimed || *claimed <= 0) return 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const int64_t fileLines = static_cast<int64_t>(st.st_size) / 6 + 1;
  return std::min(*claimed, fileLines);
}

// Opens one file of the guarded block, or ends the run naming it.
void openIn(LineReader& in, const std::string& path) {
  if (!in.open(path)) cannotOpen(path);
}
void openOut(OutFile& out, const std::string& path) {
  if (!out.open(path)) cannotOpen(path);
}

}  // namespace

BarcodeTable readBarcodeList(const std::string& barcodeFile) {
  BarcodeTable barcodeTable;
  barcodeTable.reserve(1024);
  const HtsCore& h = hts();
  htsFile* hf = h.hts_open(barcodeFile.c_str(), "r");
  if (hf == nullptr) fatal("cannot open file " + barcodeFile);
  if (const std::string why = unreadableCompressionMessage(hf, barcodeFile); !why.empty()) {
    h.hts_close(hf);
    fatal(why);
  }
  kstring_t kstr = {0, 0, nullptr};
  int64_t ithSperm = 0;
  int64_t lineNo = 0;
  // The first line of every barcode with its gamete index, in list order.
  std::vector<std::pair<int64_t, int64_t>> firstLines;
  int n = 0;
  // hts_getline returns the line length, -1 at the end of the file and a lower value on an error.
  // Stopping at 0 or below also means that kstr.s[0] exists inside the loop.
  while ((n = h.hts_getline(hf, '\n', &kstr)) > 0) {
    ++lineNo;
    if (kstr.s[0] == '#') continue;
    auto [it, added] = barcodeTable.try_emplace(std::string(kstr.s, kstr.l), ithSperm);
    if (added) firstLines.emplace_back(ithSperm, lineNo);
    ithSperm += 1;
  }
  h.hts_close(hf);
  // htslib grows this buffer but leaves it to the caller; it is still null if nothing was read,
  // which free accepts.
  free(kstr.s);
  if (n < -1) fatalAt(barcodeFile, lineNo + 1, "read error in the barcode list");
  const auto nCells = static_cast<int64_t>(barcodeTable.size());
  // Checked after reading, since the number of distinct barcodes is not known earlier. The list A,
  // A, B gives A index 0 and B index 2 with two distinct barcodes, so B is refused; A, B, A passes
  // with 0 and 1.
  for (const auto& [index, line] : firstLines) {
    if (index >= nCells) {
      fatalAt(barcodeFile, line,
              "this barcode takes gamete index " + str(index) + ", but the list holds only " +
                  str(nCells) + " distinct barcodes (a repeated barcode stands before this line)");
    }
  }
  return barcodeTable;
}

CountMtx makeCountMtx(int64_t nOuter, int64_t nInner, const LineReader& source) {
  if (nOuter < 0 || nInner < 0) {
    source.fail("negative matrix size " + str(nOuter) + " x " + str(nInner));
  }
  // Inner indices are stored in 32 bits; this limit is what lets readCountMtxToSeq narrow them
  // without loss.
  if (nInner > int64_t{UINT32_MAX}) {
    source.fail("a count matrix of " + str(nInner) + " columns is more than this program handles");
  }
  CountMtx mtx;
  mtx.nOuter = nOuter;
  mtx.nInner = nInner;
  return mtx;
}

int64_t parseToken(std::string_view field, const LineReader& where) { return parseInt(field, where); }

int readCountMtxToSeq(LineReader& in, CountMtx& mtx, bool rowFirst) {
  const int64_t nRows = rowFirst ? mtx.nOuter : mtx.nInner;
  const int64_t nCols = rowFirst ? mtx.nInner : mtx.nOuter;
  readMtxEntries(in, nRows, nCols, rowFirst, [&](const MtxEntry& e) {
    const int64_t outer = (rowFirst ? e.row : e.col) - 1;
    const int64_t inner = (rowFirst ? e.col : e.row) - 1;
    if (mtx.groupOuter.empty() || mtx.groupOuter.back() != outer) {
      if (!mtx.groupOuter.empty() && outer < mtx.groupOuter.back()) mtx.inOrder = false;
      mtx.groupOuter.push_back(outer);
      mtx.groupStart.push_back(mtx.inner.size());
    }
    mtx.inner.push_back(static_cast<uint32_t>(inner));
    mtx.value.push_back(e.value);
  });
  if (!mtx.inOrder) {
    const MemoryScope scope("ordering the entries of", in.path());
    regroup(mtx);
  }
  return 0;
}

// The cursor passes over groups of SNPs that were never asked for and stops at the first group
// beyond `outer`, so a SNP without entries loads nothing. The previous row must have been cleared,
// or its counts would remain. A repeated entry overwrites dense but is listed twice in touched.
void RowScatter::load(const CountMtx& mtx, size_t& cursor, int64_t outer) {
  const size_t nGroups = mtx.groupOuter.size();
  while (cursor < nGroups && mtx.groupOuter[cursor] < outer) ++cursor;
  for (; cursor < nGroups && mtx.groupOuter[cursor] == outer; ++cursor) {
    for (uint64_t k = mtx.groupStart[cursor], end = mtx.groupEnd(cursor); k < end; ++k) {
      dense[mtx.inner[k]] = mtx.value[k];
      touched.push_back(mtx.inner[k]);
    }
  }
}

// Resets only the places that were set, so the cost follows the row's entries and not the number
// of gametes.
void RowScatter::clear() {
  for (uint32_t c : touched) dense[c] = 0;
  touched.clear();
}

void writeMtxHead(OutFile& out) {
  out.line(kBanner);
  out.line(std::string(kSizeLineWidth, ' '));
}

void fillSizeLine(OutFile& out, int64_t rows, int64_t cols, int64_t entries) {
  const std::string text = str(rows) + " " + str(cols) + " " + str(entries);
  // A longer text would run over the line feed and into the first entry. "1200 300 45000" takes 14
  // characters and leaves 36 blanks behind it.
  if (text.size() > kSizeLineWidth) {
    fatalAt(out.path(), 2,
            "the size text \"" + text + "\" does not fit the 50 characters reserved for it");
  }
  out.seek(kSizeLineOffset);
  out.write(text);
}

int quillonSXO(const BarcodeTable& barcodeTable, const std::string& phaseDir,
               const std::string& outDir, const std::vector<std::string>& chrs,
               const StatePair& initProb, double thetaRef, double thetaAlt, double rate) {
  const auto nCells = static_cast<int64_t>(barcodeTable.size());
  for (const auto& [barcode, index] : barcodeTable) {
    if (index < 0 || index >= nCells) {
      fatal("barcode table: gamete index " + str(index) + " of barcode " + quoteField(barcode) +
            " is outside 0.." + str(nCells - 1));
    }
  }
  CellCounts cellCounts;
  for (const std::string& chrom : chrs) {
    int64_t nnz = 0;
    ViGraphs viGraphs;  // one lattice per gamete, made once the tables are known to fit

    // The phased SNP annotation: the corrected one when it exists.
    const std::string correctedPath = phaseDir + chrom + "_corrected_phased_snpAnnot.txt";
    const std::string phasedPath = phaseDir + chrom + "_phased_snpAnnot.txt";
    std::string annotPath;
    if (isRegularFile(correctedPath)) {
      annotPath = correctedPath;
    } else if (isRegularFile(phasedPath)) {
      annotPath = phasedPath;
    } else {
      fatal("no phased SNP annotation for " + chrom + ": neither " + correctedPath + " nor " +
            phasedPath + " exists");
    }
    LineReader annot;
    if (!annot.open(annotPath)) fatal("cannot open file " + annotPath);

    const std::string totalPath = phaseDir + chrom + "_totalMtx.mtx";
    const std::string altPath = phaseDir + chrom + "_altMtx.mtx";
    LineReader totalIn;
    LineReader altIn;
    OutFile altCountFile;
    OutFile totalCountFile;
    OutFile snpAnnotFile;
    OutFile viFile;
    OutFile segFile;
    openIn(totalIn, totalPath);
    openIn(altIn, altPath);
    openOut(altCountFile, outDir + chrom + "_altCount.mtx");
    openOut(totalCountFile, outDir + chrom + "_totalCount.mtx");
    openOut(snpAnnotFile, outDir + chrom + "_snpAnnot.txt");
    openOut(viFile, outDir + chrom + "_vi.mtx");
    openOut(segFile, outDir + chrom + "_viSegInfo.txt");

    writeMtxHead(viFile);
    writeMtxHead(altCountFile);
    writeMtxHead(totalCountFile);
    snpAnnotFile.line("POS\tREF\tALT");

    // The count matrices: only the total matrix's SNP count is read from the heads.
    skipMtxBanner(totalIn);
    skipMtxBanner(altIn);
    const int64_t altRoom = entryRoom(skipMtxSizeLine(altIn), altPath);
    std::string_view totalSizeLine;
    const int64_t nSnps = readSizeLineRows(totalIn, &totalSizeLine);
    const int64_t totalRoom = entryRoom(totalSizeLine, totalPath);
    CountMtx totalMtx = makeCountMtx(nSnps, nCells, totalIn);
    CountMtx altMtx = makeCountMtx(nSnps, nCells, totalIn);

    // Room for the entries as the size lines give them, so that the tables are not
    // copied as they grow; refused up front when it cannot be had.
    ChromosomeSizes sizes;
    sizes.nCells = nCells;
    sizes.entries = totalRoom + altRoom;
    sizes.groups = std::min(nSnps, totalRoom) + std::min(nSnps, altRoom);
    refuseUnlessFits(sizes, altRoom > totalRoom ? altPath : totalPath,
                     "the count tables of " + str(nSnps) + " SNPs x " + str(nCells) +
                         " gametes with " + str(totalRoom) + " + " + str(altRoom) +
                         " entries (total + ALT, as the size lines give them)");
    for (const auto& [mtx, room] : {std::pair{&totalMtx, totalRoom}, std::pair{&altMtx, altRoom}}) {
      mtx->inner.reserve(static_cast<size_t>(room));
      mtx->value.reserve(static_cast<size_t>(room));
      mtx->groupOuter.reserve(static_cast<size_t>(std::min(nSnps, room)));
      mtx->groupStart.reserve(static_cast<size_t>(std::min(nSnps, room)));
    }
    readCountMtxToSeq(totalIn, totalMtx, true);
    readCountMtxToSeq(altIn, altMtx, true);

    // Room for every gamete's nodes: at most one per SNP row at which its total
    // count is not 0 (a row repeated in the file counts once).
    {
      std::vector<uint64_t> perGamete(static_cast<size_t>(nCells), 0);
      std::vector<uint64_t> lastGroup(static_cast<size_t>(nCells), 0);  // group + 1
      for (size_t grp = 0; grp < totalMtx.groupOuter.size(); ++grp) {
        for (uint64_t k = totalMtx.groupStart[grp], end = totalMtx.groupEnd(grp); k < end; ++k) {
          const uint32_t g = totalMtx.inner[k];
          if (totalMtx.value[k] == 0 || lastGroup[g] == grp + 1) continue;
          lastGroup[g] = grp + 1;
          ++perGamete[g];
        }
      }
      sizes.entries = static_cast<int64_t>(totalMtx.inner.capacity() + altMtx.inner.capacity());
      sizes.groups =
          static_cast<int64_t>(totalMtx.groupOuter.capacity() + altMtx.groupOuter.capacity());
      for (uint64_t n : perGamete) sizes.nodes += static_cast<int64_t>(n);
      refuseUnlessFits(sizes, totalPath,
                       "the count tables of " + str(nSnps) + " SNPs x " + str(nCells) +
                           " gametes with " + str(static_cast<int64_t>(totalMtx.inner.size())) +
                           " + " + str(static_cast<int64_t>(altMtx.inner.size())) +
                           " entries (total + ALT) and their " + str(sizes.nodes) +
                           " lattice nodes");
      viGraphs.graphs.resize(static_cast<size_t>(nCells));
      for (size_t g = 0; g < perGamete.size(); ++g) {
        viGraphs.graphs[g].viNodeseq.reserve(perGamete[g]);
        viGraphs.graphs[g].spermSnpIndexLookUp.reserve(perGamete[g]);
      }
    }

    // The SNP walk.
    if (annot.atEnd()) fatalAt(annotPath, 1, "the header line is missing");
    annot.skipLine();
    int64_t snpIndex = -1;
    int64_t snpRow = 0;
    RowScatter totalRow(nCells);
    RowScatter altRow(nCells);
    size_t totalCursor = 0;
    size_t altCursor = 0;
    PhasedFields fields;
    // The lattices grow with the walk: memory running out names the SNP's line.
    const MemoryScope walking = annot.reading();
    while (nextPhasedLine(annot, fields)) {
      snpIndex = snpIndex + 1;
      const std::string_view phase = fields.phase;
      if (phase == "-1") continue;
      if (snpIndex >= nSnps) {
        annot.fail("this phased SNP has no row in " + totalPath + ", which holds " + str(nSnps) +
                   " SNPs");
      }

      // The gametes that cover the SNP, in ascending gamete index.
      totalRow.load(totalMtx, totalCursor, snpIndex);
      altRow.load(altMtx, altCursor, snpIndex);
      std::vector<uint32_t>& columns = totalRow.touched;
      std::sort(columns.begin(), columns.end());
      columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
      const bool flip = phase == "1";
      cellCounts.clear();
      for (uint32_t col : columns) {
        const int64_t t = totalRow.dense[col];
        if (t == 0) continue;
        const int64_t a = altRow.dense[col];
        int64_t other = 0;
        if (__builtin_sub_overflow(t, a, &other)) {
          annot.fail("the total count " + str(t) + " minus the ALT count " + str(a) + " of column " +
                     str(int64_t{col} + 1) + " at SNP row " + str(snpIndex + 1) +
                     " does not fit a signed 64-bit integer");
        }
        cellCounts.push_back(CellCount{col, flip ? SeqCount{a, other} : SeqCount{other, a}});
      }
      totalRow.clear();
      altRow.clear();
      if (cellCounts.empty()) continue;

      snpRow = snpRow + 1;
      snpAnnotFile.write(fields.pos);
      snpAnnotFile.put('\t');
      snpAnnotFile.write(flip ? fields.alt : fields.ref);
      snpAnnotFile.put('\t');
      snpAnnotFile.write(flip ? fields.ref : fields.alt);
      snpAnnotFile.put('\n');
      const int64_t position = parseInt(fields.pos, annot);
      addViNodeSXO(cellCounts, viGraphs, snpRow, position, thetaRef, thetaAlt, rate, nnz, initProb,
                   altCountFile, totalCountFile);
    }

    const MemoryScope tracing("tracing back the lattices of", annotPath);
    pathTrackBack(viGraphs, viFile, segFile, thetaRef, thetaAlt, rate);
    fillSizeLine(viFile, snpRow, nCells, nnz);
    fillSizeLine(altCountFile, snpRow, nCells, nnz);
    fillSizeLine(totalCountFile, snpRow, nCells, nnz);

    annot.close();
    totalIn.close();
    altIn.close();
    viFile.close();
    altCountFile.close();
    snpAnnotFile.close();
    totalCountFile.close();
    segFile.close();
  }
  return 0;
}

void runAllChromosomes() {
  const BarcodeTable barcodeTable = readBarcodeList(settings::barcodeFile);
  // Chromosome names are appended directly to both directories, so these settings must end in a
  // slash.
  quillonSXO(barcodeTable, settings::phaseDir, settings::outDir, settings::s_Chrs,
             settings::initProbs, settings::altFracRef, settings::altFracAlt, settings::recombRate);
}

}  // namespace quillon::sxo
