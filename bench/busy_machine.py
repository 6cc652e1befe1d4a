#!/usr/bin/env python3
"""tarnwick -threads N against -threads 1 on a machine whose cores are all
busy with other work.

The script starts one CPU-bound process per core (stress-ng --cpu when it is
installed, otherwise a python busy loop per core), runs the same seeded
schedule on one thread and on N threads in alternation (1, N, 1, N, ...),
stops the load again, and reports for every case:
- the median wall seconds of each thread count and the median and largest
  of the paired ratios (N threads / one thread: at most 1.0 means the
  threads never cost time);
- the system time of the N-thread runs as a share of their user time (a
  pool that waits by giving the processor away again and again spends it
  in the kernel);
- the load average before and after;
- whether every run wrote the files of the first one-thread run.
Times are the operating system's accounting of each finished child
(os.wait4).

With --scale S the burn-in and the sampling run are S times those of the
short schedule: long enough a run (S = 5: 270 iterations) that reading the
input and writing the results weigh little against the iterations.

  bench/busy_machine.py --build BUILD --work WORK [--threads 8] [--pairs 5]
                        [--only CASES] [--load N] [--scale S] [--json FILE]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_runs  # noqa: E402  (simulate, same_outputs, schedule, SEED)

# name, kind, loci, populations, extra simulate options, extra tarnwick options
CASES = [
    ("codominant_2a_5k", "codominant", 5000, 10, ["--alleles", "2"], []),
    ("dominant_5k", "dominant", 5000, 10, [], []),
    ("snp_5k", "snp", 5000, 10, [], ["-snp"]),
    ("intensity_2k", "intensity", 2000, 10, [], []),
]


def start_load(n):
    """n CPU-bound processes; returns them (to stop_load). They stay in this
    script's session: with the kernel's autogroups on, a load started in a
    session of its own would share each core with the runs as one group
    against one, not process against process."""
    if shutil.which("stress-ng"):
        return [subprocess.Popen(["stress-ng", "--cpu", str(n), "--cpu-method", "int64", "--quiet"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    loop = "while True: pass"
    return [subprocess.Popen([sys.executable, "-c", loop]) for _ in range(n)]


def stop_load(procs):
    # stress-ng ends its workers on SIGTERM.
    for p in procs:
        p.send_signal(signal.SIGTERM)
    for p in procs:
        p.wait()


def timed_run(seeded, data, options, out_dir):
    """One seeded run: (wall, user, system) seconds of the child."""
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "console.txt"), "w") as console:
        start = time.monotonic()
        p = subprocess.Popen([seeded, str(whole_runs.SEED)] + options + ["-od", out_dir + "/", "-o", "run", data],
                             stdout=console)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"busy_machine.py: {seeded} failed on {data}")
    return wall, usage.ru_utime, usage.ru_stime


def median(xs):
    return whole_runs.median(xs)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder with the benchmark targets")
    ap.add_argument("--work", required=True, help="folder for data sets and run outputs")
    ap.add_argument("--threads", type=int, default=8, help="the thread count set against one thread")
    ap.add_argument("--pairs", type=int, default=5, help="alternating pairs of runs per case")
    ap.add_argument("--only", default="", help="comma-separated case names (default: all)")
    ap.add_argument("--load", type=int, default=os.cpu_count() or 1, help="busy processes (default: one per core)")
    ap.add_argument("--scale", type=int, default=1,
                    help="burn-in and sampling run this many times those of the short schedule")
    ap.add_argument("--json", default="", help="write the results here too")
    args = ap.parse_args()
    if args.scale < 1:
        ap.error("--scale must be at least 1")

    sim = os.path.join(args.build, "tarnwick-simulate")
    seeded = os.path.join(args.build, "bench", "tarnwick_seeded_run")
    only = set(args.only.split(",")) if args.only else None
    options = whole_runs.schedule(whole_runs.KEPT * args.scale, whole_runs.THIN, whole_runs.BURN * args.scale)
    cases = [c for c in CASES if not only or c[0] in only]
    data = {c[0]: whole_runs.simulate(sim, args.work, c[0], c[1], c[2], c[3], c[4]) for c in cases}

    n = args.threads
    print(f"machine threads: {os.cpu_count()}, busy processes: {args.load}, {args.pairs} pairs per case")
    print(f"{'case':18} {'1 thread s':>10} {f'{n} threads s':>12} {'ratio med':>9} {'ratio max':>9} "
          f"{'sys/user':>8}  {'load before':>16}  {'load after':>16}  same files")
    results = []
    for name, kind, loci, pops, sim_extra, extra in cases:
        before = loadavg()
        load = start_load(args.load)
        try:
            time.sleep(2)  # the load settles on every core
            one, many, ratios, shares = [], [], [], []
            same = True
            first = os.path.join(args.work, "busy", name, "1_first")
            for k in range(args.pairs):
                out1 = first if k == 0 else os.path.join(args.work, "busy", name, "1")
                outn = os.path.join(args.work, "busy", name, str(n))
                w1, _, _ = timed_run(seeded, data[name], options + extra + ["-threads", "1"], out1)
                wn, un, sn = timed_run(seeded, data[name], options + extra + ["-threads", str(n)], outn)
                one.append(w1)
                many.append(wn)
                ratios.append(wn / w1)
                shares.append(sn / max(un, 1e-9))
                same = same and whole_runs.same_outputs(first, out1) and whole_runs.same_outputs(first, outn)
            after = loadavg()
        finally:
            stop_load(load)
        r = dict(case=name, kind=kind, loci=loci, populations=pops, threads=n, one_thread_seconds=one,
                 threads_seconds=many, ratios=ratios, system_per_user=shares, load_before=before,
                 load_after=after, same_files=same)
        results.append(r)
        print(f"{name:18} {median(one):>10.2f} {median(many):>12.2f} {median(ratios):>9.2f} {max(ratios):>9.2f} "
              f"{median(shares):>8.1%}  {before:>16}  {after:>16}  {'yes' if same else 'NO'}", flush=True)
        time.sleep(2)  # the machine settles before the next case's load average
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"machine_threads": os.cpu_count(), "busy_processes": args.load, "results": results}, f,
                      indent=1)
    return 0 if all(r["same_files"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
