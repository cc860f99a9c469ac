// htslib handles on the fatal path. The programs hold htslib's files, headers and
// records as plain C pointers; a fatal error ends the process, so what is open at
// that moment is no leak. In the fuzz build the error unwinds instead, and those
// handles would pile up input after input (with their worker threads). The
// harnesses therefore route the bound htslib functions through wrappers that note
// every handle made and released, and after a fatal error release what is left.
// After a normal end nothing is released for the program: a handle still open then
// is a real leak and LeakSanitizer reports it.
//
// One more artifact of the same kind lies inside htslib: when a read fails in a
// multi-threaded BGZF stream (genoprint decodes with one worker thread), closing the
// file leaves a few result blocks that the worker allocated. The programs are
// single-threaded, so what any other thread allocates is htslib's own business and
// is kept out of the leak report (ignoreWorkerThreadLeaks); what the main thread
// allocates (files, headers, records, the thread pool itself) is still checked.
#pragma once

#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.hpp"
#include "libraries.hpp"
#include "vcf_api.hpp"

namespace quillon::fuzz {

inline pthread_t g_mainThread;

inline void ignoreWorkerThreadLeaks() {
  g_mainThread = pthread_self();
  __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void* p, size_t) {
        if (!pthread_equal(pthread_self(), g_mainThread)) {
          __lsan_ignore_object(const_cast<const void*>(p));
        }
      },
      [](const volatile void*) {});
}

struct LiveHandles {
  std::vector<htsFile*> files;
  std::vector<bcf_hdr_t*> headers;
  std::vector<bcf1_t*> records;
};

inline LiveHandles& liveHandles() {
  static LiveHandles live;
  return live;
}

// True for bytes that htslib opens as CRAM. Such inputs are refused before a program
// sees them: htslib's CRAM reader takes its block sizes from the file and asks for
// that much memory at once (gigabytes from a few bytes), which in a real run fails
// or is never touched but is beyond the fuzzer's allocation limit. CRAM is no input
// of the programs; their refusal of it (its compression cannot be read as text) is
// pinned by fixture cases of genoprint and quillon_sxo.
inline bool opensAsCram(std::string_view bytes) { return bytes.substr(0, 4) == "CRAM"; }

// The functions as bound from the library, before the wrappers took their place.
inline HtsCore& boundCore() {
  static HtsCore core;
  return core;
}
inline genoprint::VcfApi& boundVcf() {
  static genoprint::VcfApi api;
  return api;
}

template <class T>
void noteMade(std::vector<T*>& list, T* p) {
  if (p != nullptr) list.push_back(p);
}
template <class T>
void noteGone(std::vector<T*>& list, T* p) {
  auto it = std::find(list.rbegin(), list.rend(), p);
  if (it != list.rend()) list.erase(std::next(it).base());
}

// Puts the wrappers in place of hts_open and hts_close and, with vcf, of the VCF
// functions that make or release headers and records. Call once, after loadHtslib
// (and genoprint::bindVcfApi).
inline void trackHtslibHandles(bool vcf) {
  ignoreWorkerThreadLeaks();
  HtsCore& core = hts();
  boundCore() = core;
  core.hts_open = [](const char* fn, const char* mode) {
    htsFile* f = boundCore().hts_open(fn, mode);
    noteMade(liveHandles().files, f);
    return f;
  };
  core.hts_close = [](htsFile* f) {
    noteGone(liveHandles().files, f);
    return boundCore().hts_close(f);
  };
  if (!vcf) return;
  genoprint::VcfApi& api = genoprint::vcf();
  boundVcf() = api;
  api.bcf_hdr_read = [](htsFile* fp) {
    bcf_hdr_t* h = boundVcf().bcf_hdr_read(fp);
    noteMade(liveHandles().headers, h);
    return h;
  };
  api.bcf_hdr_dup = [](const bcf_hdr_t* from) {
    bcf_hdr_t* h = boundVcf().bcf_hdr_dup(from);
    noteMade(liveHandles().headers, h);
    return h;
  };
  api.bcf_hdr_destroy = [](bcf_hdr_t* h) {
    noteGone(liveHandles().headers, h);
    boundVcf().bcf_hdr_destroy(h);
  };
  api.bcf_init = [] {
    bcf1_t* r = boundVcf().bcf_init();
    noteMade(liveHandles().records, r);
    return r;
  };
  api.bcf_destroy = [](bcf1_t* r) {
    noteGone(liveHandles().records, r);
    boundVcf().bcf_destroy(r);
  };
}

// Releases every handle still open: records, headers, then files.
inline void releaseHtslibHandles() {
  LiveHandles& live = liveHandles();
  for (bcf1_t* r : live.records) boundVcf().bcf_destroy(r);
  for (bcf_hdr_t* h : live.headers) boundVcf().bcf_hdr_destroy(h);
  for (auto it = live.files.rbegin(); it != live.files.rend(); ++it) boundCore().hts_close(*it);
  live = LiveHandles{};
}

// guarded() for bodies that use htslib: after a fatal error the handles the body
// left open are released.
template <class F>
bool guardedHtslib(F&& body) {
  const bool ok = guarded(body);
  if (!ok) releaseHtslibHandles();
  return ok;
}

// The records of a VCF or BCF as htslib reads them: how many read, the error code
// flags of the records read (htslib reads on past some faults, such as a tag or
// contig the header does not declare, and only flags them), and whether the reading
// ended cleanly at the end of the file.
struct VcfReadBack {
  bool opened = false;
  int64_t records = 0;
  int flags = 0;
  bool cleanEnd = false;
};

inline VcfReadBack readVcf(const std::string& path) {
  VcfReadBack r;
  const HtsCore& core = boundCore();
  const genoprint::VcfApi& api = boundVcf();
  htsFile* in = core.hts_open(path.c_str(), "r");
  if (in == nullptr) return r;
  bcf_hdr_t* hdr = api.bcf_hdr_read(in);
  if (hdr != nullptr) {
    r.opened = true;
    bcf1_t* rec = api.bcf_init();
    int got = 0;
    while ((got = api.bcf_read(in, hdr, rec)) == 0) {
      r.flags |= rec->errcode;
      ++r.records;
      rec->errcode = 0;
    }
    BGZF* stream = api.hts_get_bgzfp(in);
    r.cleanEnd = got == -1 && rec->errcode == 0 && (stream == nullptr || stream->errcode == 0);
    api.bcf_destroy(rec);
    api.bcf_hdr_destroy(hdr);
  }
  core.hts_close(in);
  return r;
}

// Reads back a VCF or BCF that genoprint wrote from the given reference: it must
// open, read to its end, and hold no fault that the reference did not hold already,
// except a contig missing from the header (records on a contig the reference header
// lacks are written under a header that lacks it too). Returns the record count.
inline int64_t checkWrittenVcf(const std::string& path, const std::string& reference) {
  const VcfReadBack ref = readVcf(reference);
  const VcfReadBack out = readVcf(path);
  if (!out.opened) finding(path + " was written but does not open as VCF");
  if (!out.cleanEnd) {
    finding(path + " was written but reading it fails after " + std::to_string(out.records) +
            " records");
  }
  const int added = out.flags & ~(ref.flags | BCF_ERR_CTG_UNDEF);
  if (added != 0) {
    finding(path + " was written with record faults (error code " + std::to_string(added) +
            ") that the reference did not have");
  }
  if (out.records > ref.records) finding(path + " holds more records than the reference");
  return out.records;
}

}  // namespace quillon::fuzz
