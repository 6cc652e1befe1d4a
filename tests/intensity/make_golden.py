#!/usr/bin/env python3
"""Prints the exact expected values of the intensity likelihood tests.

A second, independent reading of the single-precision arithmetic of the
intensity model, written from the model's definitions. Python floats are
doubles; f32() rounds a double to the nearest single. A float operation on
two singles is the double operation followed by f32() (a double holds more
than twice the 24 bits of a single, so the double rounding is exact), so
every single-precision step below is bit-exact.

    python3 tests/intensity/make_golden.py

and paste the printed lines into intensity_likelihood_test.cpp.
"""
import math
import struct

ONE_OVER_PI = 0.318309886183791


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def atan_66(x):
    y = f32(x)
    neg = comp = shift = False
    if y < 0:
        y, neg = -y, True
    if y > 1:
        y, comp = f32(1.0 / y), True
    if y > 0.267949:
        y, shift = f32((y - 0.57735) / (1.0 + y * 0.57735)), True
    cube = f32(f32(y * y) * y)
    r = f32(f32(cube / -3.0) + y)
    if shift:
        r = f32(r + 0.523598)
    if comp:
        r = f32(1.5708 - r)
    if neg:
        r = -r
    return r


def pi_norm(x, m, s):
    x, m, s = f32(x), f32(m), f32(s)
    z = f32(f32(x - m) / s)
    d = f32(f32(1.0 + f32(z * z)) * s)
    return f32(ONE_OVER_PI / d)


def pi_norm_cumulative(t, m, s):
    t, m, s = f32(t), f32(m), f32(s)
    a = atan_66(f32(f32(t - m) / s))
    return f32(min(0.5 + a * ONE_OVER_PI, 0.999999))


def genotype_probabilities(p, F):
    p = f32(p)
    q = f32(1.0 - p)
    inbred = F * p * q
    P0 = f32(f32(q * q) + inbred)
    P1 = f32(f32(f32(2.0 * p) * q) * (1.0 - F))
    P2 = f32(f32(p * p) + inbred)
    return P0, P1, P2


def loglik(x, p, F, mu, delta, s1, s2, t=0.1, snp=False):
    x, t = f32(x), f32(t)
    if not x >= 0:
        return 0.0
    P0, P1, P2 = genotype_probabilities(p, F)
    if snp:
        return {0.0: math.log(P0), 1.0: math.log(P1), 2.0: math.log(P2)}.get(x, 0.0)
    if x <= t:
        return math.log(P0)
    m1, m2 = f32(mu), f32(mu + delta)

    def component(m, s, P):
        return f32(f32(pi_norm(x, m, s) * P) / f32(1.0 - pi_norm_cumulative(t, m, s)))

    total = f32(component(m2, s2, P2) + component(m1, s1, P1))
    return math.log(total) if total > 0 else -math.inf


def main():
    print('// atan_66')
    for x in (0.0, 0.2, 0.45, 0.5, 0.7, 1.0, -1.0, 3.0, 10.0, 1.0e6):
        print('    {%r, %.9ef},' % (x, atan_66(x)))
    print('// pi_norm')
    print('    %.9ef' % pi_norm(0.5, 0.5, 0.1))
    print('// pi_norm_cumulative')
    for t, m, s in ((0.1, 0.5, 0.1), (0.1, -10.0, 0.01), (0.1, -1.0e4, 0.01)):
        print('    {%r, %r, %r, %.9ef},' % (t, m, s, pi_norm_cumulative(t, m, s)))
    print('// intensity_loglikelihood')
    cases = (
        (0.05, 0.3, 0.2, 0.4, 0.3, 0.05, 0.08),
        (0.6, 0.3, 0.2, 0.4, 0.3, 0.05, 0.08),
        (0.45, 0.7, 0.0, 0.35, 0.25, 0.1, 0.04),
        (0.6, 0.3, 1.0, 0.4, 0.3, 0.05, 0.08),
        (0.55, 0.43, 0.35, 0.3, 0.4, 0.15, 0.1),
        (0.05, 0.7, 0.2, 0.4, 0.3, 0.05, 0.08),
    )
    for c in cases:
        print('    {%r, %r, %r, %r, %r, %r, %r, %r},' % (c + (loglik(*c),)))
    print('// SNP code 1, p 0.7, F 0.2')
    print('    %r' % loglik(1.0, 0.7, 0.2, 0.4, 0.3, 0.05, 0.08, snp=True))


if __name__ == '__main__':
    main()
