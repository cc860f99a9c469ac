#!/usr/bin/env bash
# The operating envelope: for each gamete count and coverage, simulates one
# chromosome (30000 SNPs, one crossover per gamete on average, 1% read error), runs
# haplotrace, switchmend and quillon_sxo on it and prints the share of SNPs phased,
# their agreement with the truth (up to one global flip) and crossover recall and
# precision, as a Markdown table.
# Usage: envelope.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
snps=${SNPS:-30000}
gametes_list=${GAMETES:-"100 500 2000"}
coverage_list=${COVERAGE:-"0.01 0.02 0.03 0.05 0.10 0.20"}
work=data/envelope
rm -rf "$work"
mkdir -p "$work"

echo "| gametes | coverage | SNPs phased | agreement | crossover recall | crossover precision |"
echo "|---|---|---|---|---|---|"
for g in $gametes_list; do
  for c in $coverage_list; do
    d=$work/g$g-c$c
    mkdir -p "$d/sxo-in" "$d/sxo"
    "$build"/tools/simulate/quillon_simulate --out "$d/sim" --chrom chrE --snps "$snps" --gametes "$g" \
      --coverage "$c" --depth 1.5 --error 0.01 --crossovers 1 --seed 5 > /dev/null
    "$build"/tools/bench/haplotrace_bench "$d"/sim/chrE_gtMtx.mtx "$d"/sim/chrE_snpAnnot.txt \
      "$d"/phased.txt "$d"/ddframe.txt > /dev/null
    "$build"/tools/bench/switchmend_bench "$d"/sim/chrE_gtMtx.mtx "$d"/phased.txt "$d"/corrected.txt \
      "$d"/score.txt > /dev/null
    ln -s "$(realpath "$d"/sim/chrE_totalMtx.mtx)" "$d"/sxo-in/chrE_totalMtx.mtx
    ln -s "$(realpath "$d"/sim/chrE_altMtx.mtx)" "$d"/sxo-in/chrE_altMtx.mtx
    ln -s "$(realpath "$d"/corrected.txt)" "$d"/sxo-in/chrE_corrected_phased_snpAnnot.txt
    "$build"/tools/bench/quillon_sxo_bench "$d"/sim/barcodes.tsv "$d"/sxo-in/ "$d"/sxo/ chrE
    read -r _ _ _ _ _ share _ agree < <("$build"/tools/evaluate/quillon_evaluate phase \
      "$d"/sim/truth_haplotype.txt "$d"/corrected.txt)
    read -r _ _ _ _ _ recall _ precision < <("$build"/tools/evaluate/quillon_evaluate crossovers \
      "$d"/sim/truth_crossovers.txt "$d"/sxo/chrE_viSegInfo.txt)
    printf '| %s | %s%% | %s | %s | %s | %s |\n' "$g" "$(awk -v c="$c" 'BEGIN { print c * 100 }')" \
      "$share" "$agree" "$recall" "$precision"
    rm -rf "$d"
  done
done
