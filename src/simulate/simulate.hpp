// Simulation of data sets under the model that tarnwick fits.
//
// For locus i and population j, theta = exp(-(alpha[i] + beta[j])) and the
// population Fst is 1 / (1 + theta). Neutral loci have alpha = 0; a share of
// the loci is under selection with a fixed positive or negative alpha.
//
//   codominant  ancestral frequencies ~ flat Dirichlet(1, ..., 1) over K
//               alleles; population frequencies ~ Dirichlet(theta * ancestral);
//               gene copies ~ Multinomial(N, population frequencies).
//   dominant    ancestral band-allele frequency ~ Uniform(0, 1), or uniform
//               on one of the ranges of `ancestral`, each range as likely;
//               population frequency g ~ Beta(theta p, theta (1 - p)); individuals
//               showing the band ~ Binomial(n, P(g, F)),
//               P(g, F) = g^2 + 2 g (1 - g) (1 - F) + F g (1 - g).
//               A negative F (an excess of heterozygotes) is raised, where
//               g cannot carry it, to -min(g, 1-g) / max(g, 1-g), at which
//               the rarer homozygote has probability 0.
//   snp         frequencies as for dominant data; each individual's code
//               (copies of the allele of frequency g) is 0, 1 or 2 with
//               probabilities (1-g)^2 + F g(1-g), 2 g(1-g)(1-F), g^2 + F g(1-g).
//   intensity   genotypes as for snp, the allele of frequency g being the band
//               allele; intensities on the scale of the locus maximum: absent
//               bands below the threshold, heterozygotes Cauchy(mu, sigma1),
//               band homozygotes Cauchy(mu + delta, sigma2), each truncated to
//               (threshold, 1].
//   pool        a pool of n individuals per population: its 2n gene copies
//               drawn as the codominant kind's with two alleles, frequencies
//               as for dominant data (the same law); the read
//               depth d ~ NegativeBinomial(mean coverage, size dispersion)
//               per locus and population; the reads of the counted allele
//               r ~ Binomial(d, y / 2n) for the pool's count y of it.
//
// Every draw comes from tarnwick::randgen; the caller seeds it.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

enum class SimKind { codominant, dominant, snp, intensity, pool };

// Band-intensity distributions, on the scale where the locus maximum is 1.
struct IntensityModel {
    double threshold = 0.1;  // absent bands lie at or below it
    double mu = 0.5;         // heterozygote location
    double delta = 0.3;      // shift of the band-homozygote location above mu
    double sigma1 = 0.05;    // heterozygote scale
    double sigma2 = 0.05;    // band-homozygote scale
    double scale = 1000.0;   // raw units written for the locus maximum
};

// A range [lo, hi] inside (0, 1) of ancestral frequencies.
struct FrequencyRange {
    double lo;
    double hi;
};

struct SimulationSettings {
    SimKind kind = SimKind::codominant;
    int loci = 100;
    int populations = 4;
    std::vector<double> fst;       // one per population, in (0, 1)
    std::vector<int> sample_size;  // one per population: gene copies (codominant) or individuals
                                   // (individuals pooled, for pools)
    std::vector<double> fis;       // one per population, in [-1, 1]; unused for codominant data
    std::vector<FrequencyRange> ancestral;  // biallelic kinds; empty: Uniform(0, 1)
    double selected_share = 0.05;  // share of loci under selection
    double pos_share = 0.5;        // share of the selected loci with alpha_pos
    double alpha_pos = 2.0;
    double alpha_neg = -1.5;
    int alleles = 2;               // codominant only
    double missing = 0.0;          // matrix kinds: share of values written as missing
    double coverage = 50.0;        // pools: mean read depth
    double coverage_dispersion = 10.0;  // pools: size of the depth's negative binomial
    IntensityModel intensity;
    unsigned long seed = 1;
    std::string prefix;
    bool write_frequencies = false;  // biallelic kinds: also PREFIX_frequencies.tsv
    bool write_vcf = false;          // snp: also PREFIX.vcf and its population map PREFIX_pops.txt
};

// One simulated data set: the truth and the observations.
struct SimulatedData {
    SimKind kind = SimKind::codominant;
    int loci = 0;
    int populations = 0;
    std::vector<int> sample_size;      // per population

    // Truth per locus.
    std::vector<char> selected;        // 0/1
    std::vector<double> alpha;
    std::vector<double> locus_fst;     // mean over populations of 1 / (1 + theta)
    std::vector<double> beta;          // per population

    // Frequencies: ancestral[i][k] and pop_freq[j][i][k]; the biallelic kinds
    // keep one entry per locus, the frequency of the band (counted) allele.
    std::vector<std::vector<double>> ancestral;
    std::vector<std::vector<std::vector<double>>> pop_freq;

    // Observations, population first.
    // Codominant [j][i][k]; for pools the pool's gene copies of the counted
    // allele and of the other.
    std::vector<std::vector<std::vector<int>>> allele_count;
    std::vector<std::vector<int>> nb_band;                    // dominant [j][i]
    // Pools [j][i]: the read depth and the reads carrying the counted allele.
    std::vector<std::vector<int>> depth;
    std::vector<std::vector<int>> reads;
    // Matrix kinds [j][individual][i]: genotype 0/1/2 (-1 where missing) and
    // the value written (SNP code, or intensity in raw units; -1 = missing).
    std::vector<std::vector<std::vector<int>>> genotype;
    std::vector<std::vector<std::vector<double>>> value;
};

// beta_j of a population Fst: 1 / (1 + exp(-beta)) = fst.
double beta_of_fst(double fst);

// The law of read depths, NegativeBinomial with this mean and size (the
// variance is mean + mean^2 / size), tabulated once: its distribution
// function over the depths where the probability is not negligible (below
// 1e-30 of the mode's), searched with one uniform per draw.
class DepthLaw {
public:
    DepthLaw(double mean, double size);
    int draw() const;
    int lowest() const { return lowest_; }
    int highest() const { return lowest_ + static_cast<int>(cumulative_.size()) - 1; }

private:
    int lowest_ = 0;
    std::vector<double> cumulative_;  // cumulative weight of lowest_ + k
};

// Draws a whole data set from randgen (not seeded here).
SimulatedData simulate_data(const SimulationSettings& settings);

}  // namespace tarnwick
