#!/usr/bin/env bash
# Simulates an example data set under data/ and runs the four programs on it, in
# order, with their built-in settings, from the folder their relative paths assume.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/src

sim=data/sim
rm -rf data/example data/swapped "$sim"
"$build"/tools/simulate/quillon_simulate --out "$sim" --chrom chr5 --snps 30000 --gametes 300 \
  --coverage 0.04 --depth 1.5 --error 0.01 --crossovers 1.5 --seed 7 > /dev/null

# The programs' built-in chromosome lists differ (chr5, chr5, chr6, chr8): the one
# simulated chromosome is placed under each name, and each output is linked to the
# name the next program reads.
p1=data/example/quillon/phaseOneStep
sw=data/example/quillon/swphase
sxo=data/example/quillon/sxo
mkdir -p "$p1" "$sw" "$sxo" data/swapped
cp "$sim"/chr5_gtMtx.mtx "$p1"/example_chr5_gtMtx.mtx
cp "$sim"/chr5_snpAnnot.txt "$p1"/example_chr5_snpAnnot.txt
cp "$sim"/chr5_totalMtx.mtx "$p1"/chr6_totalMtx.mtx
cp "$sim"/chr5_altMtx.mtx "$p1"/chr6_altMtx.mtx
cp "$sim"/barcodes.tsv data/example/example_filteredBC.tsv
cp "$sim"/chr5.vcf.gz data/swapped/example_snps.chr8.vcf.gz
ln -s ../swphase/example_chr5_corrected_phased_snpAnnot.txt "$p1"/chr6_corrected_phased_snpAnnot.txt
ln -s example_chr5_corrected_phased_snpAnnot.txt "$sw"/chr8_corrected_phased_snpAnnot.txt

run() {
  local name=$1
  local log=data/example/$name.log
  local start=$(date +%s.%N)
  "$bin/$name/$name" > "$log"
  awk -v n="$name" -v s="$start" -v e="$(date +%s.%N)" -v l="$log" \
    'BEGIN { printf "%-12s done in %.1f s (console: %s)\n", n, e - s, l }'
}
run haplotrace
run switchmend
run quillon_sxo
run genoprint

phased=$(awk 'NR > 1 && $4 != "-1"' "$p1"/example_chr5_phased_snpAnnot.txt | wc -l)
total=$(($(wc -l < "$p1"/example_chr5_phased_snpAnnot.txt) - 1))
sites=$(head -n 1 "$sw"/example_chr5_switch_score.txt | sed "s/^#@//")
segments=$(wc -l < "$sxo"/chr6_viSegInfo.txt)
gametes=$(cut -d' ' -f1 "$sxo"/chr6_viSegInfo.txt | sort -u | wc -l)
records=$(zcat "$sw"/chr8_corrected_phased_snpAnnot.vcf.gz | grep -vc '^#' || true)
cat <<TXT

Outputs
  phased SNP annotation      $p1/example_chr5_phased_snpAnnot.txt
  cell-versus-template table $p1/example_chr5_cellGenoVersusTemplate.txt
  switch scores              $sw/example_chr5_switch_score.txt
  corrected annotation       $sw/example_chr5_corrected_phased_snpAnnot.txt
  crossover calls            $sxo/chr6_viSegInfo.txt, chr6_vi.mtx, chr6_altCount.mtx, chr6_totalCount.mtx, chr6_snpAnnot.txt
  phased VCF                 $sw/chr8_corrected_phased_snpAnnot.vcf.gz
Summary
  SNPs phased                $phased of $total
  switch sites               $sites
  crossovers called          $((segments - gametes)) in $gametes gametes
  records in the phased VCF  $records
TXT
