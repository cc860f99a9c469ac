#!/usr/bin/env bash
# Simulates 2000 gametes x 200000 SNPs at 5% coverage and runs the four programs on
# it in sequence, printing each one's wall time and peak memory (/usr/bin/time -v).
# Usage: run_bench.sh [BUILD_DIR] [GAMETES] [SNPS] [COVERAGE]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
gametes=${2:-2000}
snps=${3:-200000}
coverage=${4:-0.05}
work=data/bench
sim=$work/sim
out=$work/out
rm -rf "$work"
mkdir -p "$out" "$work/sxo-in" "$work/sxo"

measure() {  # name, command...
  local name=$1; shift
  local log=$work/$name.time
  /usr/bin/time -v "$@" > "$work/$name.stdout" 2> "$log" || { echo "$name failed:"; tail "$log"; exit 1; }
  awk -v n="$name" -F': ' '
    /Elapsed \(wall clock\)/ { split($2, t, ":"); wall = (length(t) == 3) ? t[1]*3600 + t[2]*60 + t[3] : t[1]*60 + t[2] }
    /Maximum resident set size/ { rss = $2 / 1024 }
    END { printf "| %-16s | %8.1f | %9.0f |\n", n, wall, rss }' "$log"
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); data: $gametes gametes x $snps SNPs, coverage $coverage"
echo
echo "| step             | wall (s) | peak (MB) |"
echo "|------------------|----------|-----------|"
measure simulate "$build"/tools/simulate/quillon_simulate --out "$sim" --chrom chrB --snps "$snps" \
  --gametes "$gametes" --coverage "$coverage" --depth 1.5 --error 0.01 --crossovers 1 --seed 11
measure haplotrace "$build"/tools/bench/haplotrace_bench "$sim"/chrB_gtMtx.mtx "$sim"/chrB_snpAnnot.txt \
  "$out"/chrB_phased_snpAnnot.txt "$out"/chrB_cellGenoVersusTemplate.txt
measure switchmend "$build"/tools/bench/switchmend_bench "$sim"/chrB_gtMtx.mtx "$out"/chrB_phased_snpAnnot.txt \
  "$out"/chrB_corrected_phased_snpAnnot.txt "$out"/chrB_switch_score.txt
ln -s "$(realpath "$sim"/chrB_totalMtx.mtx)" "$work"/sxo-in/chrB_totalMtx.mtx
ln -s "$(realpath "$sim"/chrB_altMtx.mtx)" "$work"/sxo-in/chrB_altMtx.mtx
ln -s "$(realpath "$out"/chrB_corrected_phased_snpAnnot.txt)" "$work"/sxo-in/chrB_corrected_phased_snpAnnot.txt
measure quillon_sxo "$build"/tools/bench/quillon_sxo_bench "$sim"/barcodes.tsv "$work"/sxo-in/ "$work"/sxo/ chrB
measure genoprint "$build"/tools/bench/genoprint_bench "$sim"/chrB.vcf.gz "$out"/chrB_corrected_phased_snpAnnot.vcf.gz \
  "$out"/chrB_corrected_phased_snpAnnot.txt
echo
echo "phased SNPs: $(awk 'NR > 1 && $4 != "-1"' "$out"/chrB_phased_snpAnnot.txt | wc -l) of $snps;" \
     "switch sites: $(head -n 1 "$out"/chrB_switch_score.txt);" \
     "segments: $(wc -l < "$work"/sxo/chrB_viSegInfo.txt)"
