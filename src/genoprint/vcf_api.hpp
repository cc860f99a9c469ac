// The htslib VCF functions genoprint calls, bound by name at start into one table
// (the program never links htslib: every call goes through these pointers).
#pragma once

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/vcf.h>

namespace quillon::genoprint {

struct VcfApi {
  // hts_open and hts_close come from the shared core table (quillon::hts()).
  int (*hts_set_threads)(htsFile* fp, int n) = nullptr;
  BGZF* (*hts_get_bgzfp)(htsFile* fp) = nullptr;
  bcf_hdr_t* (*bcf_hdr_read)(htsFile* fp) = nullptr;
  bcf_hdr_t* (*bcf_hdr_dup)(const bcf_hdr_t* hdr) = nullptr;
  int (*bcf_hdr_append)(bcf_hdr_t* h, const char* line) = nullptr;
  int (*bcf_hdr_sync)(bcf_hdr_t* h) = nullptr;
  int (*bcf_hdr_write)(htsFile* fp, bcf_hdr_t* h) = nullptr;
  void (*bcf_hdr_destroy)(bcf_hdr_t* h) = nullptr;
  bcf1_t* (*bcf_init)() = nullptr;
  void (*bcf_destroy)(bcf1_t* v) = nullptr;
  int (*bcf_read)(htsFile* fp, const bcf_hdr_t* h, bcf1_t* v) = nullptr;
  int (*bcf_unpack)(bcf1_t* b, int which) = nullptr;
  int (*bcf_update_format)(const bcf_hdr_t* hdr, bcf1_t* line, const char* key,
                           const void* values, int n, int type) = nullptr;
  int (*bcf_write)(htsFile* fp, bcf_hdr_t* h, bcf1_t* v) = nullptr;
  int (*vcf_format)(const bcf_hdr_t* h, const bcf1_t* v, kstring_t* s) = nullptr;
};

// Binds every function of the table from the htslib loaded by quillon::loadHtslib
// (which must have run, with its text-reader functions); a function that cannot be
// bound ends the program with a message naming it.
void bindVcfApi();
VcfApi& vcf();

}  // namespace quillon::genoprint
