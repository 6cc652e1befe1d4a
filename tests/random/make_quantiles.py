#!/usr/bin/env python3
"""Prints the bin edges used by the chi-square tests of the variate generators.

For every law, the 19 quantiles at p = 0.05, 0.10, ..., 0.95 (20 bins of equal
probability), and the 0.999 quantile of the chi-square law with 19 degrees of
freedom. Standard library only: the regularised incomplete beta function by
its continued fraction, the regularised lower incomplete gamma function by its
series or its continued fraction, each inverted by bisection to the last bit.
The closed forms of Beta(1, 1), Beta(1, 2), Beta(2, 3) and Gamma(2) are
checked first.

    python3 tests/random/make_quantiles.py > tests/random/quantiles.hpp
"""
import math

EPS = 1e-16
TINY = 1e-300


def _betacf(a, b, x):
    # Lentz's method for the continued fraction of I_x(a, b).
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > TINY else TINY)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        for num in (m * (b - m) * x / ((a + m2 - 1.0) * (a + m2)),
                    -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0))):
            d = 1.0 + num * d
            d = 1.0 / (d if abs(d) > TINY else TINY)
            c = 1.0 + num / c
            c = c if abs(c) > TINY else TINY
            h *= d * c
        if abs(d * c - 1.0) < EPS:
            return h
    raise RuntimeError("betacf did not converge")


def beta_cdf(a, b, x):
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    lfront = (math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
              + a * math.log(x) + b * math.log1p(-x))
    if x < (a + 1.0) / (a + b + 2.0):
        return math.exp(lfront) * _betacf(a, b, x) / a
    return 1.0 - math.exp(lfront) * _betacf(b, a, 1.0 - x) / b


def gamma_cdf(a, x):
    if x <= 0.0:
        return 0.0
    lfront = a * math.log(x) - x - math.lgamma(a)
    if x < a + 1.0:
        term = total = 1.0 / a
        n = a
        while abs(term) > abs(total) * EPS:
            n += 1.0
            term *= x / n
            total += term
        return math.exp(lfront) * total
    # Lentz's method for the continued fraction of Q(a, x).
    b = x + 1.0 - a
    c = 1.0 / TINY
    d = 1.0 / b
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        d = 1.0 / (d if abs(d) > TINY else TINY)
        c = b + an / c
        c = c if abs(c) > TINY else TINY
        h *= d * c
        if abs(d * c - 1.0) < EPS:
            return 1.0 - math.exp(lfront) * h
    raise RuntimeError("gammacf did not converge")


def invert(cdf, p, lo, hi):
    while cdf(hi) < p:
        hi *= 2.0
    for _ in range(2000):
        mid = 0.5 * (lo + hi)
        if mid in (lo, hi):
            break
        if cdf(mid) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


PROBS = [k / 20.0 for k in range(1, 20)]


def beta_q(a, b):
    return [invert(lambda x: beta_cdf(a, b, x), p, 0.0, 1.0) for p in PROBS]


def gamma_q(a):
    return [invert(lambda x: gamma_cdf(a, x), p, 0.0, 1.0) for p in PROBS]


def check():
    for p in PROBS:
        assert abs(invert(lambda x: beta_cdf(1, 1, x), p, 0, 1) - p) < 1e-14
        assert abs(invert(lambda x: beta_cdf(1, 2, x), p, 0, 1) - (1 - math.sqrt(1 - p))) < 1e-14
    for x in (0.01, 0.2, 0.5, 0.77, 0.99):
        exact = 12 * (x * x / 2 - 2 * x ** 3 / 3 + x ** 4 / 4)  # density 12 x (1 - x)^2
        assert abs(beta_cdf(2, 3, x) - exact) < 1e-14, (x, beta_cdf(2, 3, x), exact)
    for x in (0.1, 1.0, 2.5, 7.0, 20.0):
        assert abs(gamma_cdf(2, x) - (1 - math.exp(-x) * (1 + x))) < 1e-14


def emit(name, label, qs):
    print(f"// {label}")
    print(f"constexpr double {name}[19] = {{")
    for i in range(0, 19, 4):
        print("    " + ", ".join(f"{q:.17g}" for q in qs[i:i + 4]) + ",")
    print("};")


def main():
    check()
    print("// Bin edges of the chi-square tests: the quantiles at p = 0.05, 0.10, ...,")
    print("// 0.95 of each law, made once by tests/random/make_quantiles.py (Python")
    print("// standard library: incomplete beta and gamma functions by continued")
    print("// fractions and series, inverted by bisection). Regenerate with")
    print("//     python3 tests/random/make_quantiles.py > tests/random/quantiles.hpp")
    print("#pragma once")
    print()
    print("namespace quantiles {")
    print()
    for a, b in [(2, 3), (3, 2), (0.5, 4), (1, 1), (0.7, 0.5), (3, 4), (0.5, 0.7), (1, 2)]:
        emit(f"beta_{a}_{b}".replace(".", "p"), f"Beta({a}, {b})", beta_q(a, b))
    for a in [1.5, 2.5, 6, 30]:
        emit(f"gamma_{a}".replace(".", "p"), f"Gamma({a}, 1)", gamma_q(a))
    crit = 2.0 * invert(lambda x: gamma_cdf(9.5, x), 0.999, 0.0, 1.0)
    print()
    print("// 0.999 quantile of the chi-square law with 19 degrees of freedom.")
    print(f"constexpr double chi2_19_999 = {crit:.6f};")
    print()
    print("}  // namespace quantiles")


if __name__ == "__main__":
    main()
