#!/usr/bin/env python3
"""Writes the report inputs that test the figure at genome scale.

Usage: make_scale_cases.py OUTDIR [LOCI]

  OUTDIR/pop39.sel, OUTDIR/pop39_fst.txt
      a run of 150 loci in 39 populations with 400 kept samples, a logL
      near -1.2 million (seven-digit tick labels) and iteration numbers up
      to 2.1 million;
  OUTDIR/genome.tsv
      a table as tarnwick-vcf merge writes it: LOCI loci (default 200000)
      on 22 chromosomes of a few hundred Mb, about one in two thousand an
      outlier, many at prob 0 and some at prob 1;
  OUTDIR/ten.tsv, OUTDIR/human.tsv
      merged tables of 3000 loci on 10 chromosomes of equal length, and of
      6900 loci on the 22 human autosomes and X at their lengths.

The numbers are drawn from a fixed seed, so every run writes the same
files; they are shaped like results, not results of a model.
"""
import math
import os
import random
import sys


def write_run(out, populations=39, loci=150, samples=400):
    rng = random.Random(39)
    names = ["logL"] + ["Fst%d" % (j + 1) for j in range(populations)] + ["alpha%d" % (i + 1) for i in range(loci)]
    level = [0.02 + 0.3 * rng.random() for _ in range(populations)]
    fst = list(level)
    selected = set(rng.sample(range(loci), 6))
    hits = [0] * loci
    with open(os.path.join(out, "pop39.sel"), "w") as sel:
        sel.write(" ".join(names) + "\n")
        logl = -1203456.0
        for s in range(samples):
            iteration = 100000 + 5000 * s
            logl = 0.9 * logl + 0.1 * (-1203456.0) + rng.gauss(0.0, 800.0)
            fst = [max(0.001, 0.8 * f + 0.2 * m + rng.gauss(0.0, 0.01)) for f, m in zip(fst, level)]
            alpha = []
            for i in range(loci):
                if rng.random() < (0.97 if i in selected else 0.1):
                    hits[i] += 1
                    alpha.append("%.6g" % rng.gauss(2.0 if i in selected else 0.0, 0.3))
                else:
                    alpha.append("0")
            sel.write("%d   %.4f " % (iteration, logl) + " ".join("%.8g" % f for f in fst) + " " + " ".join(alpha) + "\n")
    with open(os.path.join(out, "pop39_fst.txt"), "w") as res:
        res.write("    prob  log10(PO)  alpha  fst\n")
        for i in range(loci):
            p = hits[i] / samples
            po = 1000.0 if p == 1 else -1000.0 if p == 0 else math.log10(p / (1 - p))
            res.write("%d  %.5g %.5g %.5g %.5f\n" % (i + 1, p, po, rng.gauss(0, 0.5), 0.1 + 0.02 * rng.random()))


def write_genome(out, loci):
    rng = random.Random(200000)
    chromosomes = 22
    per = loci // chromosomes
    with open(os.path.join(out, "genome.tsv"), "w") as table:
        table.write("locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n")
        number = 0
        for c in range(chromosomes):
            length = int(250e6 * (1 - 0.03 * c))
            count = per if c < chromosomes - 1 else loci - number
            positions = sorted(rng.randrange(1, length) for _ in range(count))
            for pos in positions:
                number += 1
                u = rng.random()
                if u < 0.0005:
                    p = 1.0 if rng.random() < 0.5 else 0.999 - 0.01 * rng.random()
                    alpha = rng.choice([-1, 1]) * (1.5 + rng.random())
                elif u < 0.4:
                    p, alpha = 0.0, 0.0
                else:
                    p, alpha = 0.4 * rng.random() ** 3, rng.gauss(0, 0.05)
                po = 1000.0 if p == 1 else -1000.0 if p == 0 else math.log10(p / (1 - p))
                table.write("%d\tchr%d\t%d\trs%d\tA\tG\t%.5g\t%.5g\t%.5g\t%.5g\n"
                            % (number, c + 1, pos, number, p, po, alpha, 0.05 + 0.1 * rng.random()))


def write_chromosomes(out, name, lengths, per=300):
    """A merged table of `per` loci on each chromosome of `lengths` (Mb),
    named chr1, chr2, ... and chrX for a 23rd."""
    rng = random.Random(len(lengths))
    with open(os.path.join(out, name), "w") as table:
        table.write("locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n")
        number = 0
        for c, length in enumerate(lengths):
            chrom = "chrX" if c == 22 else "chr%d" % (c + 1)
            for pos in sorted(rng.randrange(1, length * 1000000) for _ in range(per)):
                number += 1
                p = 0.3 * rng.random() ** 3 + 1e-6
                table.write("%d\t%s\t%d\trs%d\tA\tG\t%.5g\t%.5g\t%.5g\t%.5g\n"
                            % (number, chrom, pos, number, p, math.log10(p / (1 - p)), rng.gauss(0, 0.05),
                               0.05 + 0.1 * rng.random()))


HUMAN_MB = [248, 242, 198, 190, 181, 171, 159, 145, 138, 134, 135, 133, 114, 107, 102, 90, 83, 80, 59, 64, 47, 51,
            156]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_scale_cases.py OUTDIR [LOCI]")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_run(out)
    write_genome(out, int(sys.argv[2]) if len(sys.argv) == 3 else 200000)
    write_chromosomes(out, "ten.tsv", [100] * 10)
    write_chromosomes(out, "human.tsv", HUMAN_MB)


if __name__ == "__main__":
    main()
