// The files tarnwick-vcf writes: tarnwick's input (the genotype file of
// allele counts, or the SNP genotype matrix) and the tables that name its
// loci, populations, samples and chunks. All tables are tab-separated with
// one header line.
#pragma once

#include <string>
#include <vector>

#include "vcf/locus_block.hpp"
#include "vcf/output_files.hpp"
#include "vcf/sample_assignment.hpp"

namespace tarnwick {

// Genotype file: per population a [pop] block with one line per locus:
// locus number, called gene copies, K, the copies of REF and of each ALT.
void write_genotype_file(const LocusBlock& block, OutputFile& out);

// Pooled-reads file: the pool sizes in a [pools] header, then per
// population a [pop] block with one line per locus: locus number, the reads
// of the two alleles (the depth), the reads of the counted allele (ALT).
// The block's counts are reads, REF then ALT.
void write_pool_file(const LocusBlock& block, const std::vector<int>& pool_sizes, OutputFile& out);

// SNP matrix: per kept sample, population by population, one line with its
// individual number, its population number and its ALT copies at every
// locus (-1 for a missing call).
void write_snp_matrix(const LocusBlock& block, const SampleAssignment& samples, OutputFile& out);

// Locus table: locus number (from first_number), CHROM, POS, ID, REF, ALT.
void write_locus_table_header(OutputFile& out);
void write_locus_rows(const LocusBlock& block, long first_number, OutputFile& out);

// Population table: population number, name, number of samples.
void write_population_table(const std::vector<std::string>& names, const SampleAssignment& samples,
                            OutputFile& out);

// Sample table of the SNP matrix: population number, individual number,
// sample name.
void write_sample_table(const SampleAssignment& samples, OutputFile& out);

// One chunk of a chunked conversion, as the chunk list records it.
struct ChunkEntry {
    long chunk = 0;          // from 1
    std::string data_file;   // file names relative to the chunk list's folder
    std::string locus_file;
    long first_locus = 0;    // global number of its first locus
    long loci = 0;
};

void write_chunk_list(const std::vector<ChunkEntry>& chunks, OutputFile& out);

}  // namespace tarnwick
