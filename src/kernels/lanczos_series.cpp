#include "kernels/lanczos_series.hpp"

#include <vector>

namespace tarnwick {

namespace {

// The coefficients, by power, of the product of (x + m) over m = 1..6 but
// the one left out (skip = 0 leaves none out).
std::vector<long double> product_of_shifts(int skip) {
    std::vector<long double> c{1.0L};
    for (int m = 1; m <= 6; ++m) {
        if (m == skip) continue;
        std::vector<long double> next(c.size() + 1, 0.0L);
        for (std::size_t d = 0; d < c.size(); ++d) {
            next[d] += c[d] * m;
            next[d + 1] += c[d];
        }
        c = next;
    }
    return c;
}

}  // namespace

const SeriesPolynomials& series_polynomials() {
    static const SeriesPolynomials p = [] {
        // Over the common denominator A(x) = (x + 1) ... (x + 6): ser A =
        // lead A + sum_k cof[k] A / (x + k + 1), and den = x A.
        const std::vector<long double> A = product_of_shifts(0);
        long double num[7] = {};
        for (int d = 0; d <= 6; ++d) num[d] = static_cast<long double>(LanczosSeries::lead) * A[d];
        for (int k = 0; k < 6; ++k) {
            const std::vector<long double> part = product_of_shifts(k + 1);
            for (std::size_t d = 0; d < part.size(); ++d)
                num[d] += static_cast<long double>(LanczosSeries::cof[k]) * part[d];
        }
        SeriesPolynomials s{};
        for (int d = 0; d <= 6; ++d)
            s.num[d] = static_cast<double>(static_cast<long double>(LanczosSeries::sqrt_two_pi) * num[d]);
        s.den[0] = 0.0;
        for (int d = 0; d <= 6; ++d) s.den[d + 1] = static_cast<double>(A[d]);
        return s;
    }();
    return p;
}

}  // namespace tarnwick
