// The shared libraries every program loads by name at start: htslib and, for the
// crossover calling, R's standalone math library.
#pragma once

#include <htslib/hts.h>
#include <htslib/kstring.h>

#include <string>

namespace quillon {

// A library or function that cannot be bound ends the program with a message
// naming it (exit status 1).
void* loadLibrary(const char* name);
void* bindFunction(void* library, const char* libraryName, const char* function);

template <class Fn>
void bindInto(Fn*& slot, void* library, const char* libraryName, const char* function) {
  slot = reinterpret_cast<Fn*>(bindFunction(library, libraryName, function));
}

// The htslib functions that more than one program calls.
struct HtsCore {
  const char* (*hts_version)() = nullptr;
  htsFile* (*hts_open)(const char* fn, const char* mode) = nullptr;
  int (*hts_getline)(htsFile* fp, int delimiter, kstring_t* str) = nullptr;
  int (*hts_close)(htsFile* fp) = nullptr;
};

constexpr const char* kHtslibName = "libhts.so";
constexpr const char* kRmathName = "libRmath.so";

// Both loaders also install the out-of-memory handler (installMemoryHandler): every
// program calls one of them first.
// Loads libhts.so and binds hts_version (and, with textReader, hts_open,
// hts_getline and hts_close), then checks the version: major 1, minor 10 or later.
void loadHtslib(bool textReader);
HtsCore& hts();
void* htslibHandle();

// True when a version text such as "1.16" or "1.16+htslib-1.16" is 1.10 or later
// within major version 1.
bool htsVersionAccepted(const char* version);

// htslib opens files in some compressions it then cannot read as text: its line
// and VCF readers abort the process on them. The name of such a compression of an
// open file ("xz", ...), or nullptr for plain, gzip and BGZF data.
const char* unreadableCompression(const htsFile* fp);
// The message for such a file ("cannot read PATH: the data is compressed with xz
// ..."), or the empty text when its data can be read.
std::string unreadableCompressionMessage(const htsFile* fp, const std::string& path);

// Loads libRmath.so and binds dbinom.
void loadRmath();
// Rmath's binomial density; the library must have been loaded.
double dbinom(double x, double n, double p, int giveLog);

}  // namespace quillon
