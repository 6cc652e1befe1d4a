// The files tarnwick-simulate writes: the input file in the genotype-file
// or matrix-file format, and the truth table.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "simulate/simulate.hpp"

namespace tarnwick {

// Genotype file: "[loci]=", "[populations]=" and one "[pop]=" block per
// population with a line per locus (codominant: locus, gene copies, alleles,
// counts; dominant: locus, individuals, individuals showing the band).
void write_genotype_file(const SimulatedData& d, std::FILE* out);

// Pooled-reads file: "[loci]=", "[populations]=", "[pools]=" with the pool
// sizes, and one "[pop]=" block per population with a line per locus:
// locus, read depth, reads of the counted allele.
void write_pool_file(const SimulatedData& d, std::FILE* out);

// The true pool counts as a codominant genotype file: per locus and
// population the pool's 2n gene copies, two alleles, the counted one first.
void write_pool_count_file(const SimulatedData& d, std::FILE* out);

// Matrix file: one line per individual, "individual population value...",
// populations in order; -1 marks a missing value.
void write_matrix_file(const SimulatedData& d, std::FILE* out);

// Truth table: header "locus\tselected\talpha\tfst", one row per locus.
void write_truth_table(const SimulatedData& d, std::FILE* out);

// Frequency table of the biallelic kinds: header "locus\tancestral\tpop1..."
// (one column per population), one row per locus with the drawn frequencies
// of the counted allele to 17 significant digits, so that the very small
// frequencies of rare alleles read back as they were drawn.
void write_frequency_table(const SimulatedData& d, std::FILE* out);

// The genotypes of the snp kind as a VCF: one biallelic SNP per locus on
// the contig "sim", at POS = ID = the locus number, REF A and ALT G, ALT
// the counted allele (a code is its number of copies: 0/0, 0/1, 1/1, ./.
// where missing); samples popJ_N, population by population.
void write_vcf_file(const SimulatedData& d, std::FILE* out);

// The population map of that VCF, as tarnwick-vcf --pops reads it: per
// line a sample name and its population name (pop1, pop2, ...).
void write_population_map(const SimulatedData& d, std::FILE* out);

// Flushes and closes `out`; false, with one line on `err` naming `name`, if
// any write to it or the close failed.
[[nodiscard]] bool close_output(std::FILE* out, const std::string& name, std::ostream& err);

// Writes PREFIX.txt (the data file of the data kind), PREFIX_truth.tsv, for
// pools PREFIX_pool_counts.txt, with `with_frequencies`
// PREFIX_frequencies.tsv and, with `with_vcf`, PREFIX.vcf and
// PREFIX_pops.txt, each first under a
// temporary name beside it, renamed when all are complete. On failure writes
// one line to `err`, removes the temporary files and returns false.
[[nodiscard]] bool write_simulation_files(const SimulatedData& d, const std::string& prefix, std::ostream& err,
                                          bool with_frequencies = false, bool with_vcf = false);

}  // namespace tarnwick
