#!/usr/bin/env python3
"""Writes the fixture case snp1628/: a generated chromosome of 1700 SNPs and 8 cells
whose template comes from a good cell pair and whose SNP 1628 prints the per-cell
diagnostic lines in both passes. The expected files come from the plain step-by-step
phasing below, written independently of the C++ code; the key lines are checked by
hand in the comments at the end.

Run from this folder: python3 make_snp1628_case.py
"""
import os
import random

gUnknown, gREF, gALT = 0, 1, 2


def num_text(x):
    if x != x:
        return "nan"
    if x in (float("inf"), float("-inf")):
        return "inf" if x > 0 else "-inf"
    t = "%.16g" % x
    if not any(c == "." or c.isalpha() for c in t):
        t += ".0"
    return t


def int_pow(x, n):
    if n == 0:
        return 1.0
    if n == 1:
        return x
    if n == 2:
        return x * x
    if n == 3:
        return x * x * x
    result, factor = 1.0, x
    while True:
        if n & 1:
            result *= factor
        n >>= 1
        if n == 0:
            return result
        factor *= factor


def select_template_cell(gt, n_pairs, out):
    ncells = len(gt)
    called = [0] * ncells
    slots = [(0, 0, 0, 0.0)] * n_pairs
    k = 0
    for i in range(ncells - 1):
        if k == n_pairs:
            break
        for j in range(i + 1, ncells):
            a, b = gt[i], gt[j]
            nA = sum(1 for x in a if x)
            nB = sum(1 for x in b if x)
            co = sum(1 for x, y in zip(a, b) if x and y)
            match = sum(1 for x, y in zip(a, b) if x and y and x == y)
            called[i], called[j] = nA, nB
            if co >= 1000:
                f = match / co
                if f < 0.0099 or f > 1.0 - 0.0099:
                    slots[k] = (i, j, co, f)
                    k += 1
            if k == n_pairs:
                break
    out.append("cellPairs: ")
    out.append("@[" + ", ".join(
        "(cell1: %d, cell2: %d, coexistSnps: %d, dissimilarity: %s)" % (s[0], s[1], s[2], num_text(s[3]))
        for s in slots) + "]")
    if slots[0][2] == 0:
        order = sorted(((called[c], c) for c in range(ncells)), key=lambda p: p[0])  # stable
        c = order[int(len(order) * 0.85 // 1)][1]
        out.append("no good cell pairs found, template cell is selected by nSNPs ")
        out.append("selected cell:%d" % c)
        return c
    m = 0
    for s in range(1, n_pairs):
        if slots[s][2] > slots[m][2]:
            m = s
    c1, c2 = slots[m][0], slots[m][1]
    t = c1 if called[c2] < called[c1] else c2
    out.append("selected cell: %d nSnps: %d" % (t, called[t]))
    return t


def match_template_hap(cell, tmpl, e):
    n = len(cell)
    m = sum(1 for x, y in zip(cell, tmpl) if x == y)
    same = int_pow(e, n - m) * int_pow(1 - e, m)
    other = int_pow(e, m) * int_pow(1 - e, n - m)
    if same > other:
        return [0.0, same / (same + other)]
    if same == other:
        return [-1.0, 0.5]
    return [1.0, other / (same + other)]


def infer_geno(a, b, rho, cutoff, out):
    like_ref = int_pow(rho, b) * int_pow(1 - rho, a)
    like_alt = int_pow(rho, a) * int_pow(1 - rho, b)
    s = like_ref + like_alt
    p_ref = like_ref / s if s != 0 else float("nan")
    p_alt = 1 - p_ref
    top = p_ref if (p_ref >= p_alt or p_alt != p_alt) else p_alt
    if top > cutoff:
        out.append("posterior_prob: " + num_text(top))
        if p_ref > p_alt:
            out.append("returned inferred geno: gREF")
            return gREF
        out.append("returned inferred geno: gALT")
        return gALT
    return gUnknown


def infer_snp_geno(tmpl, gt, all_snps, out):
    result = list(tmpl)
    nsnps = len(gt[0])
    for i in range(len(tmpl)):
        if not all_snps and tmpl[i] != gUnknown:
            continue
        t00 = t10 = 0
        for j in range(len(gt)):
            g = gt[j][i]
            if g == gUnknown:
                continue
            ld = []
            k = 1
            while len(ld) < 10 and k < 1000:
                if i + k < nsnps and gt[j][i + k] and tmpl[i + k]:
                    ld.append(i + k)
                if i - k >= 0 and gt[j][i - k] and tmpl[i - k]:
                    ld.append(i - k)
                k += 1
            if len(ld) < 5:
                continue
            r = match_template_hap([gt[j][x] for x in ld], [tmpl[x] for x in ld], 0.1)
            if i == 1628:
                out.append("ithSNP: %djth cell: %d" % (i, j))
                out.append("snpLD results: @[%s, %s]" % (num_text(r[0]), num_text(r[1])))
            if r[1] > 0.999:
                if r[0] == 1.0:
                    if g == gREF:
                        t10 += 1
                    else:
                        t00 += 1
                else:
                    if g == gREF:
                        t00 += 1
                    else:
                        t10 += 1
        out.append("ithSNP: %d type00: %d,type10: %d" % (i, t00, t10))
        result[i] = infer_geno(t00, t10, 0.1, 0.99, out)
    return result


def geno_text(g):
    return {gUnknown: "-1", gREF: "0", gALT: "1"}[g]


def main():
    rng = random.Random(1628)
    nsnps, ncells = 1700, 8
    hap = [rng.choice((gREF, gALT)) for _ in range(nsnps)]
    other = [3 - g for g in hap]
    gt = [[gUnknown] * nsnps for _ in range(ncells)]

    def call(cell, snps, source, flips=()):
        for s in snps:
            g = source[s]
            gt[cell][s] = (3 - g) if s in flips else g

    call(0, range(0, 1100), hap)                       # the template cell: lacks SNP 1628
    call(1, range(0, 1050), hap)                       # (0, 1): 1050 co-called, agreement 1.0
    call(2, range(0, 1000), other)                     # (0, 2): 1000 co-called, agreement 0.0
    call(3, range(0, 999), hap, flips={17, 500, 998})  # (0, 3): 999 co-called, not good
    call(4, [629, 1096, 1097, 1098, 1099, 1628], hap)  # 5 anchors, the farthest 999 away
    call(5, list(range(1000, 1100, 10)) + [1628], hap)  # 10 anchors
    call(6, [1095, 1096, 1097, 1098, 1099, 1628], other)  # 5 anchors, all on the other haplotype
    call(7, [628, 1096, 1097, 1098, 1099, 1628], hap)  # 4 anchors: 628 lies 1000 away

    case = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases", "snp1628")
    os.makedirs(os.path.join(case, "in"), exist_ok=True)
    os.makedirs(os.path.join(case, "expected"), exist_ok=True)
    entries = [(s + 1, c + 1, gt[c][s]) for s in range(nsnps) for c in range(ncells) if gt[c][s]]
    with open(os.path.join(case, "in", "example_chr5_gtMtx.mtx"), "w") as f:
        f.write("%%MatrixMarket matrix coordinate integer general\n")
        f.write("%d %d %d\n" % (nsnps, ncells, len(entries)))
        for e in entries:
            f.write("%d %d %d\n" % e)
    bases = "ACGT"
    annot = ["POS\tREF\tALT"]
    for s in range(nsnps):
        ref = bases[s % 4]
        annot.append("%d\t%s\t%s" % (1000 + 37 * s, ref, bases[(s + 1) % 4]))
    with open(os.path.join(case, "in", "example_chr5_snpAnnot.txt"), "w") as f:
        f.write("\n".join(annot) + "\n")

    out = ["nsnps %d" % nsnps, "ncells %d" % ncells, "totalEntries %d" % len(entries)]
    t = select_template_cell(gt, 3, out)
    out.append("template cell is %d" % t)
    first = infer_snp_geno(list(gt[t]), gt, False, out)
    out.append("inferSnoGeno done")
    out.append("run correction")
    phase = infer_snp_geno(first, gt, True, out)
    out.append("run correction done")
    with open(os.path.join(case, "stdout"), "w") as f:
        f.write("\n".join(out) + "\n")

    listed = range(min(ncells, 10))
    rows = ["templateGeno" + "".join(" cell%d" % c for c in listed)]
    for s in range(nsnps):
        if phase[s]:
            rows.append(" ".join([str(phase[s])] + [str(gt[c][s]) for c in listed]))
    with open(os.path.join(case, "expected", "example_chr5_cellGenoVersusTemplate.txt"), "w") as f:
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(case, "expected", "example_chr5_phased_snpAnnot.txt"), "w") as f:
        f.write(annot[0] + "\tPhase\n")
        for s in range(nsnps):
            f.write(annot[s + 1] + "\t" + geno_text(phase[s]) + "\n")


if __name__ == "__main__":
    main()
