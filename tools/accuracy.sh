#!/usr/bin/env bash
# The accuracy table of the README: runs the end-to-end test (tests/pipeline, one
# simulated data set per seed) and turns the "figure" lines it prints into a Markdown
# table, each measure as the range over the seeds. Exits 1 when the test fails.
# Usage: accuracy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$build"/tests/pipeline/pipeline_test > "$log" 2>&1 || status=$?

awk '
  $1 != "figure" { next }
  !($2 in seed) { seed[$2] = 1; n++ }
  $3 == "phased" || $3 == "agreement" || $3 == "recall" || $3 == "precision" {
    v = $4 + 0
    if (!($3 in lo) || v < lo[$3]) { lo[$3] = v; loText[$3] = $4 }
    if (!($3 in hi) || v > hi[$3]) { hi[$3] = v; hiText[$3] = $4 }
    floor[$3] = $6
  }
  $3 == "switch" {  # sites, injected, blocks, farthest distance, "floor", slack
    injected = $5; slack = $9
    found[$4]++
    if ($7 > farthest) farthest = $7
  }
  $3 == "vcf" { vcf[$4]++ }
  function range(m) {
    if (!(m in lo)) return "not measured"
    return loText[m] == hiText[m] ? loText[m] : loText[m] " to " hiText[m]
  }
  END {
    print "| measure | measured | the test fails below |"
    print "|---|---|---|"
    printf "| SNPs phased (phase other than -1) | %s | %s |\n", range("phased"), floor["phased"]
    printf "| agreement with the true haplotype, up to one flip, after `switchmend` | %s | %s |\n", range("agreement"), floor["agreement"]
    sw = ""
    for (k = injected; k >= 0; --k) {
      if (!(k in found)) continue
      sw = sw (sw == "" ? "" : ", ") k " of " injected " in " (found[k] == n ? "every seed" : found[k] " seeds")
    }
    if (sw == "") sw = "not measured"
    else sw = sw (farthest == 0 ? ", each at the exact SNP" : ", each within " farthest " SNPs")
    printf "| injected switch errors found (%s injected) | %s | one site per block of positive scores, within %s SNPs; no extra site; all 3 in seed 2026 |\n", injected, sw, slack
    printf "| crossover recall (true crossover overlapped by a segment boundary) | %s | %s |\n", range("recall"), floor["recall"]
    printf "| crossover precision | %s | %s |\n", range("precision"), floor["precision"]
    if (vcf["same"] == n && n > 0) v = "0\\|1 / 1\\|0 exactly as the phase says"
    else if ("differs" in vcf) v = "differs in " vcf["differs"] " of " n " seeds"
    else v = "not measured"
    printf "| phased VCF (`bcftools query`) | %s | any difference |\n", v
  }' "$log"

if [ "$status" -ne 0 ]; then
  echo "the end-to-end test failed (status $status):" >&2
  grep -E "FAILED|Failure" "$log" >&2 || true
  exit 1
fi
