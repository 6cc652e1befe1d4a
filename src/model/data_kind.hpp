// The kinds of data a run reads, and what sets them apart.
//
// A run's kind is decided once, before the input is read, from the kind
// value its file's layout gives (detect_data_kind) and -snp, and held in
// ChainState::kind. Code that differs between kinds reads the kind: a switch
// where each kind has its own way, a row of kind_traits where kinds share one.
#pragma once

namespace tarnwick {

enum class DataKind { codominant, dominant, band_intensity, snp, pool };

constexpr int data_kind_count = 5;

// The kind value of an input file's layout, as detect_data_kind gives it and
// a checkpoint records it: a genotype file of allele counts, one of band
// counts, and a matrix of one value per individual (band intensities, or
// SNP codes under -snp), and a genotype file of pooled reads (one with a
// "[pools]" header).
constexpr float file_kind_dominant = 0.0f;
constexpr float file_kind_matrix = 0.5f;
constexpr float file_kind_codominant = 1.0f;
constexpr float file_kind_pool = 2.0f;

// What a kind shares with others, one row per kind in the enum's order.
struct KindTraits {
    DataKind kind;
    const char* description;  // in messages: "codominant data"
    float file_value;         // the kind value of its file's layout
    // Counts of K alleles per cell with a Dirichlet ancestral frequency per
    // locus (freq_locus; for pooled reads the pools' current counts of two
    // alleles, drawn each iteration from the reads); otherwise each cell has the population frequency of
    // one allele (the band allele, the counted one), each population its Fis.
    bool allele_counts;
    // One value per individual (pop[j].locus[i].intensity), read by the
    // matrix reader.
    bool individual_values;
    // The intensity distributions mu, delta, sigma1 and sigma2 of every
    // locus, and the log-likelihood kept per individual and per locus.
    bool intensity_model;
};

constexpr KindTraits kind_table[data_kind_count] = {
    {DataKind::codominant, "codominant data", file_kind_codominant, true, false, false},
    {DataKind::dominant, "dominant data", file_kind_dominant, false, false, false},
    {DataKind::band_intensity, "band-intensity data", file_kind_matrix, false, true, true},
    {DataKind::snp, "SNP genotype data", file_kind_matrix, false, true, false},
    {DataKind::pool, "pooled read data", file_kind_pool, true, false, false},
};

constexpr bool kind_rows_in_order() {
    for (int k = 0; k < data_kind_count; ++k)
        if (static_cast<int>(kind_table[k].kind) != k || kind_table[k].description == nullptr) return false;
    return true;
}
static_assert(kind_rows_in_order(), "row k of kind_table is kind k, and every kind has a row");

constexpr const KindTraits& kind_traits(DataKind k) { return kind_table[static_cast<int>(k)]; }

// A set of kinds, one bit each.
using KindSet = unsigned;
constexpr KindSet kind_bit(DataKind k) { return 1u << static_cast<int>(k); }
constexpr KindSet every_kind = (1u << data_kind_count) - 1u;
constexpr bool holds(KindSet set, DataKind k) { return (set & kind_bit(k)) != 0; }

// The kind of a file's kind value and -snp: -snp makes a matrix SNP codes,
// and is ignored for a genotype file. A value that is neither exactly 0 nor
// exactly 1 (nor 2) is taken for a matrix.
constexpr DataKind data_kind_of(float file_value, bool snp) {
    if (file_value == file_kind_codominant) return DataKind::codominant;
    if (file_value == file_kind_pool) return DataKind::pool;
    if (file_value == file_kind_dominant) return DataKind::dominant;
    return snp ? DataKind::snp : DataKind::band_intensity;
}

}  // namespace tarnwick
