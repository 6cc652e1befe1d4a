#!/usr/bin/env python3
"""tarnwick-mpi against one process of tarnwick on the same cores: time per
sampling iteration, the traffic and the memory of each process.

The data: codominant SNPs (2 alleles), --loci x --populations, 50 gene
copies a population, simulated by tarnwick-simulate (in pieces of 200 000
loci joined, beyond that). Each layout runs the same seeded
schedule at two lengths of the sampling run, under `taskset -c CPUS` so that
every layout has the same cores:
- tT: tarnwick with T threads;
- RxT: tarnwick-mpi on R processes of T threads each.
The layouts run in turn, round after round (--rounds), so that a drift of
the machine's speed falls on all of them alike. Per layout and round:
- seconds per iteration: the difference of the two lengths' wall times
  divided by their difference in iterations (start, reading and writing
  cancel out);
- the bytes the busiest process sends per iteration and the messages it
  sends per iteration (the same difference, from TARNWICK_MPI_TRAFFIC);
- the peak resident memory of the largest process (the traffic file's
  peak_kb for tarnwick-mpi, /usr/bin/time for tarnwick);
- whether every result file is byte for byte that of the first layout.
The table gives the median over the rounds, and the ratios of each layout's
speed against each tT layout, as the median of the rounds' paired ratios.

Then the model of a cluster: see model() below.

  bench/mpi_scaling.py --build BUILD --work WORK [--loci 100000] [--populations 20]
                       [--layouts t3,t12,1x3,2x3,4x3] [--cpus 0-11] [--rounds 3]
                       [--short 5] [--long 25] [--json FILE]

BUILD needs tarnwick, tarnwick-mpi and tarnwick-simulate.
"""

import argparse
import filecmp
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

SEED = 20240611
# Pilot runs and burn-in kept short: the sampling iterations are the ones a
# long run spends its time in. 10 iterations a kept sample, as by default.
PILOT = ["-nbp", "1", "-pilot", "20", "-burn", "0", "-thin", "10"]


# tarnwick-simulate writes at most 10 000 000 values a file (loci x
# populations x alleles): a larger data set is simulated in pieces of
# PIECE loci, with seeds 7, 8, ..., and joined (the loci renumbered).
PIECE = 200_000


def simulate(build, work, loci, populations):
    prefix = os.path.join(work, "data", f"snps_{loci}x{populations}")
    if os.path.exists(prefix + ".txt"):
        return prefix + ".txt"
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    pieces = []
    for k, first in enumerate(range(0, loci, PIECE)):
        piece = f"{prefix}_piece{k}"
        subprocess.run([os.path.join(build, "tarnwick-simulate"), "--kind", "codominant", "--alleles", "2",
                        "--loci", str(min(PIECE, loci - first)), "--populations", str(populations),
                        "--sample-size", "50", "--seed", str(7 + k), "--output", piece], check=True,
                       stdout=subprocess.DEVNULL)
        pieces.append(piece + ".txt")
    if len(pieces) == 1:
        os.rename(pieces[0], prefix + ".txt")
        return prefix + ".txt"
    # Each piece: [loci]=, [populations]=, then a [pop]=j block a population
    # of one line a locus, numbered from 1.
    blocks = []
    for name in pieces:
        by_population, current = {}, None
        for line in open(name):
            if line.startswith("[pop]="):
                current = int(line.split("=")[1])
                by_population[current] = []
            elif current is not None and line.strip():
                by_population[current].append(line.split(" ", 1)[1])
        blocks.append(by_population)
        os.remove(name)
    with open(prefix + ".txt", "w") as out:
        out.write(f"[loci]={loci}\n\n[populations]={populations}\n\n")
        for j in range(1, populations + 1):
            out.write(f"[pop]={j}\n")
            number = 1
            for by_population in blocks:
                for rest in by_population[j]:
                    out.write(f"{number} {rest}")
                    number += 1
            out.write("\n")
    return prefix + ".txt"


def parse_layout(text):
    if text.startswith("t"):
        return (0, int(text[1:]))
    ranks, threads = text.split("x")
    return (int(ranks), int(threads))


def one_run(build, layout, data, kept, out_dir, cpus):
    """Wall seconds of one run, the bytes and messages of its busiest
    process, the peak memory of its largest process (kB), the passes of the
    ordered sums, the record bytes of all processes together and the replay
    seconds of the process that replays most."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    seed_file = os.path.join(out_dir, "..", "seed_record.txt")
    with open(seed_file, "w") as f:
        f.write(f"word {SEED}\n")
    options = PILOT + ["-n", str(kept), "-seed_file", seed_file, "-od", out_dir + "/", "-o", "run", data]
    traffic = out_dir + "_traffic.txt"
    peak_file = out_dir + "_peak.txt"
    env = dict(os.environ, TARNWICK_MPI_TRAFFIC=traffic)
    ranks, threads = layout
    pin = ["taskset", "-c", cpus] if cpus else []
    if ranks == 0:
        command = pin + ["/usr/bin/time", "-f", "%M", "-o", peak_file, os.path.join(build, "tarnwick"),
                         "-threads", str(threads)] + options
    else:
        words = [shutil.which("mpirun") or "mpirun"]
        if os.geteuid() == 0:
            words.append("--allow-run-as-root")
        command = pin + words + ["--oversubscribe", "--bind-to", "none", "-np", str(ranks),
                                 os.path.join(build, "tarnwick-mpi"), "-threads", str(threads)] + options
    start = time.monotonic()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    if ranks == 0:
        return wall, 0, 0, int(open(peak_file).read().split()[-1]), 0, 0, 0.0
    rows = [dict(zip(line.split()[0::2], (int(x) for x in line.split()[1::2]))) for line in open(traffic)]
    return (wall, max(r["bytes"] for r in rows), max(r["messages"] for r in rows), max(r["peak_kb"] for r in rows),
            rows[0]["passes"], sum(r["record_bytes"] for r in rows), max(r["replay_us"] for r in rows) * 1e-6)


def same_files(a, b):
    names = sorted(n for n in os.listdir(a) if n.startswith("run") and n != "run_seed.txt")
    return names == sorted(n for n in os.listdir(b) if n.startswith("run") and n != "run_seed.txt") and all(
        filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in names)


def model(args, loci, populations, measured):
    """The iteration time of a cluster of nodes, each one process of the
    layout's threads, from the measured figures of the largest MPI layout:

      compute   = (its seconds per iteration - its replay) x its processes
                  / nodes (each node does a share of the cells at the
                  measured speed of one of its processes; the cells scale
                  with the loci)
      replay    = the draws of the other nodes' loci, which every node takes
                  on its calling thread: the measured replay seconds of a
                  locus (of the process that replays most, over the share of
                  the loci it replays) times the loci the others hold
      passes    = its passes of the ordered sums per iteration (from the
                  traffic file), each a chain of nodes - 1 hops and a
                  broadcast of log2(nodes) hops, every hop one --latency-us
      bandwidth = what rank 0 receives per iteration: the locus effects of a
                  trace row (8 bytes a locus, a row every 10 iterations) and
                  the changed records of all processes (measured bytes,
                  scaled with the loci), at 10 or 100 Gbit/s.

    A model, not a measurement: it leaves out the waits for the slowest
    node."""
    mpi = [m for m in measured if m["ranks"] > 0]
    if not mpi:
        return
    widest = max(mpi, key=lambda m: m["ranks"])
    ranks = widest["ranks"]
    passes = widest["passes_per_iteration"]
    # The records of all processes, which every process receives.
    record_bytes_per_locus = widest["record_bytes_per_iteration"] / loci
    replay = widest["replay_seconds_per_iteration"]
    replay_per_locus = replay / (loci * (ranks - 1) / ranks) if ranks > 1 else 0.0
    latencies = [float(x) * 1e-6 for x in args.latency_us.split(",")]
    print(f"\nmodel from {widest['layout']} at {loci} x {populations}: {widest['seconds_per_iteration'] * 1e3:.1f} ms "
          f"an iteration, {replay_per_locus * 1e9:.1f} ns replay a locus of another node, {passes:.1f} ordered "
          f"passes an iteration, {record_bytes_per_locus:.3f} record bytes a locus and iteration; hop latency "
          f"{args.latency_us} us at 10/100 Gbit/s")
    print(f"{'SNPs':>9} {'nodes':>5} {'compute ms':>10} {'replay ms':>9} {'MB/iter':>8} {'comm 10G':>9} "
          f"{'iter 10G':>9} {'comm 100G':>9} {'iter 100G':>9}")
    for snps in (100_000, 1_000_000):
        for nodes in (4, 16, 64):
            compute = (widest["seconds_per_iteration"] - replay) * ranks / nodes * (snps / loci)
            replayed = replay_per_locus * snps * (nodes - 1) / nodes
            received = (8.0 * snps / 10 + record_bytes_per_locus * snps) * (nodes - 1) / nodes
            hops = nodes - 1 + max(1, math.ceil(math.log2(nodes)))
            comm = [received / (g * 1e9 / 8) + passes * hops * lat for g, lat in zip((10, 100), latencies)]
            base = compute + replayed
            print(f"{snps:>9} {nodes:>5} {compute * 1e3:>10.1f} {replayed * 1e3:>9.1f} {received / 1e6:>8.3f} "
                  f"{comm[0] * 1e3:>9.2f} {(base + comm[0]) * 1e3:>9.1f} {comm[1] * 1e3:>9.2f} "
                  f"{(base + comm[1]) * 1e3:>9.1f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--loci", type=int, default=100000)
    ap.add_argument("--populations", type=int, default=20)
    ap.add_argument("--layouts", default="t3,t12,1x3,2x3,4x3", help="tT or RxT, comma-separated")
    ap.add_argument("--cpus", default="0-11", help="taskset's list for every run ('' for none)")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--short", type=int, default=5, help="kept samples of the short run")
    ap.add_argument("--long", type=int, default=25, help="kept samples of the long run")
    ap.add_argument("--latency-us", default="20,3", help="one hop's latency at 10 and at 100 Gbit/s")
    ap.add_argument("--json", default="")
    args = ap.parse_args()
    names = args.layouts.split(",")
    layouts = {n: parse_layout(n) for n in names}
    data = simulate(args.build, args.work, args.loci, args.populations)
    extra = (args.long - args.short) * 10
    rounds = {n: [] for n in names}
    first_dirs = None
    for r in range(args.rounds):
        for n in names:
            runs = {}
            for kept in (args.short, args.long):
                out_dir = os.path.join(args.work, "mpi", f"{args.loci}x{args.populations}", f"{n}_{kept}")
                runs[kept] = one_run(args.build, layouts[n], data, kept, out_dir, args.cpus) + (out_dir,)
            DIR = 7
            if first_dirs is None:
                first_dirs = {k: os.path.join(args.work, "mpi", "reference", str(k)) for k in runs}
                for k, run in runs.items():
                    shutil.rmtree(first_dirs[k], ignore_errors=True)
                    shutil.copytree(run[DIR], first_dirs[k])
            same = all(same_files(first_dirs[k], runs[k][DIR]) for k in runs)
            rounds[n].append({
                "seconds_per_iteration": max(runs[args.long][0] - runs[args.short][0], 1e-9) / extra,
                "bytes_per_iteration": (runs[args.long][1] - runs[args.short][1]) / extra,
                "messages_per_iteration": (runs[args.long][2] - runs[args.short][2]) / extra,
                "peak_kb": max(runs[args.short][3], runs[args.long][3]),
                "passes_per_iteration": (runs[args.long][4] - runs[args.short][4]) / extra,
                "record_bytes_per_iteration": (runs[args.long][5] - runs[args.short][5]) / extra,
                "replay_seconds_per_iteration": (runs[args.long][6] - runs[args.short][6]) / extra, "same": same})
            print(f"round {r + 1} {n}: {rounds[n][-1]['seconds_per_iteration'] * 1e3:.1f} ms/iter", flush=True)
    baselines = [n for n in names if layouts[n][0] == 0]
    print(f"\n{args.loci} loci x {args.populations} populations, cores {args.cpus or 'any'}, {args.rounds} rounds")
    header = (f"{'layout':>7} {'ms/iter':>8} {'replay ms':>9} {'KB/iter':>8} {'msgs/iter':>9} {'peak MB':>8} "
              f"{'same':>5}")
    print(header + "".join(f" {'vs ' + b:>9}" for b in baselines))
    measured = []
    for n in names:
        rs = rounds[n]
        med = {k: statistics.median(x[k] for x in rs) for k in
               ("seconds_per_iteration", "bytes_per_iteration", "messages_per_iteration", "peak_kb",
                "passes_per_iteration", "record_bytes_per_iteration", "replay_seconds_per_iteration")}
        ratios = {b: statistics.median(rounds[b][i]["seconds_per_iteration"] / rs[i]["seconds_per_iteration"]
                                       for i in range(len(rs))) for b in baselines}
        same = all(x["same"] for x in rs)
        print(f"{n:>7} {med['seconds_per_iteration'] * 1e3:>8.1f} {med['replay_seconds_per_iteration'] * 1e3:>9.2f} "
              f"{med['bytes_per_iteration'] / 1024:>8.1f} "
              f"{med['messages_per_iteration']:>9.1f} {med['peak_kb'] / 1024:>8.0f} {'yes' if same else 'NO':>5}"
              + "".join(f" {ratios[b]:>9.2f}" for b in baselines))
        measured.append({"layout": n, "ranks": layouts[n][0], "threads": layouts[n][1], **med, "ratios": ratios,
                         "same_files": same})
    model(args, args.loci, args.populations, measured)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(measured, f, indent=1)
    return 0 if all(m["same_files"] for m in measured) else 1


if __name__ == "__main__":
    sys.exit(main())
