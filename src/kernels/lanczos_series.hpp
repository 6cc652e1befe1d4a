// The Lanczos series of the described ln Gamma (model/likelihood.cpp,
// gammaln) and the same series as one rational function, which the vector
// kernel evaluates with a single division.
#pragma once

namespace tarnwick {

// gammaln's constants: ln Gamma(x) = ln(sqrt_two_pi ser(x) / x) - (x + 5.5 -
// (x + 0.5) ln(x + 5.5)), ser(x) = lead + sum_k cof[k] / (x + k + 1).
struct LanczosSeries {
    static constexpr double cof[6] = {76.18009172947146,    -86.50532032941678,    24.01409824083091,
                                      -1.231739572450155,   0.001208650973866179,  -5.395239384953e-6};
    static constexpr double lead = 1.000000000190015;
    static constexpr double sqrt_two_pi = 2.5066282746310007;
};

// sqrt_two_pi ser(x) / x = num(x) / den(x): den(x) = x (x + 1) ... (x + 6) of
// degree 7, num of degree 6, their coefficients expanded once in long double
// from the six Lanczos coefficients and rounded to double. num[d] and den[d]
// multiply x^d.
struct SeriesPolynomials {
    double num[7];
    double den[8];
};
const SeriesPolynomials& series_polynomials();

// Above this x the rational form is not used: den(x) grows as x^7 and would
// overflow past x = 1e44; the vector kernel takes the series term by term
// (six divisions) in those lanes. No sampler argument comes near it.
constexpr double rational_series_bound = 1e36;

}  // namespace tarnwick
