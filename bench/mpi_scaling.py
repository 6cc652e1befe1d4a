#!/usr/bin/env python3
"""Speed-up of tarnwick-mpi on this machine against one process of tarnwick,
and the traffic of its exchanges.

For each data set (SNPs: codominant, 2 alleles, 10 populations, simulated
by tarnwick-simulate; 10 000 and 50 000 loci by default) and each layout
(one process of tarnwick on one thread, then tarnwick-mpi on 2 and 4
processes of 1 and of several threads) it runs the same seeded schedule at
two lengths of the sampling run, keeps the median wall time of --repeat runs
of each (timed with python's clock around the whole command, mpirun
included), and reports:
- seconds per iteration: the difference of the two lengths divided by
  their difference in iterations, so that starting the job, reading the
  input and writing the results cancel out;
- the speed-up of that against one process;
- the bytes each process sends per iteration and its exchanges (each two
  round trips) per iteration, the same difference taken on the counts
  tarnwick-mpi reports with TARNWICK_MPI_TRAFFIC;
- whether every result file is byte for byte that of the one process.

Then a model of the cost on a cluster, from two figures measured on the
largest data set: the seconds per cell (locus times population) and
iteration of one process, and the bytes all processes send per cell and
iteration. For 100 000 and 1 000 000 SNPs in 20 populations on 4, 16 and 64
nodes it gives the compute per node (each node one process whose threads
run --node-speed-up times faster than one), the communication per iteration
at 10 and 100 Gbit/s (every node receives the others' bytes, plus
--latency-us per round trip, log2(nodes) steps each), the copy of what a
node receives into its state (--copy-gb-per-s), and the iteration time,
their sum (the exchange of a sweep does not overlap its moves). A model,
not a measurement: it leaves out the waits for the slowest node and the
work every process repeats.

  bench/mpi_scaling.py --build BUILD --work WORK [--loci 10000,50000] [--layouts 2x1,2x3,4x1,4x3]
                       [--repeat N] [--node-speed-up S] [--json FILE]

BUILD needs tarnwick-mpi, tarnwick-simulate and bench/tarnwick_seeded_run
(configure with -DTARNWICK_BUILD_BENCH=ON).
"""

import argparse
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

SEED = 20240611
POPULATIONS = 10
# Pilot runs and burn-in kept short: the sampling iterations are the ones
# a long run spends its time in.
PILOT = ["-nbp", "1", "-pilot", "20", "-burn", "0", "-thin", "10"]
SHORT, LONG = 5, 10  # kept samples, 10 iterations each


def simulate(build, work, loci):
    prefix = os.path.join(work, "data", f"snps_{loci}")
    if not os.path.exists(prefix + ".txt"):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run([os.path.join(build, "tarnwick-simulate"), "--kind", "codominant", "--alleles", "2",
                        "--loci", str(loci), "--populations", str(POPULATIONS), "--sample-size", "50",
                        "--seed", "7", "--output", prefix], check=True, stdout=subprocess.DEVNULL)
    return prefix + ".txt"


def mpirun():
    words = [shutil.which("mpirun") or "mpirun"]
    if os.geteuid() == 0:
        words.append("--allow-run-as-root")
    return words + ["--oversubscribe", "--bind-to", "none"]


def one_run(build, layout, data, kept, out_dir):
    """Wall seconds of one run and the traffic file's counts summed over
    the ranks (bytes) and of rank 0 (exchanges)."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    options = PILOT + ["-n", str(kept), "-od", out_dir + "/", "-o", "run", data]
    traffic = os.path.join(out_dir, "..", os.path.basename(out_dir) + "_traffic.txt")
    env = dict(os.environ, TARNWICK_MPI_TRAFFIC=traffic)
    if layout is None:
        command = [os.path.join(build, "bench", "tarnwick_seeded_run"), str(SEED), "-threads", "1"] + options
    else:
        # The seed tarnwick_seeded_run gives, as a seed file records it.
        seed_file = os.path.join(out_dir, "..", "seed_record.txt")
        with open(seed_file, "w") as f:
            f.write(f"word {SEED}\n")
        ranks, threads = layout
        command = mpirun() + ["-np", str(ranks), os.path.join(build, "tarnwick-mpi"), "-threads",
                              str(threads), "-seed_file", seed_file] + options
    start = time.monotonic()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    bytes_sent = exchanges = 0
    if layout is not None:
        for line in open(traffic):
            _, rank, _, b, _, e = line.split()
            bytes_sent += int(b)
            if rank == "0":
                exchanges = int(e)
    return wall, bytes_sent, exchanges


def same_files(a, b):
    names = sorted(n for n in os.listdir(a) if n.startswith("run") and n != "run_seed.txt")
    return names == sorted(n for n in os.listdir(b) if n.startswith("run") and n != "run_seed.txt") and all(
        filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in names)


def model(results, args):
    largest = max(r["loci"] for r in results)
    cells = largest * POPULATIONS
    one = next(r for r in results if r["loci"] == largest and r["layout"] == "one")
    shared = [r for r in results if r["loci"] == largest and r["layout"] != "one"]
    if not shared:
        return
    widest = max(shared, key=lambda r: int(r["layout"].split("x")[0]))
    ranks = int(widest["layout"].split("x")[0])
    seconds_per_cell = one["seconds_per_iteration"] / cells
    bytes_per_cell = widest["bytes_per_iteration_per_rank"] * ranks / cells
    exchanges = widest["exchanges_per_iteration"] * 20 / POPULATIONS  # most exchanges are one a population
    latencies = [float(x) * 1e-6 for x in args.latency_us.split(",")]
    print(f"\nmodel: {seconds_per_cell * 1e9:.0f} ns per cell and iteration on one thread, "
          f"{bytes_per_cell:.1f} bytes per cell and iteration sent, {exchanges:.0f} exchanges per iteration "
          f"(measured at {largest} loci x {POPULATIONS} populations on {ranks} processes; 20 populations); "
          f"a node's threads {args.node_speed_up:g} x one thread")
    print(f"{'SNPs':>9} {'nodes':>5} {'compute s':>9} {'MB/iter':>8} {'copy s':>7} {'comm 10G':>9} {'iter 10G':>9} "
          f"{'comm 100G':>9} {'iter 100G':>9}")
    for snps in (100_000, 1_000_000):
        for nodes in (4, 16, 64):
            c = snps * 20
            compute = seconds_per_cell * c / nodes / args.node_speed_up
            total_bytes = bytes_per_cell * c
            steps = max(1, (nodes - 1).bit_length())
            received = total_bytes * (nodes - 1) / nodes
            copy = received / (args.copy_gb_per_s * 1e9)
            comm = [received / (g * 1e9 / 8) + 2 * exchanges * steps * lat for g, lat in zip((10, 100), latencies)]
            print(f"{snps:>9} {nodes:>5} {compute:>9.3f} {total_bytes / 1e6:>8.1f} {copy:>7.3f} {comm[0]:>9.3f} "
                  f"{compute + copy + comm[0]:>9.3f} {comm[1]:>9.3f} {compute + copy + comm[1]:>9.3f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--loci", default="10000,50000")
    ap.add_argument("--layouts", default="2x1,2x3,4x1,4x3", help="RANKSxTHREADS, comma-separated")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--node-speed-up", type=float, default=8.0,
                    help="speed-up of one node's threads over one thread, for the model")
    ap.add_argument("--latency-us", default="20,3", help="round-trip latency at 10 and at 100 Gbit/s")
    ap.add_argument("--copy-gb-per-s", type=float, default=5.0,
                    help="how fast a process copies the bytes it receives into its state, for the model")
    ap.add_argument("--json", default="")
    args = ap.parse_args()
    layouts = [None] + [tuple(int(x) for x in l.split("x")) for l in args.layouts.split(",")]
    extra = (LONG - SHORT) * 10
    print(f"{'loci':>7} {'layout':>14} {'s/iter':>8} {'speed-up':>8} {'KB/iter/rank':>12} {'exch/iter':>9}"
          "  same files", flush=True)
    results = []
    for loci in [int(n) for n in args.loci.split(",")]:
        data = simulate(args.build, args.work, loci)
        one = None
        for layout in layouts:
            name = "one" if layout is None else f"{layout[0]}x{layout[1]}"
            runs = {}
            for kept in (SHORT, LONG):
                out_dir = os.path.join(args.work, "mpi", str(loci), f"{name}_{kept}")
                measured = [one_run(args.build, layout, data, kept, out_dir) for _ in range(args.repeat)]
                runs[kept] = (statistics.median(m[0] for m in measured), measured[-1][1], measured[-1][2], out_dir)
            per_iteration = max(runs[LONG][0] - runs[SHORT][0], 1e-9) / extra
            if layout is None:
                one = (per_iteration, runs)
            ranks = 1 if layout is None else layout[0]
            bytes_per_rank = (runs[LONG][1] - runs[SHORT][1]) / extra / ranks
            exchanges = (runs[LONG][2] - runs[SHORT][2]) / extra
            same = all(same_files(one[1][k][3], runs[k][3]) for k in (SHORT, LONG))
            label = "1 process" if layout is None else f"{layout[0]} x {layout[1]} thr"
            print(f"{loci:>7} {label:>14} {per_iteration:>8.3f} {one[0] / per_iteration:>8.2f} "
                  f"{bytes_per_rank / 1024:>12.0f} {exchanges:>9.1f}  {'yes' if same else 'NO'}", flush=True)
            results.append({"loci": loci, "layout": name, "seconds_per_iteration": per_iteration,
                            "speed_up": one[0] / per_iteration, "bytes_per_iteration_per_rank": bytes_per_rank,
                            "exchanges_per_iteration": exchanges, "same_files": same})
    model(results, args)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0 if all(r["same_files"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
