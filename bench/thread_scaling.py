#!/usr/bin/env python3
"""Speed-up of tarnwick -threads N against one thread, on the data sets of
the whole-run benchmark (whole_runs.py simulates them, and this script reuses
them from the same work folder).

The small cases of SMALL_CASES come first. For every case and every thread
count (1, 2, 4, 8 and all the machine's threads by default) it runs the same
seeded schedule at two lengths (the short schedule of whole_runs.py, and
its sampling run --scale times longer), keeps the fastest of --repeat runs
of each, checks that every result file is byte for byte the one of the
one-thread run, and reports:
- the seconds of the long run and its speed-up against one thread;
- the seconds per iteration, the difference of the two lengths divided by
  their difference in iterations: reading the input, building the state and
  writing the results cancel out, which leaves what a long run spends;
- its speed-up and efficiency (speed-up divided by threads);
- the load average (/proc/loadavg) when the figure was taken: other work on
  the machine lowers the speed-up of many threads first;
- on a virtual machine, the share of its CPU time the host gave to others
  while the figure was taken (steal, from /proc/stat): a few per cent of
  steal already take the speed-up of many threads down, and such figures
  are no quiet-machine figures.
The machine's thread count is printed with the table.

With --rounds R the thread counts are measured in alternation instead: R
rounds, each running every thread count's short and long run once, one
after the other; a round's speed-up of N threads is its one-thread seconds
per iteration over its N-thread ones, and the table gives the median over
the rounds (and the lowest and highest). It also gives the processor time
(user and system, of all threads) per iteration against one thread's, the
median over the rounds: what the threads cost beyond the one thread's
work, in polling and in cells read from other cores' caches. A virtual machine whose host
gives it more or less of its cores from minute to minute moves every run
of a stretch of time alike, so only runs taken side by side compare.

With --ceiling it also runs, for every thread count N above 1, N
independent one-thread runs of the long schedule at once and reports the
machine's own efficiency at N busy cores: the one-thread run's seconds
divided by the mean seconds of the N runs. A virtual machine's cores, or
cores that share caches, memory or a clock that falls as more of them
work, run slower when many are busy; no thread count can do better than
that, so the threaded efficiency is best read against it.

  bench/thread_scaling.py --build BUILD --work WORK [--only CASES] [--threads 1,2,4]
                          [--repeat N | --rounds R] [--scale S] [--ceiling] [--json FILE]
"""

import argparse
import concurrent.futures
import json
import os
import resource
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_runs  # noqa: E402  (simulate, run, same_outputs, CASES)


# Small data sets besides those of whole_runs.py: the sweeps of these are cut
# into few parts or none, and more threads must not make them slower.
SMALL_CASES = [
    ("codominant_2a_100", "codominant", 100, 10, ["--alleles", "2"], []),
    ("codominant_2a_500", "codominant", 500, 10, ["--alleles", "2"], []),
    ("dominant_200", "dominant", 200, 10, [], []),
    ("snp_200", "snp", 200, 10, [], ["-snp"]),
    ("intensity_100", "intensity", 100, 10, [], []),
]


def cpu_ticks():
    """(steal, total) ticks of all CPUs from /proc/stat, or None."""
    try:
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        return fields[7] if len(fields) > 7 else 0, sum(fields[:8])
    except (OSError, ValueError):
        return None


def steal_share(before, after):
    """The share of the machine's CPU time the host took (steal) between two cpu_ticks()."""
    if before is None or after is None or after[1] <= before[1]:
        return float("nan")
    return (after[0] - before[0]) / (after[1] - before[1])


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "-"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder with the benchmark targets")
    ap.add_argument("--work", required=True, help="folder for data sets and run outputs")
    ap.add_argument("--only", default="", help="comma-separated case names (default: all)")
    ap.add_argument("--threads", default="", help="comma-separated thread counts (default 1,2,4,8,all)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per case and count; the fastest is kept")
    ap.add_argument("--scale", type=int, default=5,
                    help="the long run's sampling run is this many times the short one's (at least 2)")
    ap.add_argument("--rounds", type=int, default=0,
                    help="measure the thread counts in alternation, this many rounds (see above)")
    ap.add_argument("--ceiling", action="store_true",
                    help="also time N independent one-thread runs at once for every thread count N")
    ap.add_argument("--json", default="", help="write the results here too")
    args = ap.parse_args()

    cores = os.cpu_count() or 1
    counts = [int(t) for t in args.threads.split(",")] if args.threads else sorted({1, 2, 4, 8, cores})
    if counts[0] != 1:
        counts.insert(0, 1)
    sim = os.path.join(args.build, "tarnwick-simulate")
    seeded = os.path.join(args.build, "bench", "tarnwick_seeded_run")
    only = set(args.only.split(",")) if args.only else None
    burn = whole_runs.BURN * args.scale
    options_base = whole_runs.schedule(whole_runs.KEPT * args.scale, whole_runs.THIN, burn)

    short_options = whole_runs.schedule(whole_runs.KEPT, whole_runs.THIN, whole_runs.BURN)
    extra_iterations = (whole_runs.KEPT * whole_runs.THIN + whole_runs.BURN) * (args.scale - 1)
    if extra_iterations <= 0:
        ap.error("--scale must be at least 2")

    def fastest(data, options, out_dir):
        return min(whole_runs.run(seeded, data, options, out_dir)["wall_seconds"] for _ in range(args.repeat))

    def independent(data, options, n, out_dir):
        """Mean seconds of n one-thread runs started together."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=n) as pool:
            runs = [pool.submit(whole_runs.run, seeded, data, options, os.path.join(out_dir, str(k)))
                    for k in range(n)]
            return sum(r.result()["wall_seconds"] for r in runs) / n

    if args.rounds > 0:
        return alternating(args, counts, sim, seeded, only, options_base, short_options, extra_iterations)

    print(f"machine threads: {cores}")
    print(f"{'case':22} {'threads':>7} {'run s':>8} {'speed-up':>8} {'ms/iter':>8} {'speed-up':>8} {'efficiency':>10}"
          + (f" {'machine':>8}" if args.ceiling else "") + f" {'steal':>6}  same files  load average")
    results = []
    for name, kind, loci, pops, sim_extra, extra in SMALL_CASES + whole_runs.CASES:
        if only and name not in only:
            continue
        data = whole_runs.simulate(sim, args.work, name, kind, loci, pops, sim_extra)
        one = one_iteration = None
        for n in counts:
            out_dir = os.path.join(args.work, "threads", name, str(n))
            threads = ["-threads", str(n)]
            ticks = cpu_ticks()
            short = fastest(data, short_options + extra + threads, out_dir + "_short")
            long = fastest(data, options_base + extra + threads, out_dir)
            iteration = max(long - short, 1e-9) / extra_iterations
            if n == 1:
                one, one_iteration = long, iteration
            same = (whole_runs.same_outputs(os.path.join(args.work, "threads", name, "1"), out_dir) and
                    whole_runs.same_outputs(os.path.join(args.work, "threads", name, "1_short"), out_dir + "_short"))
            speed_up = one_iteration / iteration
            machine = None
            if args.ceiling:
                machine = 1.0 if n == 1 else one / independent(data, options_base + extra, n, out_dir + "_apart")
            load = loadavg()
            steal = steal_share(ticks, cpu_ticks())
            shown = (f" {machine:>8.2f}" if machine is not None else "") + f" {100 * steal:>5.1f}%"
            print(f"{name:22} {n:>7} {long:>8.3f} {one / long:>8.2f} {iteration * 1e3:>8.3f} {speed_up:>8.2f} "
                  f"{speed_up / n:>10.2f}{shown}  {'yes' if same else 'NO ':10}  {load}", flush=True)
            results.append({"case": name, "threads": n, "run_seconds": long, "run_speed_up": one / long,
                            "seconds_per_iteration": iteration, "speed_up": speed_up, "same_files": same,
                            "machine_efficiency": machine, "steal": steal, "load_average": load})
            if not same:
                print(f"{name}: the result files of {n} threads differ from those of one thread", file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"machine_threads": cores, "results": results}, f, indent=1)
    return 0 if all(r["same_files"] for r in results) else 1


def processor_seconds():
    """User and system seconds of the children that have ended so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def alternating(args, counts, sim, seeded, only, options_base, short_options, extra_iterations):
    """The --rounds table: every round runs every thread count once."""
    print(f"machine threads: {os.cpu_count() or 1}; {args.rounds} rounds, thread counts in alternation")
    print(f"{'case':22} {'threads':>7} {'ms/iter':>8} {'speed-up':>8} {'lowest':>7} {'highest':>7} {'efficiency':>10}"
          f" {'cpu x':>6} {'steal':>6}  same files  load average")
    results = []
    same_everywhere = True
    for name, kind, loci, pops, sim_extra, extra in SMALL_CASES + whole_runs.CASES:
        if only and name not in only:
            continue
        data = whole_runs.simulate(sim, args.work, name, kind, loci, pops, sim_extra)
        per_iteration = {n: [] for n in counts}
        processor = {n: [] for n in counts}
        same = {n: True for n in counts}
        ticks = cpu_ticks()
        for _ in range(args.rounds):
            for n in counts:
                out_dir = os.path.join(args.work, "threads", name, str(n))
                threads = ["-threads", str(n)]
                before = processor_seconds()
                short = whole_runs.run(seeded, data, short_options + extra + threads, out_dir + "_short")["wall_seconds"]
                between = processor_seconds()
                long = whole_runs.run(seeded, data, options_base + extra + threads, out_dir)["wall_seconds"]
                after = processor_seconds()
                per_iteration[n].append(max(long - short, 1e-9) / extra_iterations)
                processor[n].append(max((after - between) - (between - before), 1e-9) / extra_iterations)
                same[n] = same[n] and whole_runs.same_outputs(os.path.join(args.work, "threads", name, "1"), out_dir)
        steal = steal_share(ticks, cpu_ticks())
        load = loadavg()
        for n in counts:
            ratios = sorted(one / mine for one, mine in zip(per_iteration[1], per_iteration[n]))
            speed_up = whole_runs.median(ratios)
            cpu = whole_runs.median([mine / one for one, mine in zip(processor[1], processor[n])])
            print(f"{name:22} {n:>7} {whole_runs.median(per_iteration[n]) * 1e3:>8.3f} {speed_up:>8.2f} "
                  f"{ratios[0]:>7.2f} {ratios[-1]:>7.2f} {speed_up / n:>10.2f} {cpu:>6.2f} {100 * steal:>5.1f}%  "
                  f"{'yes' if same[n] else 'NO ':10}  {load}", flush=True)
            results.append({"case": name, "threads": n, "seconds_per_iteration": per_iteration[n],
                            "speed_ups": ratios, "speed_up": speed_up,
                            "processor_seconds_per_iteration": processor[n], "same_files": same[n], "steal": steal,
                            "load_average": load})
            same_everywhere = same_everywhere and same[n]
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"machine_threads": os.cpu_count() or 1, "rounds": args.rounds, "results": results}, f, indent=1)
    return 0 if same_everywhere else 1


if __name__ == "__main__":
    sys.exit(main())
