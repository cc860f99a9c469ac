#include "genoprint.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "console.hpp"
#include "fatal.hpp"
#include "format.hpp"
#include "libraries.hpp"
#include "readers.hpp"
#include "settings.hpp"
#include "vcf_api.hpp"

namespace quillon::genoprint {

namespace {

constexpr int64_t kMaxPosition = 2147483647;

void debugLine(std::string_view line) {
  if (settings::debug) say(line);
}

// The phased VCF while it is open: a fatal stop closes it through htslib, so that
// it is a complete file holding every record written before the stop.
htsFile* g_openOutput = nullptr;

void closeOutputOnFatal() {
  htsFile* file = std::exchange(g_openOutput, nullptr);
  if (file != nullptr) (void)hts().hts_close(file);
}

struct OutputCloser {
  explicit OutputCloser(htsFile* file) {
    g_openOutput = file;
    addBeforeFatalExit(&closeOutputOnFatal);
  }
  ~OutputCloser() { release(); }
  OutputCloser(const OutputCloser&) = delete;
  OutputCloser& operator=(const OutputCloser&) = delete;
  // The normal close takes over.
  void release() {
    g_openOutput = nullptr;
    removeBeforeFatalExit(&closeOutputOnFatal);
  }
};

// Phased positions that the reference ended without: how many, the first of them
// and the phased position written before it (0 when none was).
std::string lostPhasingMessage(const std::string& annotPath, const std::string& refPath, int64_t lost,
                               int64_t first, int64_t firstLine, int64_t previous) {
  const std::string at = std::to_string(first);
  std::string text = annotPath + ": " + std::to_string(lost);
  text += lost == 1 ? " phased position was not written, at " : " phased positions were not written, the first at ";
  text += at + " (line " + std::to_string(firstLine) + "): " + refPath + " holds no record at " + at;
  if (previous > 0) text += " after the previous phased position " + std::to_string(previous);
  return text;
}

// prefix and the list text of the record's fields (@["5", "A", "C", "0"]) as one
// console line, written in pieces: a record is as long as its line.
void debugList(std::string_view prefix, const PhaseRec& rec) {
  if (!settings::debug) return;
  constexpr size_t kPiece = size_t{1} << 16;
  std::string piece(prefix);
  piece += "@[";
  size_t start = 0;
  for (size_t k = 0; k < rec.count; ++k) {
    const size_t end = rec.joined.find('\t', start);
    if (k > 0) piece += ", ";
    piece += quotedText(std::string_view(rec.joined).substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    start = end + 1;
    if (piece.size() >= kPiece) {
      sayPart(piece);
      piece.clear();
    }
  }
  piece += ']';
  sayPart(piece);
  sayEnd();
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "w" plus "z" for bgzip-compressed VCF text, "b" for BCF, nothing for plain text.
std::string outputMode(std::string_view path) {
  std::string mode = "w";
  if (endsWith(path, ".gz")) {
    mode += 'z';
  } else if (endsWith(path, ".bcf")) {
    mode += 'b';
  }
  return mode;
}

// A record as VCF text without its line end; empty when there is none.
std::string recordLine(const bcf_hdr_t* hdr, const bcf1_t* rec) {
  if (rec == nullptr) return std::string();
  kstring_t text = KS_INITIALIZE;
  std::string line;
  if (vcf().vcf_format(hdr, rec, &text) == 0 && text.s != nullptr) {
    line.assign(text.s, text.l);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  }
  ks_free(&text);
  return line;
}

const char* bgzfErrorName(int code) {
  if (code & BGZF_ERR_ZLIB) return "decompression failed";
  if (code & BGZF_ERR_HEADER) return "invalid block header";
  if (code & BGZF_ERR_IO) return "truncated or unreadable block";
  if (code & BGZF_ERR_MISUSE) return "misuse of the stream";
  if (code & BGZF_ERR_MT) return "multi-threading failed";
  if (code & BGZF_ERR_CRC) return "checksum mismatch";
  return "unknown error";
}

// A read error inside the reference VCF: a line naming the file and the error,
// a line with the last record read (empty if none), exit status 2.
[[noreturn]] void readError(const std::string& path, const std::string& error, const bcf_hdr_t* hdr,
                            const bcf1_t* lastRecord) {
  std::string text = "read error in " + path + ": " + error + "\n";
  text += recordLine(hdr, lastRecord);
  text += '\n';
  fatalRaw(text, 2);
}

// A damaged compressed stream is a read error too.
void checkStream(htsFile* inFile, const std::string& path, const bcf_hdr_t* hdr,
                 const bcf1_t* lastRecord) {
  BGZF* stream = vcf().hts_get_bgzfp(inFile);
  if (stream != nullptr && stream->errcode != 0) {
    std::string error = "compressed stream error code " + std::to_string(stream->errcode) + " (" +
                        bgzfErrorName(stream->errcode) + ")";
    readError(path, error, hdr, lastRecord);
  }
}

// Two lines: the path with the system's error text, then the fixed message.
[[noreturn]] void openFailed(const std::string& path, int savedErrno, std::string_view message) {
  std::string text = "cannot open " + path;
  if (savedErrno != 0) {
    text += ": ";
    text += std::strerror(savedErrno);
  }
  text += '\n';
  text += message;
  fatal(text);
}

// The current position and phase taken from phaseRec (the line last read).
void takePhased(const PhaseRec& phaseRec, const LineReader& annot, int64_t& position,
                int64_t& phase) {
  const std::string_view first = phaseRec.field(0);
  if (first.empty()) {
    fatal(annot.path() + ": no data line after the header: invalid integer: \"\"");
  }
  position = parseInt(first, annot);
  if (position < 1 || position > kMaxPosition) {
    annot.fail("position out of range (1 to 2147483647): " + quoteField(first));
  }
  phase = parseInt(phaseRec.field(3), annot);
}

}  // namespace

std::string_view PhaseRec::field(size_t k) const {
  size_t start = 0;
  for (; k > 0; --k) start = joined.find('\t', start) + 1;
  const size_t end = joined.find('\t', start);
  return std::string_view(joined).substr(start, end == std::string::npos ? end : end - start);
}

std::vector<std::string> PhaseRec::fields() const {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t end = joined.find('\t', start);
    out.emplace_back(joined, start, end == std::string::npos ? std::string::npos : end - start);
    start = end + 1;
  }
  return out;
}

namespace {

// The phase field of a data line, which must be "0", "1" or "-1".
std::string_view checkedPhase(const PhasedFields& lead, const LineReader& annot) {
  const std::string_view phase = lead.phase;
  if (phase != "0" && phase != "1" && phase != "-1") {
    parseInt(phase, annot);  // a field that is no integer is reported as such
    annot.fail("phase is not \"0\", \"1\" or \"-1\": " + quoteField(phase));
  }
  return phase;
}

// The phased lines (phase "0" or "1") left in the annotation, read to its end with
// the checks of readNextPhased. No step of the merge: it prints nothing.
int64_t countPhasedLeft(LineReader& annot) {
  const MemoryScope scope = annot.reading();
  PhasedFields lead;
  int64_t count = 0;
  while (nextPhasedLine(annot, lead)) {
    if (checkedPhase(lead, annot) != "-1") ++count;
  }
  return count;
}

}  // namespace

PhaseRec readNextPhased(LineReader& annot) {
  PhaseRec phaseRec;
  const MemoryScope scope = annot.reading();
  PhasedFields lead;
  std::string_view phase;  // the fourth field of phaseRec; empty in the starting record
  while (!annot.atEnd() && (phase.empty() || phase == "-1")) {
    if (!nextPhasedLine(annot, lead)) break;
    checkedPhase(lead, annot);
    phaseRec.joined.clear();
    phaseRec.count = 0;
    FieldScanner scan(lead.line);
    std::string_view field;
    while (scan.next(field)) {
      if (phaseRec.count > 0) phaseRec.joined += '\t';
      phaseRec.joined += field;
      ++phaseRec.count;
    }
    phase = phaseRec.field(3);
  }
  if (phase == "-1") debugList("read next return ", phaseRec);
  if (phaseRec.count != 4) debugList("", phaseRec);
  return phaseRec;
}

int writePhaseToVCF(const std::string& ivcffile, const std::string& ovcfFile,
                    const std::string& phasedAnnotFile, int threads, const std::string& headerLine) {
  VcfApi& api = vcf();
  debugLine("ivcffile " + ivcffile);
  debugLine("ovcfFile " + ovcfFile);
  debugLine("phasedAnnotFile " + phasedAnnotFile);

  // The reference SNP VCF.
  errno = 0;
  htsFile* inFile = hts().hts_open(ivcffile.c_str(), "r");
  if (inFile == nullptr) openFailed(ivcffile, errno, "couldn't open input vcf file");
  if (const std::string why = unreadableCompressionMessage(inFile, ivcffile); !why.empty()) {
    fatal(why + "\ncouldn't open input vcf file");
  }
  if (threads != 0 && api.hts_set_threads(inFile, threads) != 0) {
    fatal("cannot use " + std::to_string(threads) + " worker threads for " + ivcffile);
  }
  bcf_hdr_t* inHdr = api.bcf_hdr_read(inFile);
  if (inHdr == nullptr) fatal("cannot read the VCF header of " + ivcffile);
  // htslib takes an empty sample column of the #CHROM line for a name made of the
  // rest of the line, which it would write back as a broken header.
  for (int i = 0; i < bcf_hdr_nsamples(inHdr); ++i) {
    const std::string_view name = inHdr->samples[i];
    if (name.empty() || name.find_first_of("\t\n") != std::string_view::npos) {
      fatal(ivcffile + ": the #CHROM line of the header has an empty sample column (column " +
            std::to_string(10 + i) + ")");
    }
  }
  // Two record buffers taken in turn: each read goes into the one the previous read
  // did not use, so the last record read stays intact for a read error's message.
  bcf1_t* records[2] = {api.bcf_init(), nullptr};
  if (records[0] == nullptr || (records[1] = api.bcf_init()) == nullptr) {
    fatal("cannot make a VCF record buffer for " + ivcffile + "\ncouldn't open input vcf file");
  }

  // The phased genotype VCF: created or emptied from here on.
  errno = 0;
  const std::string mode = outputMode(ovcfFile);
  htsFile* outFile = hts().hts_open(ovcfFile.c_str(), mode.c_str());
  if (outFile == nullptr) openFailed(ovcfFile, errno, "couldn't open output vcf file");
  OutputCloser closeOnFatal(outFile);
  const bool outIsBcf = mode == "wb";

  // The corrected phased SNP annotation.
  LineReader annot;
  if (!annot.open(phasedAnnotFile)) cannotOpen(phasedAnnotFile);

  bcf_hdr_t* outHdr = api.bcf_hdr_dup(inHdr);
  if (outHdr == nullptr) fatal("cannot copy the VCF header of " + ivcffile);
  if (api.bcf_hdr_append(outHdr, headerLine.c_str()) == 0) (void)api.bcf_hdr_sync(outHdr);
  (void)api.bcf_hdr_write(outFile, outHdr);
  // Contigs a BCF reader of the output will know: those of the header as written.
  const int contigsWritten = outHdr->n[BCF_DT_CTG];

  annot.skipLine();
  PhaseRec phaseRec = readNextPhased(annot);
  debugLine(annot.atEnd() ? "true" : "false");
  int64_t position = 0;
  int64_t phase = 0;
  takePhased(phaseRec, annot, position, phase);
  int64_t positionLine = annot.lineNo();
  int64_t previousWritten = 0;
  bool referenceEnded = false;

  const int sampleCount = bcf_hdr_nsamples(inHdr);
  int32_t gt[2] = {0, 0};
  int current = 1;
  const bcf1_t* lastRead = nullptr;
  for (;;) {
    current ^= 1;
    bcf1_t* rec = records[current];
    // A code left from the previous record must not be taken for this read's.
    rec->errcode = 0;
    const int got = api.bcf_read(inFile, inHdr, rec);
    if (got != 0) {
      if (got != -1 || rec->errcode > 1) {
        std::string error = got != -1 ? "read result " + std::to_string(got) + ", " : std::string();
        error += "record error code " + std::to_string(rec->errcode);
        readError(ivcffile, error, inHdr, lastRead);
      }
      // The records end: a damaged compressed stream ends them early too.
      checkStream(inFile, ivcffile, inHdr, lastRead);
      referenceEnded = true;
      break;
    }
    lastRead = rec;
    api.bcf_unpack(rec, BCF_UN_STR | BCF_UN_FLT);
    if (rec->pos + 1 != position) continue;

    api.bcf_unpack(rec, BCF_UN_ALL);
    if (phase == 0) {
      gt[0] = 2;
      gt[1] = 5;
    } else if (phase == 1) {
      gt[0] = 4;
      gt[1] = 3;
    } else {
      break;  // phase -1: the annotation ended on unphased lines
    }
    // htslib reads a line cut short (fewer than the columns up to the last sample)
    // without a complaint; such a record has fewer samples than the header and
    // would be written with columns made up, or as a BCF record that does not read
    // back.
    if (rec->n_sample != sampleCount) {
      // A compressed stream that breaks off hands out the piece of its last line.
      checkStream(inFile, ivcffile, inHdr, lastRead);
      const bool known = rec->rid >= 0 && rec->rid < inHdr->n[BCF_DT_CTG];
      const char* contig = known ? bcf_hdr_id2name(inHdr, rec->rid) : nullptr;
      fatal(ivcffile + ": the record at " + std::string(contig != nullptr ? contig : "?") + ":" +
            std::to_string(rec->pos + 1) + " holds " + std::to_string(rec->n_sample) +
            " sample columns, the header names " + std::to_string(sampleCount) +
            " (the line is cut short)");
    }
    int status = -1;
    // The two values go to one sample: htslib would divide them among several.
    if (sampleCount == 1) {
      status = api.bcf_update_format(inHdr, rec, "GT", gt, 2, BCF_HT_INT);
    }
    if (status != 0) fatal("set GT failed");

    const std::string writeFailed = "write vcf failed for " + std::to_string(rec->pos + 1);
    const char* contig = bcf_hdr_id2name(inHdr, rec->rid);
    const char* outContig = bcf_hdr_id2name(outHdr, rec->rid);
    // A contig the header does not declare: htslib added it to the reference
    // header when it met the first record on it; the output header gets it now.
    // That first record may have been left out, so the output header is checked too.
    const bool undeclared = rec->errcode == BCF_ERR_CTG_UNDEF ||
                            (contig != nullptr && (outContig == nullptr || std::strcmp(contig, outContig) != 0));
    if (undeclared && contig != nullptr) {
      const std::string contigLine = std::string("##contig=<ID=") + contig + ">";
      api.bcf_hdr_append(outHdr, contigLine.c_str());
      (void)api.bcf_hdr_sync(outHdr);
      (void)api.bcf_hdr_sync(inHdr);
      outContig = bcf_hdr_id2name(outHdr, rec->rid);
      // Written under another contig's name, or into a BCF whose header lacks it:
      // the record cannot be written as read.
      if (outContig == nullptr || std::strcmp(contig, outContig) != 0) fatal(writeFailed);
    }
    if (outIsBcf && rec->rid >= contigsWritten) fatal(writeFailed);
    if (api.bcf_write(outFile, outHdr, rec) != 0) fatal(writeFailed);
    previousWritten = position;

    if (annot.atEnd()) break;
    phaseRec = readNextPhased(annot);
    if (phaseRec.count != 4) {
      debugLine(" phaseRec.len " + std::to_string(phaseRec.count));
      debugList(" phaseRec", phaseRec);
    }
    takePhased(phaseRec, annot, position, phase);
    positionLine = annot.lineNo();
  }

  // The reference ended before a phased position: it and every phased line after
  // it were not written.
  const bool lost = referenceEnded && (phase == 0 || phase == 1);
  const int64_t lostCount = lost ? 1 + countPhasedLeft(annot) : 0;

  annot.close();
  closeOnFatal.release();
  const int outClosed = hts().hts_close(outFile);
  hts().hts_close(inFile);
  api.bcf_destroy(records[0]);
  api.bcf_destroy(records[1]);
  api.bcf_hdr_destroy(outHdr);
  api.bcf_hdr_destroy(inHdr);
  // The output is complete only once it is closed: a failing close loses records.
  if (outClosed != 0) fatal("cannot write " + ovcfFile + ": closing the file failed");
  if (lost) {
    fatal(lostPhasingMessage(phasedAnnotFile, ivcffile, lostCount, position, positionLine, previousWritten));
  }
  return 0;
}

void runAllChromosomes() {
  for (std::string_view name : settings::chromosomes) {
    const std::string chrom(name);
    const std::string ivcf = std::string(settings::refVcfPrefix) + chrom + std::string(settings::refVcfSuffix);
    const std::string ovcf = std::string(settings::swphaseDir) + chrom + std::string(settings::phasedVcfSuffix);
    const std::string phasedSnpFile =
        std::string(settings::swphaseDir) + chrom + std::string(settings::phasedAnnotSuffix);
    writePhaseToVCF(ivcf, ovcf, phasedSnpFile, settings::threads, std::string(settings::headerLine));
  }
}

}  // namespace quillon::genoprint
