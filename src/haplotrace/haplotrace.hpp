// The phasing of one chromosome from end to end, its two output files and the
// driver over the built-in chromosome list.
#pragma once

#include <string>
#include <vector>

#include "textio.hpp"
#include "utils.hpp"

namespace quillon {

// The cell-versus-template table: header "templateGeno cell0 ... cell9" (the first
// ten cells, or every cell when there are fewer), then for every SNP with a known
// phase the template haplotype's ordinal and each listed cell's ordinal.
void writeCellGenoVersusTemplate(const GenoRow& templateGeno, const GtMtx& gtMtx, OutFile& out);

// The SNP annotation copied line by line with a tab and the phase appended (header:
// a tab and "Phase"). A data line count other than templateGeno's length ends the
// program. Returns 0.
int writePhasedSnpAnnot(const GenoRow& templateGeno, LineReader& snpAnnot, OutFile& out);

// Phases one chromosome: reads the genotype matrix and the SNP annotation, writes
// the phased SNP annotation and the cell-versus-template table. Returns 0.
int haplotrace(const std::string& mtxFile, const std::string& snpAnnotFile,
               const std::string& phasedSnpFile, const std::string& ddframe);

// The four files of one chromosome: prefix, chromosome name and suffix.
struct ChromFiles {
  std::string mtxFile;
  std::string snpAnnotFile;
  std::string phasedSnpFile;
  std::string ddframe;
};
ChromFiles chromFiles(const std::string& prefix, const std::string& chrom);

// Runs haplotrace for every chromosome of chrs in order, with the files under prefix.
void runAllChromosomes(const std::vector<std::string>& chrs, const std::string& prefix);
// The same with the built-in settings.
void runAllChromosomes();

}  // namespace quillon
