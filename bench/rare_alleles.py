#!/usr/bin/env python3
"""Population Fst and false outliers when many loci carry very rare alleles.

Simulates data sets without any selected locus (every outlier is a false
one) with tarnwick-simulate, half of the loci, or another share, with an
ancestral frequency of the counted allele in 0.0003-0.005 and the rest in
0.05-0.5, and runs tarnwick on them with a short schedule:

- SNP genotypes, run twice on the same genotypes: as the SNP matrix
  (`-snp`) and as allele counts (each population's copies of the two
  alleles, the file `tarnwick-vcf` writes without `--snp`);
- dominant band counts (Fis prior 0-0.02, as for near-random mating);
- band intensities;
- pooled reads (pools of as many individuals as the SNP cases' samples,
  depth 50 by default), run three ways: as pooled reads, on the pools' true
  allele counts (PREFIX_pool_counts.txt), and naively with the read counts
  taken for allele counts. Its rare loci are those whose pooled read
  frequency of the minor allele is below 0.02.

Loci at which the whole sample carries one allele only are dropped before
either run, as `tarnwick-vcf` drops them. For every run it reports the
population Fst (the mean over kept samples and populations of the trace
columns Fst1..FstJ), the number of loci at q <= 0.05 (q-value: the mean of
1 - prob down the list sorted by prob), and how many of them are rare loci
(pooled sample minor-allele frequency below 0.02) and how many were called
balancing (alpha < 0). It also gives, per case, the mean share of the prior
mass of a population frequency that lies below 1e-6, Beta(theta q,
theta (1 - q)) at the simulated theta and the rare loci's ancestral
frequencies.

    bench/rare_alleles.py --build build --work /tmp/rare [--threads 4]
        [--jobs 2] [--seeds 1,2] [--only CASE,...] [--tarnwick OTHER_BINARY]
        [--logit | --logit-only] [--median-start] [--modes MODE,...] [--exact] [--json FILE]

--exact first gives every SNP and dominant data set the population Fst of
the model's own marginal likelihood, with no sampler (bench
tarnwick_exact_fst): one Fst for all populations, the frequencies
integrated out, under the model's flat prior on the ancestral frequency
and under the law the data set was drawn from (uniform on its --ancestral
ranges, the loci conditioned on being polymorphic in the sample).

--median-start adds a run of every band-intensity data set with
`-logit_freq -median_start` (mu and delta of every locus started at the
median of its present bands).

--logit adds a run of every data set with `-logit_freq` (the population
frequencies moved on the logit scale); --logit-only runs only those, and the
allele counts of the SNP cases. Every run also reports the median over the
populations of the effective sample size of the Fst trace columns
(tarnwick-report's convergence table) and the run's seconds per effective
sample.

--tarnwick runs another build of the program on the same data (for
instance one whose frequency bounds were moved), with its outputs kept
apart. Runs are seeded by the program itself, so their last digits differ
from run to run; the data sets are fixed by --seeds.
"""

import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import time

COMMON = "0.05:0.5"
RARE = "0.0003:0.005"
LOWISH = "0.005:0.05"
FST = 0.015
# The short schedule: pilot runs, burn-in, kept samples and thinning.
SCHEDULE = ["-nbp", "5", "-pilot", "500", "-burn", "3000", "-n", "300", "-thin", "10"]
RARE_MAF = 0.02
Q_TARGET = 0.05
INTENSITY_ON_PRIOR = ["--mu", "0.3", "--delta", "0.3", "--sigma1", "0.05", "--sigma2", "0.05"]
UNEQUAL_SIZES = ",".join(str(10 + (32 * j) // 38) for j in range(39))


def mix(rare_in_ten):
    """Ranges for a mixture with rare_in_ten tenths of rare loci."""
    return ",".join([RARE] * rare_in_ten + [COMMON] * (10 - rare_in_ten))


# name: (kind, simulate options, modes run, ancestral ranges of the rare loci)
CASES = {
    "snp_common": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                           "--ancestral", COMMON], ["snp", "counts"]),
    "snp_lowish": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                           "--ancestral", COMMON + "," + LOWISH], ["snp", "counts"]),
    "snp_fis_neg": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                            "--ancestral", COMMON, "--fis", "-0.04"], ["snp", "counts"]),
    "snp_rare10": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                           "--ancestral", mix(1)], ["snp", "counts"]),
    "snp_rare25": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                           "--ancestral", ",".join([RARE] + [COMMON] * 3)], ["snp", "counts"]),
    "snp_mix": ("snp", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                        "--ancestral", COMMON + "," + RARE], ["snp", "counts"]),
    "snp_mix_unequal": ("snp", ["--loci", "1000", "--populations", "39", "--sample-size", UNEQUAL_SIZES,
                                "--fis", "-0.03", "--ancestral", COMMON + "," + RARE], ["snp", "counts"]),
    "dominant_common": ("dominant", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                                     "--ancestral", COMMON], ["dominant"]),
    "dominant_mix": ("dominant", ["--loci", "1000", "--populations", "30", "--sample-size", "25",
                                  "--ancestral", COMMON + "," + RARE], ["dominant"]),
    # Band intensities: heterozygotes at mu 0.3, band homozygotes at
    # mu + delta with delta 0.3, scales 0.05. These are values the model's
    # priors give (delta normal with mean mu and sd mu / 10; the scales
    # exponential with mean 0.05; mu flat above the threshold).
    # Pooled reads: 30 pools of 25 individuals at a mean depth of 50.
    "pool_common": ("pool", ["--loci", "1000", "--populations", "30", "--pool-size", "25", "--coverage", "50",
                             "--ancestral", COMMON], ["pool", "pool_counts", "pool_naive"]),
    "pool_mix": ("pool", ["--loci", "1000", "--populations", "30", "--pool-size", "25", "--coverage", "50",
                          "--ancestral", COMMON + "," + RARE], ["pool", "pool_counts", "pool_naive"]),
    "intensity_common": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                       "--ancestral", COMMON] + INTENSITY_ON_PRIOR, ["intensity"]),
    "intensity_mix": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                    "--ancestral", COMMON + "," + RARE] + INTENSITY_ON_PRIOR, ["intensity"]),
    # Extra cases. The simulator's default intensities (mu 0.5, delta 0.3):
    # delta four prior sd from mu, data the model would hardly produce.
    "intensity_common_off_prior": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                                 "--ancestral", COMMON], ["intensity"]),
    "intensity_mix_off_prior": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                              "--ancestral", COMMON + "," + RARE], ["intensity"]),
    # Sharp components that leave no doubt about the genotypes, with the
    # default locations and with the on-prior ones.
    "intensity_common_sharp": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                             "--ancestral", COMMON, "--sigma1", "0.01", "--sigma2", "0.01"],
                               ["intensity"]),
    "intensity_common_both": ("intensity", ["--loci", "600", "--populations", "30", "--sample-size", "25",
                                            "--ancestral", COMMON, "--mu", "0.3", "--delta", "0.3",
                                            "--sigma1", "0.01", "--sigma2", "0.01"], ["intensity"]),
}

MODE_OPTIONS = {
    "snp": ["-snp"],
    "counts": [],
    "dominant": ["-lb_fis", "0", "-hb_fis", "0.02"],
    "intensity": [],
    "snp_logit": ["-snp", "-logit_freq"],
    "dominant_logit": ["-lb_fis", "0", "-hb_fis", "0.02", "-logit_freq"],
    "intensity_logit": ["-logit_freq"],
    "intensity_logit_median": ["-logit_freq", "-median_start"],
    "pool": [],
    "pool_counts": [],
    "pool_naive": [],
}
# The input file of each mode: the logit modes run on their kind's file.
MODE_INPUT = {"snp_logit": "snp", "dominant_logit": "dominant", "intensity_logit": "intensity",
              "intensity_logit_median": "intensity"}
# The sampler options added to every kind's modes (--logit adds the logit
# moves of the population frequencies).
LOGIT_MODES = {"snp": "snp_logit", "dominant": "dominant_logit", "intensity": "intensity_logit"}


def log_beta_cdf_small(x, a, b):
    """ln of the regularised incomplete beta I_x(a, b) for small x, from
    its series x^a (1-x)^b / (a B(a, b)) * (1 + sum_n B(a+1, n+1)/B(a+b, n+1) x^n)."""
    log_front = a * math.log(x) + b * math.log1p(-x) - math.log(a) - (
        math.lgamma(a) + math.lgamma(b) - math.lgamma(a + b))
    total, term = 1.0, 1.0
    for n in range(60):
        term *= (a + b + n) / (a + 1 + n) * x
        total += term
        if term < 1e-17 * total:
            break
    return log_front + math.log(total)


def mass_below(bound, theta, q):
    return math.exp(log_beta_cdf_small(bound, theta * q, theta * (1.0 - q)))


def mean_mass_below(bound, theta, lo, hi, steps=2000):
    """Mean over q uniform on [lo, hi] of the Beta(theta q, theta (1-q)) mass below bound."""
    total = 0.0
    for k in range(steps):
        q = lo + (hi - lo) * (k + 0.5) / steps
        total += mass_below(bound, theta, q)
    return total / steps


def read_matrix(path):
    """Rows of (individual, population, codes) of a SNP or intensity matrix file."""
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields:
                rows.append((int(fields[0]), int(fields[1]), [float(v) for v in fields[2:]]))
    return rows


def informative_snp_loci(rows):
    n_loci = len(rows[0][2])
    keep = []
    for i in range(n_loci):
        copies = called = 0
        for _, _, v in rows:
            if v[i] in (0.0, 1.0, 2.0):
                copies += int(v[i])
                called += 2
        if 0 < copies < called:
            keep.append((i, min(copies, called - copies) / called))
    return keep


def write_snp_files(rows, keep, matrix_path, counts_path):
    with open(matrix_path, "w") as f:
        for ind, pop, v in rows:
            f.write(f"{ind} {pop} " + " ".join(str(int(v[i])) for i, _ in keep) + "\n")
    J = max(pop for _, pop, _ in rows)
    with open(counts_path, "w") as f:
        f.write(f"[loci]={len(keep)}\n\n[populations]={J}\n\n")
        for j in range(1, J + 1):
            f.write(f"[pop]={j}\n")
            for number, (i, _) in enumerate(keep, start=1):
                alt = called = 0
                for _, pop, v in rows:
                    if pop == j and v[i] in (0.0, 1.0, 2.0):
                        alt += int(v[i])
                        called += 2
                f.write(f"{number} {called} 2 {called - alt} {alt}\n")
            f.write("\n")


def maf_from_presence(present, scored):
    """Minor-allele frequency of a dominant marker from the share of
    individuals showing the band, at Hardy-Weinberg proportions."""
    if scored == 0:
        return 0.0
    band = 1.0 - math.sqrt(max(0.0, 1.0 - present / scored))
    return min(band, 1.0 - band)


def prepare_dominant(src, dst):
    with open(src) as f:
        text = f.read()
    lines = text.splitlines()
    blocks, J, I = [], 0, 0
    for line in lines:
        if line.startswith("[loci]="):
            I = int(line.split("=")[1])
        elif line.startswith("[pop]="):
            blocks.append([])
        elif blocks and line.strip():
            blocks[-1].append([int(x) for x in line.split()])
    J = len(blocks)
    keep = []
    for i in range(I):
        present = sum(b[i][2] for b in blocks)
        scored = sum(b[i][1] for b in blocks)
        if 0 < present < scored:
            keep.append((i, maf_from_presence(present, scored)))
    with open(dst, "w") as f:
        f.write(f"[loci]={len(keep)}\n[populations]={J}\n")
        for j, b in enumerate(blocks, start=1):
            f.write(f"[pop]={j}\n")
            for number, (i, _) in enumerate(keep, start=1):
                f.write(f"{number} {b[i][1]} {b[i][2]}\n")
    return keep


def prepare_intensity(src, dst, threshold=0.1):
    rows = read_matrix(src)
    n_loci = len(rows[0][2])
    keep = []
    for i in range(n_loci):
        top = max(v[i] for _, _, v in rows)
        if top <= 0.0:
            continue
        scored = sum(1 for _, _, v in rows if v[i] >= 0.0)
        present = sum(1 for _, _, v in rows if v[i] > threshold * top)
        keep.append((i, maf_from_presence(present, scored)))
    with open(dst, "w") as f:
        for ind, pop, v in rows:
            f.write(f"{ind} {pop} " + " ".join(repr(v[i]) for i, _ in keep) + "\n")
    return keep


def simulate(build, work, name, kind, options, seed):
    prefix = os.path.join(work, f"{name}_s{seed}")
    if not os.path.exists(prefix + "_frequencies.tsv"):
        subprocess.run([os.path.join(build, "tarnwick-simulate"), "--kind", kind, "--output", prefix,
                        "--fst", str(FST), "--selected", "0", "--seed", str(seed), "--frequencies"] + options,
                       check=True)
    return prefix


def read_frequencies(prefix):
    """Ancestral and population frequencies of every locus, as drawn."""
    ancestral, populations = [], []
    with open(prefix + "_frequencies.tsv") as f:
        f.readline()
        for line in f:
            fields = line.split()
            ancestral.append(float(fields[1]))
            populations.append([float(v) for v in fields[2:]])
    return ancestral, populations


def realised_fst(prefix, kept):
    """Population Fst the data set was drawn with, over the kept loci i (g
    the population frequency, q the ancestral), two ways: per population
    sum_i (g_ij - q_i)^2 / sum_i q_i (1 - q_i), averaged over the
    populations (loci weighted by q (1 - q)); and the mean over loci and
    populations of (g_ij - q_i)^2 / (q_i (1 - q_i)) (every locus alike, so
    the rare loci kept because they drifted up weigh as much as the common
    ones). Under the model each has expectation 1 / (1 + theta), the
    nominal Fst, before loci are dropped."""
    ancestral, populations = read_frequencies(prefix)
    J = len(populations[0])
    spread = sum(ancestral[i] * (1.0 - ancestral[i]) for i in kept)
    ratio = 0.0
    for j in range(J):
        ratio += sum((populations[i][j] - ancestral[i]) ** 2 for i in kept) / spread
    per_locus = sum((g - ancestral[i]) ** 2 / (ancestral[i] * (1.0 - ancestral[i]))
                    for i in kept for g in populations[i])
    return ratio / J, per_locus / (J * len(kept))


def read_pool_file(path):
    """The pool sizes and, per population, the (depth, reads) of every locus
    of a pooled-reads file (or the (copies, count of allele 1) of a genotype
    file of two alleles: pool_sizes is then empty)."""
    sizes, blocks = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("[pools]="):
                sizes = [int(x) for x in line.split("=")[1].split()]
            elif line.startswith("[pop]="):
                blocks.append([])
            elif blocks and line.strip():
                fields = [int(x) for x in line.split()]
                blocks[-1].append((fields[1], fields[2]) if len(fields) == 3 else (fields[1], fields[3]))
    return sizes, blocks


def prepare_pool(prefix):
    """Loci whose reads show one allele only in the whole sample are dropped
    (a minimum minor-allele read count of 1); the kept loci's minor-allele
    frequency is that of the pooled reads. Writes the reads, the pools' true
    counts and the naive counts (reads taken for gene copies) of the kept
    loci."""
    sizes, reads = read_pool_file(prefix + ".txt")
    _, counts = read_pool_file(prefix + "_pool_counts.txt")
    keep = []
    for i in range(len(reads[0])):
        depth = sum(b[i][0] for b in reads)
        carrying = sum(b[i][1] for b in reads)
        if 0 < carrying < depth:
            keep.append((i, min(carrying, depth - carrying) / depth))
    def write(path, header, line_of, blocks):
        with open(path + ".tmp", "w") as f:
            f.write(f"[loci]={len(keep)}\n[populations]={len(blocks)}\n{header}")
            for j, b in enumerate(blocks, start=1):
                f.write(f"[pop]={j}\n")
                for number, (i, _) in enumerate(keep, start=1):
                    f.write(line_of(number, *b[i]))
    write(prefix + "_p.txt", "[pools]=" + " ".join(map(str, sizes)) + "\n", lambda n, d, r: f"{n} {d} {r}\n", reads)
    write(prefix + "_pc.txt", "", lambda n, c, y: f"{n} {c} 2 {y} {c - y}\n", counts)
    write(prefix + "_pn.txt", "", lambda n, d, r: f"{n} {d} 2 {r} {d - r}\n", reads)
    return keep


def prepare(prefix, kind):
    """Writes the input files of every mode; returns {mode: file} and, for
    every kept locus, its index in the simulated data and its minor-allele
    frequency. Each file is written under
    a temporary name and renamed, so that a run of another invocation that
    is reading it is not disturbed."""
    def done(*names):
        for name in names:
            os.replace(name + ".tmp", name)
    if kind == "snp":
        rows = read_matrix(prefix + ".txt")
        keep = informative_snp_loci(rows)
        write_snp_files(rows, keep, prefix + "_m.txt.tmp", prefix + "_c.txt.tmp")
        done(prefix + "_m.txt", prefix + "_c.txt")
        return {"snp": prefix + "_m.txt", "counts": prefix + "_c.txt"}, keep
    if kind == "pool":
        keep = prepare_pool(prefix)
        for suffix in ("_p.txt", "_pc.txt", "_pn.txt"):
            done(prefix + suffix)
        return {"pool": prefix + "_p.txt", "pool_counts": prefix + "_pc.txt", "pool_naive": prefix + "_pn.txt"}, keep
    if kind == "dominant":
        keep = prepare_dominant(prefix + ".txt", prefix + "_d.txt.tmp")
        done(prefix + "_d.txt")
        return {"dominant": prefix + "_d.txt"}, keep
    keep = prepare_intensity(prefix + ".txt", prefix + "_i.txt.tmp")
    done(prefix + "_i.txt")
    return {"intensity": prefix + "_i.txt"}, keep


def trace_columns(sel_path, column="Fst"):
    """The kept samples of each of the trace columns Fst1..FstJ (or
    Fis1..FisJ: column "Fis"), in population order; empty when the trace
    has none."""
    with open(sel_path) as f:
        header = f.readline().split()
        columns = [k for k, name in enumerate(header) if name.startswith(column)]
        values = [[] for _ in columns]
        for line in f:
            fields = line.split()[1:]  # the iteration number has no header field
            if not fields:
                continue
            for n, k in enumerate(columns):
                values[n].append(float(fields[k]))
    return values if values and values[0] else []


def trace_means(sel_path, column="Fst"):
    """Mean over kept samples of each of the trace columns (trace_columns)."""
    return [sum(v) / len(v) for v in trace_columns(sel_path, column)]


def population_fst(sel_path, column="Fst"):
    """Mean over kept samples and populations of the trace columns Fst1..FstJ
    (or Fis1..FisJ: column "Fis"); nan when the trace has none."""
    means = trace_means(sel_path, column)
    return sum(means) / len(means) if means else float("nan")


def called_at_q(fst_path, q_target=Q_TARGET):
    """The loci called at q <= q_target from a run's per-locus file, as
    (prob, alpha, locus index from 0)."""
    rows = []
    with open(fst_path) as f:
        f.readline()
        for line in f:
            fields = line.split()
            if fields:
                rows.append((float(fields[1]), float(fields[3]), int(fields[0]) - 1))
    rows.sort(key=lambda r: -r[0])
    called, running, k = [], 0.0, 0
    while k < len(rows):
        # Loci of equal prob share one q-value.
        end = k
        while end < len(rows) and rows[end][0] == rows[k][0]:
            running += 1.0 - rows[end][0]
            end += 1
        if running / end > q_target:
            break
        called.extend(rows[k:end])
        k = end
    return called


def outliers(fst_path, mafs):
    called = called_at_q(fst_path)
    rare = sum(1 for _, _, i in called if mafs[i] < RARE_MAF)
    balancing = sum(1 for _, alpha, _ in called if alpha < 0.0)
    return len(called), rare, balancing


def population_fst_ess(report, prefix):
    """Median over the populations of the effective sample size of their Fst
    trace columns, as tarnwick-report's convergence table gives it."""
    subprocess.run([report, "-o", prefix + "_rep", prefix], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    values = []
    with open(prefix + "_rep_convergence.tsv") as f:
        header = f.readline().rstrip("\n").split("\t")
        ess = header.index("ess")
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0].startswith("Fst"):
                values.append(float(fields[ess]))
    values.sort()
    return values[len(values) // 2] if values else float("nan")


def run_one(tarnwick, threads, input_path, mode, out_dir, label):
    os.makedirs(out_dir, exist_ok=True)
    command = [tarnwick, "-threads", str(threads), "-od", out_dir, "-o", label] + SCHEDULE + MODE_OPTIONS[mode] + [input_path]
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    prefix = os.path.join(out_dir, label)
    return population_fst(prefix + ".sel"), population_fst(prefix + ".sel", "Fis"), prefix, seconds


def fis_text(fis):
    """The mean Fis of a run, or a dash for the allele counts, which have none."""
    return "-" if math.isnan(fis) else f"{fis:.3f}"


def ancestral_ranges(options):
    return options[options.index("--ancestral") + 1] if "--ancestral" in options else "0.000001:0.999999"


def exact_fst(build, path, kind, ranges, threads):
    """The four maxima tarnwick_exact_fst prints: flat q, flat q given
    polymorphism, drawn q, drawn q given polymorphism."""
    command = [os.path.join(build, "bench", "tarnwick_exact_fst"), path, "--ancestral", ranges,
               "--threads", str(threads)]
    if kind == "dominant":
        command += ["--dominant", "--fis", "0.01"]  # the middle of the runs' Fis prior 0-0.02
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [float(line.split("|")[3]) for line in out.splitlines() if line.startswith(("| flat", "| drawn"))]


def exact_table(args, names, seeds, truth):
    """The population Fst the model's own reading of every SNP (allele
    counts) and dominant data set gives, one Fst for all populations, the
    frequencies integrated out, against the realised truth."""
    print("\nthe model's marginal likelihood, one Fst for all populations (tarnwick_exact_fst): its maximum under "
          "the flat ancestral prior of the model and under the law the data were drawn from; | poly: conditioned "
          "on the locus being polymorphic in the sample")
    print("| case | seed | realised Fst | flat q | flat q, poly | drawn q | drawn q, poly | flat q / realised "
          "| drawn q, poly / realised |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name in names:
        kind, options, _ = CASES[name]
        if kind in ("intensity", "pool"):
            continue
        for seed in seeds:
            prefix = os.path.join(args.work, f"{name}_s{seed}")
            path = prefix + ("_c.txt" if kind == "snp" else "_d.txt")
            flat, flat_poly, drawn, drawn_poly = exact_fst(args.build, path, kind, ancestral_ranges(options),
                                                           args.threads * args.jobs)
            real = truth[(name, seed)][0]
            print(f"| {name} | {seed} | {real:.4f} | {flat:.4f} | {flat_poly:.4f} | {drawn:.4f} | "
                  f"{drawn_poly:.4f} | {flat / real:.2f} | {drawn_poly / real:.2f} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--tarnwick", help="program to run (default: BUILD/tarnwick)")
    parser.add_argument("--tag", default="", help="name of the run outputs' folder under WORK/runs")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=1, help="runs side by side")
    parser.add_argument("--seeds", default="1,2")
    parser.add_argument("--only", help="comma-separated case names")
    parser.add_argument("--json")
    parser.add_argument("--logit", action="store_true",
                        help="also run every kind with -logit_freq (modes snp_logit, dominant_logit, intensity_logit)")
    parser.add_argument("--modes", default="",
                        help="comma-separated modes to run (default: every mode the other options ask for)")
    parser.add_argument("--median-start", action="store_true",
                        help="also run the intensity cases with -logit_freq -median_start (mode intensity_logit_median)")
    parser.add_argument("--logit-only", action="store_true",
                        help="run the -logit_freq modes only (with the allele counts of the SNP cases)")
    parser.add_argument("--exact", action="store_true",
                        help="also give every SNP and dominant data set the Fst of the model's marginal likelihood "
                             "(bench tarnwick_exact_fst), under the flat and the simulated ancestral law")
    args = parser.parse_args()
    report = os.path.join(args.build, "tarnwick-report")

    tarnwick = args.tarnwick or os.path.join(args.build, "tarnwick")
    os.makedirs(args.work, exist_ok=True)
    names = args.only.split(",") if args.only else list(CASES)
    seeds = [int(s) for s in args.seeds.split(",")]
    out_dir = os.path.join(args.work, "runs" + (("_" + args.tag) if args.tag else ""))

    theta = (1.0 - FST) / FST
    print(f"theta at Fst {FST}: {theta:.1f}; Beta(theta q, theta (1-q)) mass below 1e-6, "
          f"mean over q in {RARE}: {mean_mass_below(1e-6, theta, 0.0003, 0.005):.3f}; "
          f"q in {LOWISH}: {mean_mass_below(1e-6, theta, 0.005, 0.05):.2e}; "
          f"q in {COMMON}: {mean_mass_below(1e-6, theta, 0.05, 0.5):.2e}")

    jobs = []
    truth = {}  # realised population Fst of every data set
    for name in names:
        kind, options, modes = CASES[name]
        for seed in seeds:
            prefix = simulate(args.build, args.work, name, kind, options, seed)
            files, keep = prepare(prefix, kind)
            mafs = [m for _, m in keep]
            truth[(name, seed)] = realised_fst(prefix, [i for i, _ in keep])
            run_modes = list(modes)
            if (args.logit or args.logit_only) and kind in LOGIT_MODES:
                run_modes = [m for m in modes if not (args.logit_only and m == kind)] + [LOGIT_MODES[kind]]
            if args.median_start and kind == "intensity":
                run_modes.append("intensity_logit_median")
            if args.modes:
                run_modes = [m for m in run_modes if m in args.modes.split(",")]
            for mode in run_modes:
                jobs.append((name, seed, mode, files[MODE_INPUT.get(mode, mode)], mafs))

    if args.exact:
        exact_table(args, names, seeds, truth)

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(run_one, tarnwick, args.threads, path, mode, out_dir,
                               f"{name}_s{seed}_{mode}"): (name, seed, mode, mafs)
                   for name, seed, mode, path, mafs in jobs}
        for future in concurrent.futures.as_completed(futures):
            name, seed, mode, mafs = futures[future]
            fst, fis, prefix, seconds = future.result()
            n, rare, balancing = outliers(prefix + "_fst.txt", mafs)
            ess = population_fst_ess(report, prefix)
            results.append({"case": name, "seed": seed, "mode": mode, "loci": len(mafs),
                            "rare_loci": sum(1 for m in mafs if m < RARE_MAF), "population_fst": fst,
                            "population_fis": fis, "realised_fst": truth[(name, seed)][0],
                            "realised_fst_locus_mean": truth[(name, seed)][1],
                            "outliers": n, "rare_outliers": rare, "balancing_outliers": balancing,
                            "seconds": seconds, "fst_ess": ess})

    results.sort(key=lambda r: (names.index(r["case"]), r["mode"], r["seed"]))
    print(f"\ntruth: nominal population Fst {FST}; realised: the Fst of the simulated frequencies "
          f"over the kept loci (loci weighted by q (1 - q); per locus: every locus alike); no selected locus; "
          f"rare: pooled sample MAF < {RARE_MAF}")
    print("| case | mode | seed | loci (rare) | population Fst | realised Fst | per locus | / nominal | / realised "
          "| Fis | loci at q <= 0.05 | of them rare | balancing | seconds | ESS of Fst (median) | seconds per ESS |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        print(f"| {r['case']} | {r['mode']} | {r['seed']} | {r['loci']} ({r['rare_loci']}) | "
              f"{r['population_fst']:.4f} | {r['realised_fst']:.4f} | {r['realised_fst_locus_mean']:.4f} | "
              f"{r['population_fst'] / FST:.2f} | "
              f"{r['population_fst'] / r['realised_fst']:.2f} | {fis_text(r['population_fis'])} | {r['outliers']} | "
              f"{r['rare_outliers']} | "
              f"{r['balancing_outliers']} | {r['seconds']:.0f} | {r['fst_ess']:.0f} | "
              f"{r['seconds'] / r['fst_ess']:.3f} |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"schedule": SCHEDULE, "fst": FST, "results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
