#!/usr/bin/env python3
"""Chains and their diagnostics, written from the formulas of Vehtari,
Gelman, Simpson, Carpenter and Buerkner (2021), "Rank-normalization,
folding, and localization: an improved R-hat for assessing convergence of
MCMC", Bayesian Analysis 16(2), sections 3 and 4 and appendix A, as a
reference for tests/report/chains_test.cpp.

Writes chains_reference.txt: per case a line "case NAME M N", M lines of N
draws, and a line "expect RHAT ESS_BULK ESS_TAIL".

Plain Python on purpose (no numpy): each step as the paper states it.
"""
import math
import random
from statistics import NormalDist


def split(chains):
    out = []
    for c in chains:
        half = len(c) // 2
        out.append(c[:half])
        out.append(c[len(c) - half:])
    return out


def ranks(values):
    """Average ranks from 1, ties sharing the mean of their ranks."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    r = [0.0] * len(values)
    k = 0
    while k < len(order):
        end = k
        while end < len(order) and values[order[end]] == values[order[k]]:
            end += 1
        for i in range(k, end):
            r[order[i]] = (k + 1 + end) / 2.0
        k = end
    return r


def rank_normalise(chains):
    flat = [v for c in chains for v in c]
    s = len(flat)
    r = ranks(flat)
    z = [NormalDist().inv_cdf((x - 3.0 / 8) / (s - 2 * 3.0 / 8 + 1)) for x in r]
    out, at = [], 0
    for c in chains:
        out.append(z[at:at + len(c)])
        at += len(c)
    return out


def quantile(values, p):
    """Linear interpolation between order statistics (R's type 7)."""
    v = sorted(values)
    h = (len(v) - 1) * p
    lo = math.floor(h)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (h - lo) * (v[hi] - v[lo])


def mean(x):
    return sum(x) / len(x)


def var(x):
    m = mean(x)
    return sum((v - m) ** 2 for v in x) / (len(x) - 1)


def rhat(chains):
    """Equation (3)-(4): sqrt(var+ / W)."""
    n = len(chains[0])
    w = mean([var(c) for c in chains])
    b = n * var([mean(c) for c in chains])
    var_plus = (n - 1) / n * w + b / n
    return math.sqrt(var_plus / w)


def autocovariance(x, t):
    m = mean(x)
    n = len(x)
    return sum((x[i] - m) * (x[i + t] - m) for i in range(n - t)) / n


def ess(chains):
    """Equations (10)-(11) with Geyer's initial monotone sequence as in
    appendix A: the pooled autocorrelation rho_t = 1 - (W - mean_m s_m^2
    rho_{t,m}) / var+, pairs summed while positive (the last two lags left
    as a bias term), made monotone; tau = -1 + 2 sum of the kept lags plus
    the first even lag past them when positive."""
    m = len(chains)
    n = len(chains[0])
    acov = [[autocovariance(c, t) for t in range(n)] for c in chains]
    mean_var = mean([a[0] * n / (n - 1) for a in acov])
    var_plus = mean_var * (n - 1) / n + (var([mean(c) for c in chains]) if m > 1 else 0.0)

    def rho(t):
        return 1 - (mean_var - mean([a[t] for a in acov])) / var_plus

    r = [0.0] * n
    r[0] = 1.0
    even, odd = 1.0, rho(1)
    r[1] = odd
    s = 1
    while s < n - 4 and even + odd > 0:
        even, odd = rho(s + 1), rho(s + 2)
        if even + odd >= 0:
            r[s + 1], r[s + 2] = even, odd
        s += 2
    last = s
    if even > 0:
        r[last + 1] = even
    k = 1
    while k <= last - 3:
        if r[k + 1] + r[k + 2] > r[k - 1] + r[k]:
            r[k + 1] = r[k + 2] = (r[k - 1] + r[k]) / 2
        k += 2
    tau = -1 + 2 * sum(r[:last]) + r[last + 1]
    total = m * n
    return min(total / tau, total * math.log10(total))


def diagnose(chains):
    halves = split(chains)
    flat = [v for c in chains for v in c]
    med = quantile(flat, 0.5)
    folded = [[abs(v - med) for v in c] for c in halves]
    r = max(rhat(rank_normalise(halves)), rhat(rank_normalise(folded)))
    bulk = ess(rank_normalise(halves))
    tails = []
    for p in (0.05, 0.95):
        q = quantile(flat, p)
        tails.append(ess(split([[1.0 if v <= q else 0.0 for v in c] for c in chains])))
    return r, bulk, min(tails)


def ar1(rng, n, phi, shift=0.0, scale=1.0):
    x, out = 0.0, []
    for _ in range(n):
        x = phi * x + rng.gauss(0.0, 1.0)
        out.append(shift + scale * x)
    return out


def main():
    rng = random.Random(2021)
    cases = [
        ("agree", [ar1(rng, 60, 0.5) for _ in range(4)]),
        ("shifted", [ar1(rng, 60, 0.5) for _ in range(3)] + [ar1(rng, 60, 0.5, shift=1.5)]),
        ("scaled", [ar1(rng, 60, 0.3) for _ in range(3)] + [ar1(rng, 60, 0.3, scale=3.0)]),
        ("odd_length", [ar1(rng, 41, 0.7) for _ in range(3)]),
        ("ties", [[round(v, 1) for v in ar1(rng, 50, 0.2)] for _ in range(2)]),
        ("sticky", [ar1(rng, 24, 0.97) for _ in range(2)]),
    ]
    with open("chains_reference.txt", "w") as f:
        for name, chains in cases:
            f.write("case %s %d %d\n" % (name, len(chains), len(chains[0])))
            for c in chains:
                f.write(" ".join(repr(v) for v in c) + "\n")
            f.write("expect %r %r %r\n" % diagnose(chains))


if __name__ == "__main__":
    main()
