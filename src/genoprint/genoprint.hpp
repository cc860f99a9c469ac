// The phased-VCF program: the reference SNP VCF and the corrected phased SNP
// annotation are read in step, by position, and every reference record at the
// next phased position is written with its GT set to 0|1 (phase 0) or 1|0 (phase 1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textio.hpp"

namespace quillon::genoprint {

// The driver: one writePhaseToVCF per built-in chromosome, paths built from the
// built-in prefixes. htslib and the VCF table must be bound (bindVcfApi).
void runAllChromosomes();

// Merges one chromosome; returns 0. Every failure ends the program: status 1 for
// bad input or a file that cannot be opened or written, 2 for a read error inside
// the reference VCF. A reference that ends before a phased position (one it lacks,
// or holds before the previous one) ends it with status 1 once the files are closed.
// A fatal stop leaves the phased VCF complete, with the records written before it.
int writePhaseToVCF(const std::string& ivcffile, const std::string& ovcfFile,
                    const std::string& phasedAnnotFile, int threads, const std::string& headerLine);

// A phased record: the white-space separated fields of one data line, kept joined
// by single tabs (no field holds one), so that it takes no more room than the line
// however many fields it has. Fields may be empty only in the starting record.
struct PhaseRec {
  std::string joined = "\t\t\t";  // four empty fields
  size_t count = 4;

  // Field k (0-based, below count).
  std::string_view field(size_t k) const;
  std::vector<std::string> fields() const;
};

// The next phased record of the annotation (header already read): the fields of
// the next data line whose phase is not "-1"; when the stream ends first, the
// fields of the last line read; with no further line at all, four empty fields.
// Every line read must hold at least four fields and a phase of "0", "1" or "-1".
PhaseRec readNextPhased(LineReader& annot);

}  // namespace quillon::genoprint
