#!/usr/bin/env python3
"""Sums up tarnwick_prior_calibration outputs: the ranks of the true
population Fst among the kept draws, pooled over replicates and
populations, against the uniform law (chi-square over the draws + 1 ranks,
its p-value; the ranks of one replicate's populations are not independent,
so the first population alone and one population a replicate in turn are
given too), the same among the populations whose posterior mean Fst is
at least 0.5, and the ranks of Fis; from the "locus" lines the ranks of
the true alpha (its mass at 0 included; ranks taken only where the truth
is selected would not be uniform, so none are), and the calibration of the posterior probabilities of selection: the
loci binned by their probability, the selected loci of each bin against
the sum of its probabilities (under calibration the truths are Bernoulli of
them), sum over bins of (observed - expected)^2 / sum p (1 - p), chi-square
with one degree of freedom a bin that has any variance.

    bench/prior_calibration.py OUTPUT [OUTPUT ...]
"""

import math
import sys


def chi2_sf(x, k):
    """Upper tail of the chi-square law with k degrees of freedom: the
    regularised upper incomplete gamma Q(k / 2, x / 2), by its series or
    continued fraction (Numerical Recipes' gser / gcf)."""
    a, x = k / 2.0, x / 2.0
    if x <= 0:
        return 1.0
    gln = math.lgamma(a)
    if x < a + 1:
        term = total = 1.0 / a
        n = a
        while abs(term) > abs(total) * 1e-15:
            n += 1
            term *= x / n
            total += term
        return 1.0 - total * math.exp(-x + a * math.log(x) - gln)
    b = x + 1 - a
    c = 1e300
    d = 1 / b
    h = d
    i = 1
    while True:
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = 1e-300 if abs(d) < 1e-300 else d
        c = b + an / c
        c = 1e-300 if abs(c) < 1e-300 else c
        d = 1 / d
        delta = d * c
        h *= delta
        i += 1
        if abs(delta - 1) < 1e-15:
            break
    return math.exp(-x + a * math.log(x) - gln) * h


def summary(ranks, bins):
    n = len(ranks)
    if n == 0:
        return "no ranks"
    counts = [0] * bins
    for r in ranks:
        counts[r] += 1
    expected = n / bins
    chi2 = sum((c - expected) ** 2 / expected for c in counts)
    mean = sum(ranks) / n / (bins - 1)
    return (f"{n:5d} ranks, chi-square {chi2:7.2f} ({bins - 1} df), p {chi2_sf(chi2, bins - 1):.3g}, "
            f"mean rank {mean:.3f}; counts {' '.join(map(str, counts))}")


def probability_calibration(loci, bins=10):
    """loci: (truth selected 0/1, posterior probability) pairs."""
    print(f"posterior probability of selection, {len(loci)} loci in {bins} bins:")
    print("| bin | loci | mean probability | selected | expected | (O - E) / sd |")
    print("|---|---|---|---|---|---|")
    chi2, df = 0.0, 0
    for b in range(bins):
        lo, hi = b / bins, (b + 1) / bins
        inside = [(t, p) for t, p in loci if lo <= p < hi or (b == bins - 1 and p == 1.0)]
        if not inside:
            continue
        observed = sum(t for t, _ in inside)
        expected = sum(p for _, p in inside)
        variance = sum(p * (1 - p) for _, p in inside)
        z = (observed - expected) / math.sqrt(variance) if variance > 0 else float("nan")
        if variance > 0:
            chi2 += z * z
            df += 1
        print(f"| {lo:.1f}-{hi:.1f} | {len(inside)} | {expected / len(inside):.3f} | {observed} | "
              f"{expected:.1f} | {z:+.2f} |")
    print(f"chi-square {chi2:.2f} ({df} df), p {chi2_sf(chi2, df):.3g}")


def main():
    rows = []
    loci = []  # (replicate, locus, truth alpha, rank, draws, probability)
    for name in sys.argv[1:]:
        with open(name) as f:
            for line in f:
                fields = line.split()
                if fields and fields[0] == "locus":
                    if fields[1] != "replicate":
                        loci.append((int(fields[1]), int(fields[2]), float(fields[3]), int(fields[4]),
                                     int(fields[5]), float(fields[6])))
                    continue
                if not fields or fields[0] == "replicate":
                    continue
                fis = int(fields[7]) if len(fields) > 7 else None
                rows.append((int(fields[0]), int(fields[1]), float(fields[2]), int(fields[3]), int(fields[4]),
                             float(fields[5]), fis))
    if not rows:
        sys.exit("no rows")
    bins = rows[0][4] + 1
    replicates = len({r[0] for r in rows})
    print(f"{replicates} replicates")
    print("all populations:          ", summary([r[3] for r in rows], bins))
    print("first population only:    ", summary([r[3] for r in rows if r[1] == 1], bins))
    # The populations of a replicate share its data and its chain, so their
    # ranks are not independent and the chi-square of all of them is too
    # narrow; one population a replicate, in turn, keeps them independent.
    populations = max(r[1] for r in rows)
    print("one population in turn:   ",
          summary([r[3] for r in rows if r[1] == 1 + r[0] % populations], bins))
    print("posterior mean Fst >= 0.5:", summary([r[3] for r in rows if r[5] >= 0.5], bins))
    if rows[0][6] is not None:
        print("Fis, all populations:     ", summary([r[6] for r in rows], bins))
    if loci:
        print("alpha, all loci:          ", summary([l[3] for l in loci], bins))
        probability_calibration([(1 if l[2] != 0.0 else 0, l[5]) for l in loci])


if __name__ == "__main__":
    main()
