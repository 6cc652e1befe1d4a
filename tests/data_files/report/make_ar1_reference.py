#!/usr/bin/env python3
"""Makes ar1_phi0.8.txt, an AR(1) series x[t] = 0.8 x[t-1] + e[t] with
standard normal e and x[0] drawn from the stationary law N(0, 1/(1-0.8^2)),
and prints the reference values that tests/report/convergence_test.cpp
compares with: the mean, the effective sample size by Geyer's initial
positive sequence estimator and the Geweke z-score (first 10 % against last
50 %, each segment's variance of the mean by the same estimator).

Written from the definitions with Python's standard library only, apart
from the C++ code it checks: exact sums (math.fsum) instead of running
double sums. Run: python3 make_ar1_reference.py > reference.txt
(Python 3.11 was used; the series depends only on random.Random's
Mersenne Twister and gauss(), which are stable across versions.)

For this series the true integrated autocorrelation time is
(1 + 0.8) / (1 - 0.8) = 9, so the effective sample size of 2000 draws is
about 2000 / 9 = 222.
"""
import math
import random

PHI = 0.8
N = 2000
SEED = 20240613


def series():
    rng = random.Random(SEED)
    x = [rng.gauss(0.0, 1.0) / math.sqrt(1.0 - PHI * PHI)]
    for _ in range(N - 1):
        x.append(PHI * x[-1] + rng.gauss(0.0, 1.0))
    return x


def mean(x):
    return math.fsum(x) / len(x)


def autocovariance(d, t):
    return math.fsum(d[i] * d[i + t] for i in range(len(d) - t)) / len(d)


def long_run_variance(x):
    """-g(0) + 2 * sum of the pair sums g(2k) + g(2k+1) while positive."""
    m = mean(x)
    d = [v - m for v in x]
    n = len(d)
    g0 = autocovariance(d, 0)
    total = 0.0
    k = 0
    while 2 * k + 1 < n:
        pair = autocovariance(d, 2 * k) + autocovariance(d, 2 * k + 1)
        if pair <= 0.0:
            break
        total += pair
        k += 1
    return -g0 + 2.0 * total, g0


def main():
    x = series()
    with open("ar1_phi0.8.txt", "w") as f:
        for v in x:
            f.write(repr(v) + "\n")
    sigma2, g0 = long_run_variance(x)
    ess = len(x) * g0 / sigma2
    first = x[: len(x) // 10]
    last = x[len(x) - len(x) // 2:]
    v_first, _ = long_run_variance(first)
    v_last, _ = long_run_variance(last)
    z = (mean(first) - mean(last)) / math.sqrt(v_first / len(first) + v_last / len(last))
    print("n %d" % len(x))
    print("mean %.17g" % mean(x))
    print("ess %.17g" % ess)
    print("geweke_z %.17g" % z)


if __name__ == "__main__":
    main()
