#!/usr/bin/env python3
"""Pooled reads against the allele counts of the same pools.

Simulates pooled data sets with tarnwick-simulate --kind pool (which also
writes PREFIX_pool_counts.txt, the pools' true allele counts) and prints
two markdown tables:

- agreement: at a high depth (default 200) and pools of 50, tarnwick on the
  reads (the pooled kind) and on the pools' true counts (allele counts),
  each run as several chains. Per population the posterior mean Fst, and
  per locus the posterior probability of selection, of the two inputs:
  their difference against its Monte Carlo error (the chains' spread:
  z = difference / sqrt(se_reads^2 + se_counts^2), se = sd / sqrt(chains)).
  When both answers are the same up to Monte Carlo error, z is roughly
  t-distributed with about 2 (chains - 1) degrees of freedom.
- depths: at depths 10, 20 and 50 (default) on a recipe with 5 % selected
  loci, the recall and the false outliers at q <= 0.05 of three readings of
  every data set: the reads (the pooled kind), the true pool counts (allele
  counts), and the naive one that takes the read counts for allele counts
  (a locus line "i d 2 r d-r" for depth d and r reads of the counted allele).
- mixed (with --mixed LOW,HIGH): the same three readings of data sets whose
  first half of the loci has the mean depth LOW and the second half HIGH
  (two simulations of half the loci, put side by side), the false outliers
  counted in each half: where the depth differs between loci, the naive
  reading's extra read sampling is not the same at every locus.

    bench/pool_validity.py --build build --work DIR [--jobs 6] [--threads 1]
        [--parts agreement,depths] [--loci 1000] [--populations 10]
        [--pool-size 50] [--fst 0.1] [--chains 6] [--agreement-loci 500]
        [--agreement-depth 200] [--depths 10,20,50] [--seeds 1]
        [--mixed LOW,HIGH] [--schedule NBP,PILOT,BURN,N,THIN] [--reuse]

Runs are seeded by the program itself, so chains differ; the data sets are
fixed by --seeds (data set s of the agreement table uses seed 1000 + s).
"""

import argparse
import concurrent.futures
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rare_alleles import called_at_q, read_pool_file, trace_columns  # noqa: E402

DEFAULT_SCHEDULE = "5,500,3000,300,10"


def simulate(build, prefix, loci, populations, pool_size, coverage, fst, seed):
    if not os.path.exists(prefix + "_truth.tsv"):
        subprocess.run([os.path.join(build, "tarnwick-simulate"), "--kind", "pool", "--output", prefix,
                        "--loci", str(loci), "--populations", str(populations), "--pool-size", str(pool_size),
                        "--coverage", str(coverage), "--fst", str(fst), "--selected", "0.05", "--seed", str(seed)],
                       check=True, stdout=subprocess.DEVNULL)
    return prefix


def write_naive(pool_path, naive_path):
    """The pooled-reads file rewritten as allele counts: r reads of the
    counted allele and d - r of the other taken for gene copies."""
    with open(pool_path) as f, open(naive_path + ".tmp", "w") as out:
        in_blocks = False
        for line in f:
            if line.startswith("[pools]="):
                continue
            if line.startswith("[pop]="):
                in_blocks = True
            fields = line.split()
            if in_blocks and len(fields) == 3 and not line.startswith("["):
                locus, depth, reads = (int(x) for x in fields)
                out.write(f"{locus} {depth} 2 {reads} {depth - reads}\n")
            else:
                out.write(line)
    os.replace(naive_path + ".tmp", naive_path)


def read_truth(prefix):
    """Per locus (from 0): its true locus effect (0 where neutral)."""
    alpha = []
    with open(prefix + "_truth.tsv") as f:
        f.readline()
        for line in f:
            fields = line.split()
            alpha.append(float(fields[2]) if fields[1] == "1" else 0.0)
    return alpha


def read_probabilities(fst_path):
    probs = {}
    with open(fst_path) as f:
        f.readline()
        for line in f:
            fields = line.split()
            if fields:
                probs[int(fields[0]) - 1] = float(fields[1])
    return [probs[i] for i in range(len(probs))]


def run(build, threads, schedule, input_path, out_dir, label, reuse=False):
    os.makedirs(out_dir, exist_ok=True)
    if reuse and os.path.exists(os.path.join(out_dir, label + "_fst.txt")):
        return os.path.join(out_dir, label)
    nbp, pilot, burn, n, thin = schedule.split(",")
    subprocess.run([os.path.join(build, "tarnwick"), "-threads", str(threads), "-od", out_dir, "-o", label,
                    "-nbp", nbp, "-pilot", pilot, "-burn", burn, "-n", n, "-thin", thin, input_path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return os.path.join(out_dir, label)


def mean_se(values):
    m = sum(values) / len(values)
    if len(values) < 2:
        return m, float("nan")
    var = sum((v - m) ** 2 for v in values) / (len(values) - 1)
    return m, math.sqrt(var / len(values))


def z_of(a, b):
    (ma, sa), (mb, sb) = mean_se(a), mean_se(b)
    se = math.sqrt(sa * sa + sb * sb)
    if se == 0.0:
        return ma - mb, 0.0 if ma == mb else math.inf
    return ma - mb, (ma - mb) / se


def agreement(args, pool):
    """Chains on the reads and on the true counts of the same data sets,
    submitted; returns the printer of their table."""
    runs = {}
    for seed in args.seeds:
        prefix = simulate(args.build, os.path.join(args.work, f"agree_s{seed}"), args.agreement_loci,
                          args.populations, args.pool_size, args.agreement_depth, args.fst, 1000 + seed)
        for c in range(args.chains):
            for reading, path in (("reads", prefix + ".txt"), ("counts", prefix + "_pool_counts.txt")):
                label = f"agree_s{seed}_{reading}_c{c}"
                runs[(seed, reading, c)] = pool.submit(run, args.build, args.threads, args.schedule, path,
                                                       os.path.join(args.work, "runs"), label, args.reuse)
    return lambda: print_agreement(args, runs)


def print_agreement(args, runs):
    print(f"\n### Reads at depth {args.agreement_depth} against the pools' true counts "
          f"({args.agreement_loci} loci x {args.populations} pools of {args.pool_size}, Fst {args.fst}, "
          f"5 % selected; {args.chains} chains of each; schedule {args.schedule})\n")
    print("z: the difference against its Monte Carlo error; posterior sd: the spread of the draws of Fst "
          "given the counts (mean over chains)\n")
    print("| data set | population | Fst, reads | Fst, counts | difference | z | posterior sd, counts "
          "| difference / posterior sd |")
    print("|---|---|---|---|---|---|---|---|")
    locus_rows = []
    for seed in args.seeds:
        traces = {r: [trace_columns(runs[(seed, r, c)].result() + ".sel") for c in range(args.chains)]
                  for r in ("reads", "counts")}
        for j in range(args.populations):
            reads = [sum(t[j]) / len(t[j]) for t in traces["reads"]]
            counts = [sum(t[j]) / len(t[j]) for t in traces["counts"]]
            diff, z = z_of(reads, counts)
            spread = sum(math.sqrt(sum((x - m) ** 2 for x in t[j]) / (len(t[j]) - 1))
                         for t, m in zip(traces["counts"], counts)) / len(counts)
            print(f"| {seed} | {j + 1} | {mean_se(reads)[0]:.4f} | {mean_se(counts)[0]:.4f} | {diff:+.4f} | "
                  f"{z:+.2f} | {spread:.4f} | {diff / spread:+.2f} |")
        probs = {r: [read_probabilities(runs[(seed, r, c)].result() + "_fst.txt") for c in range(args.chains)]
                 for r in ("reads", "counts")}
        zs, diffs = [], []
        for i in range(len(probs["reads"][0])):
            diff, z = z_of([p[i] for p in probs["reads"]], [p[i] for p in probs["counts"]])
            zs.append(z)
            diffs.append(diff)
        locus_rows.append((seed, zs, diffs))
    print("\nper-locus posterior probability of selection, reads minus counts:\n")
    print("| data set | loci | mean difference (se) | mean abs difference | largest abs difference | "
          "share abs z > 2 | share abs z > 3 | largest abs z |")
    print("|---|---|---|---|---|---|---|---|")
    for seed, zs, diffs in locus_rows:
        m, se = mean_se(diffs)
        n = len(zs)
        print(f"| {seed} | {n} | {m:+.4f} ({se:.4f}) | {sum(abs(d) for d in diffs) / n:.4f} | "
              f"{max(abs(d) for d in diffs):.3f} | {sum(1 for z in zs if abs(z) > 2) / n:.3f} | "
              f"{sum(1 for z in zs if abs(z) > 3) / n:.3f} | {max(abs(z) for z in zs):.2f} |")


def detection(probs_path, alpha):
    called = {i for _, _, i in called_at_q(probs_path)}
    selected = {i for i, a in enumerate(alpha) if a != 0.0}
    divergent = {i for i, a in enumerate(alpha) if a > 0.0}
    return (len(called & selected), len(selected), len(called & divergent), len(divergent),
            len(called - selected), len(alpha) - len(selected))


READINGS = (("reads (pooled kind)", ".txt", "reads"), ("true pool counts", "_pool_counts.txt", "counts"),
            ("read counts as allele counts", "_naive.txt", "naive"))


def depths(args, pool):
    """The three readings of every data set, submitted; returns the printer
    of their table."""
    runs = {}
    for depth in args.depths:
        for seed in args.seeds:
            prefix = simulate(args.build, os.path.join(args.work, f"depth{depth}_s{seed}"), args.loci,
                              args.populations, args.pool_size, depth, args.fst, seed)
            write_naive(prefix + ".txt", prefix + "_naive.txt")
            for name, suffix, short in READINGS:
                runs[(depth, seed, name)] = (prefix, pool.submit(run, args.build, args.threads, args.schedule,
                                                                 prefix + suffix, os.path.join(args.work, "runs"),
                                                                 f"depth{depth}_s{seed}_{short}", args.reuse))
    return lambda: print_depths(args, runs)


def print_depths(args, runs):
    print(f"\n### Recall and false outliers at q <= 0.05 ({args.loci} loci x {args.populations} pools of "
          f"{args.pool_size}, Fst {args.fst}, 5 % selected: half divergent (alpha 2), half balancing "
          f"(alpha -1.5); depth negative binomial, dispersion 10; schedule {args.schedule})\n")
    print("| depth | data set | input | recall (all selected) | recall (divergent) | false outliers "
          "(of neutral) |")
    print("|---|---|---|---|---|---|")
    for depth in args.depths:
        for seed in args.seeds:
            for name, _, _ in READINGS:
                prefix, future = runs[(depth, seed, name)]
                hit, sel, hit_div, div, false, neutral = detection(future.result() + "_fst.txt",
                                                                   read_truth(prefix))
                print(f"| {depth} | {seed} | {name} | {hit}/{sel} ({hit / sel:.2f}) | {hit_div}/{div} "
                      f"({hit_div / div:.2f}) | {false}/{neutral} |", flush=True)


def side_by_side(low, high, prefix):
    """The loci of the data sets low and high (same populations and pools)
    in one data set, low's first: its reads, its pools' counts, its truth."""
    if os.path.exists(prefix + "_truth.tsv"):
        return prefix
    for suffix, header in ((".txt", True), ("_pool_counts.txt", False)):
        sizes, a = read_pool_file(low + suffix)
        _, b = read_pool_file(high + suffix)
        with open(prefix + suffix, "w") as f:
            f.write(f"[loci]={len(a[0]) + len(b[0])}\n[populations]={len(a)}\n")
            if header:
                f.write("[pools]=" + " ".join(map(str, sizes)) + "\n")
            for j in range(len(a)):
                f.write(f"[pop]={j + 1}\n")
                for i, (n, k) in enumerate(a[j] + b[j], start=1):
                    f.write(f"{i} {n} {k}\n" if header else f"{i} {n} 2 {k} {n - k}\n")
    with open(prefix + "_truth.tsv.tmp", "w") as out:
        number = 0
        for source in (low, high):
            with open(source + "_truth.tsv") as f:
                head = f.readline()
                if number == 0:
                    out.write(head)
                for line in f:
                    number += 1
                    out.write(f"{number}\t" + line.split("\t", 1)[1])
    os.replace(prefix + "_truth.tsv.tmp", prefix + "_truth.tsv")
    return prefix


def mixed(args, pool):
    """The three readings of data sets with a low-depth and a high-depth
    half, submitted; returns the printer of their table."""
    low, high = args.mixed
    half = args.loci // 2
    runs = {}
    for seed in args.seeds:
        parts = [simulate(args.build, os.path.join(args.work, f"mixed_part{depth}_s{seed}"), half,
                          args.populations, args.pool_size, depth, args.fst, seed + 500 * k)
                 for k, depth in enumerate((low, high))]
        prefix = side_by_side(parts[0], parts[1], os.path.join(args.work, f"mixed{low}_{high}_s{seed}"))
        write_naive(prefix + ".txt", prefix + "_naive.txt")
        for name, suffix, short in READINGS:
            runs[(seed, name)] = (prefix, pool.submit(run, args.build, args.threads, args.schedule, prefix + suffix,
                                                      os.path.join(args.work, "runs"),
                                                      f"mixed{low}_{high}_s{seed}_{short}", args.reuse))

    def print_mixed():
        print(f"\n### Loci of two depths: {half} loci at mean depth {low}, then {half} at {high} "
              f"({args.populations} pools of {args.pool_size}, Fst {args.fst}, 5 % selected; schedule "
              f"{args.schedule})\n")
        print(f"| data set | input | recall (all selected) | false outliers, depth {low} (divergent, balancing) "
              f"| false outliers, depth {high} (divergent, balancing) |")
        print("|---|---|---|---|---|")
        for seed in args.seeds:
            for name, _, _ in READINGS:
                prefix, future = runs[(seed, name)]
                alpha = read_truth(prefix)
                called = called_at_q(future.result() + "_fst.txt")
                hit = sum(1 for _, _, i in called if alpha[i] != 0.0)
                cells = []
                for lo, hi in ((0, half), (half, len(alpha))):
                    false = [a for _, a, i in called if lo <= i < hi and alpha[i] == 0.0]
                    neutral = sum(1 for i in range(lo, hi) if alpha[i] == 0.0)
                    cells.append(f"{len(false)}/{neutral} ({sum(1 for a in false if a > 0)}, "
                                 f"{sum(1 for a in false if a < 0)})")
                selected = sum(1 for a in alpha if a != 0.0)
                print(f"| {seed} | {name} | {hit}/{selected} ({hit / selected:.2f}) | {cells[0]} | {cells[1]} |",
                      flush=True)
    return print_mixed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=1, help="runs side by side")
    parser.add_argument("--threads", type=int, default=1, help="threads of every run")
    parser.add_argument("--parts", default="agreement,depths")
    parser.add_argument("--loci", type=int, default=1000)
    parser.add_argument("--populations", type=int, default=10)
    parser.add_argument("--pool-size", type=int, default=50)
    parser.add_argument("--fst", type=float, default=0.1)
    parser.add_argument("--chains", type=int, default=6)
    parser.add_argument("--agreement-loci", type=int, default=500)
    parser.add_argument("--agreement-depth", type=int, default=200)
    parser.add_argument("--depths", default="10,20,50")
    parser.add_argument("--seeds", default="1")
    parser.add_argument("--schedule", default=DEFAULT_SCHEDULE)
    parser.add_argument("--mixed", help="LOW,HIGH: the table of loci of two depths (part mixed)")
    parser.add_argument("--reuse", action="store_true", help="keep the runs whose outputs WORK holds already")
    args = parser.parse_args()
    args.depths = [int(d) for d in args.depths.split(",")]
    args.seeds = [int(s) for s in args.seeds.split(",")]
    parts = args.parts.split(",")
    if any(p not in ("agreement", "depths", "mixed") for p in parts) or len(args.schedule.split(",")) != 5:
        parser.error("--parts takes agreement, depths and/or mixed; --schedule NBP,PILOT,BURN,N,THIN")
    if "mixed" in parts:
        if not args.mixed or len(args.mixed.split(",")) != 2:
            parser.error("part mixed needs --mixed LOW,HIGH")
        args.mixed = [int(d) for d in args.mixed.split(",")]
    if args.chains < 2:
        parser.error("--chains must be at least 2 (the Monte Carlo error is their spread)")
    os.makedirs(args.work, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # Every run is submitted before the first table waits for its own.
        printers = [agreement(args, pool)] if "agreement" in parts else []
        printers += [depths(args, pool)] if "depths" in parts else []
        printers += [mixed(args, pool)] if "mixed" in parts else []
        for print_table in printers:
            print_table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
