// quillon_simulate: writes one simulated chromosome (see simulate.hpp).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "simulate.hpp"

namespace {

const char* const usage =
    "usage: quillon_simulate [--out DIR] [--snps N] [--gametes G] [--coverage P] [--depth D]\n"
    "                        [--error E] [--crossovers L] [--length BP] [--seed S]\n"
    "                        [--chrom NAME] [--sample NAME]\n";

// Succeeds only when the whole text is one number in range: "12x" stops at the x, so ptr falls
// short of end and the result is false. A leading blank or plus sign fails too.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// Returns the exit status 1, so that main can report and leave in one statement.
int bad(const std::string& message) {
  std::fprintf(stderr, "quillon_simulate: %s\n%s", message.c_str(), usage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quillon::SimConfig cfg;
  std::string outDir = "simulated";
  for (int a = 1; a < argc; ++a) {
    const std::string_view flag = argv[a];
    if (flag == "--help" || flag == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    // Each flag other than help takes the next argument whatever it looks like, so "--out --help"
    // names a folder.
    if (a + 1 >= argc) return bad("missing value after " + std::string(flag));
    const std::string_view value = argv[++a];
    bool ok = true;
    // The comma keeps both the assignment and the emptiness test inside this one branch of the
    // chain.
    if (flag == "--out") outDir = value, ok = !value.empty();
    else if (flag == "--snps") ok = parseNumber(value, cfg.nSnps);
    else if (flag == "--gametes") ok = parseNumber(value, cfg.nGametes);
    else if (flag == "--coverage") ok = parseNumber(value, cfg.coverage);
    else if (flag == "--depth") ok = parseNumber(value, cfg.meanDepth);
    else if (flag == "--error") ok = parseNumber(value, cfg.readError);
    else if (flag == "--crossovers") ok = parseNumber(value, cfg.meanCrossovers);
    else if (flag == "--length") ok = parseNumber(value, cfg.chromLength);
    else if (flag == "--seed") ok = parseNumber(value, cfg.seed);
    else if (flag == "--chrom") cfg.chrom = value;
    else if (flag == "--sample") cfg.sample = value;
    else return bad("unknown flag " + std::string(flag));
    // The two name flags leave ok true; checkSimConfig judges their values below.
    if (!ok) return bad("bad value \"" + std::string(value) + "\" for " + std::string(flag));
  }
  // Ranges wait until all flags are read, because the SNP limit depends on the chromosome length,
  // which may come later. NaN, which from_chars accepts for floating-point fields, is refused here
  // too.
  if (std::string why = quillon::checkSimConfig(cfg); !why.empty()) return bad(why);
  try {
    quillon::simulate(cfg, outDir);
  } catch (const std::exception& e) {
    // Failures while writing come without the usage text, since the arguments were already
    // accepted.
    std::fprintf(stderr, "quillon_simulate: %s\n", e.what());
    return 1;
  }
  return 0;
}
