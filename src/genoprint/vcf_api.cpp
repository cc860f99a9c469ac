/*
 * Looks up htslib's VCF functions by name and keeps their pointers in one shared table, which
 * bindVcfApi() must fill before anything is called through vcf().
 */
#include "vcf_api.hpp"

#include "fatal.hpp"
#include "libraries.hpp"

namespace quillon::genoprint {

namespace {
VcfApi g_vcf;
}

void bindVcfApi() {
  void* lib = htslibHandle();
  // Files are opened and closed through hts(), so that table must be ready too.
  if (lib == nullptr || hts().hts_open == nullptr || hts().hts_close == nullptr) {
    fatal("htslib must be loaded (with hts_open and hts_close) before its VCF functions are bound");
  }
  const char* name = kHtslibName;
  // A C symbol carries no type, so each field's declared signature must match htslib's own.
  bindInto(g_vcf.hts_set_threads, lib, name, "hts_set_threads");
  bindInto(g_vcf.hts_get_bgzfp, lib, name, "hts_get_bgzfp");
  bindInto(g_vcf.bcf_hdr_read, lib, name, "bcf_hdr_read");
  bindInto(g_vcf.bcf_hdr_dup, lib, name, "bcf_hdr_dup");
  bindInto(g_vcf.bcf_hdr_append, lib, name, "bcf_hdr_append");
  bindInto(g_vcf.bcf_hdr_sync, lib, name, "bcf_hdr_sync");
  bindInto(g_vcf.bcf_hdr_write, lib, name, "bcf_hdr_write");
  bindInto(g_vcf.bcf_hdr_destroy, lib, name, "bcf_hdr_destroy");
  bindInto(g_vcf.bcf_init, lib, name, "bcf_init");
  bindInto(g_vcf.bcf_destroy, lib, name, "bcf_destroy");
  bindInto(g_vcf.bcf_read, lib, name, "bcf_read");
  bindInto(g_vcf.bcf_unpack, lib, name, "bcf_unpack");
  bindInto(g_vcf.bcf_update_format, lib, name, "bcf_update_format");
  bindInto(g_vcf.bcf_write, lib, name, "bcf_write");
  bindInto(g_vcf.vcf_format, lib, name, "vcf_format");
}

// Hands out the table itself, so a reference taken before binding sees the pointers filled in
// later.
VcfApi& vcf() { return g_vcf; }

}  // namespace quillon::genoprint
