/*
 * Writes a conversion's results as text, from blocks of loci held in memory. The genotype and
 * pooled-reads files go population by population with one line per locus, while the SNP matrix
 * turns this round, with one line per sample and the loci as columns. Data files count loci from 1
 * within their block; the locus table carries the global number, so row i of a block's table
 * belongs to locus i of its data file. Populations count from 0 in memory and from 1 in the files.
 */
#include "vcf/tarnwick_files.hpp"

namespace tarnwick {

namespace {

// The title and the [loci] and [populations] headers of a genotype or
// pooled-reads file. Text before the first header is a title for the
// reader; it must hold no '='.
void put_headers(const char* title, const LocusBlock& block, OutputFile& out) {
    out.put(title);
    out.put("[loci]=");
    out.put(static_cast<long>(block.size()));
    out.put("\n[populations]=");
    out.put_int(block.populations);
    out.put('\n');
}

// The leading newline sets each block off from the text before it with a blank line.
void put_population_header(int j, OutputFile& out) {
    out.put("\n[pop]=");
    out.put_int(j + 1);
    out.put('\n');
}

}  // namespace

// Locus 7 of the block with counts 12, 3 and 1 is written as "7 16 3 12 3 1". A population without
// called copies still gets its line, so every [pop] block holds block.size() lines.
void write_genotype_file(const LocusBlock& block, OutputFile& out) {
    put_headers("Allele counts from tarnwick-vcf: per locus the called gene copies, the number of alleles, "
                "then the copies of REF and of each ALT\n",
                block, out);
    for (int j = 0; j < block.populations; ++j) {
        put_population_header(j, out);
        for (std::size_t i = 0; i < block.size(); ++i) {
            const int K = block.alleles[i];
            long copies = 0;
            for (int k = 0; k < K; ++k) copies += block.count(i, j, k);
            out.put(static_cast<long>(i + 1));
            out.put(' ');
            out.put(copies);
            out.put(' ');
            out.put_int(K);
            for (int k = 0; k < K; ++k) {
                out.put(' ');
                out.put_int(block.count(i, j, k));
            }
            out.put('\n');
        }
    }
}

// Reads counts 0 and 1 of each locus, so the block must hold two alleles per locus. With 37 REF
// and 5 ALT reads the first line is "1 42 5".
void write_pool_file(const LocusBlock& block, const std::vector<int>& pool_sizes, OutputFile& out) {
    put_headers("Pooled reads from tarnwick-vcf: per locus the reads of REF and ALT, then the reads of ALT\n", block,
                out);
    out.put("[pools]=");
    for (std::size_t j = 0; j < pool_sizes.size(); ++j) {
        if (j > 0) out.put(' ');
        out.put_int(pool_sizes[j]);
    }
    out.put('\n');
    for (int j = 0; j < block.populations; ++j) {
        put_population_header(j, out);
        for (std::size_t i = 0; i < block.size(); ++i) {
            const int alt = block.count(i, j, 1);
            out.put(static_cast<long>(i + 1));
            out.put(' ');
            // Widened to long before the addition, so that the depth is not summed in int.
            out.put(static_cast<long>(block.count(i, j, 0)) + alt);
            out.put(' ');
            out.put_int(alt);
            out.put('\n');
        }
    }
}

// The lines carry no locus number: the column position alone identifies the locus, so a missing
// call must still take its place in the line.
void write_snp_matrix(const LocusBlock& block, const SampleAssignment& samples, OutputFile& out) {
    std::string line;
    for (int slot = 0; slot < block.slots; ++slot) {
        out.put_int(samples.individual_of_slot[slot]);
        out.put(' ');
        out.put_int(samples.population_of_slot[slot] + 1);
        line.clear();
        for (std::size_t i = 0; i < block.size(); ++i) {
            const int8_t code = block.code(i, slot);
            if (code < 0) {
                line += " -1";
            } else {
                line += ' ';
                // One digit is enough, as the codes are 0, 1 and 2; codes of 10 or more would give
                // a wrong character.
                line += static_cast<char>('0' + code);
            }
        }
        out.put(line);
        out.put('\n');
    }
}

void write_locus_table_header(OutputFile& out) { out.put("locus\tCHROM\tPOS\tID\tREF\tALT\n"); }

void write_locus_rows(const LocusBlock& block, long first_number, OutputFile& out) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        const LocusName& n = block.names[i];
        // With first_number 5001 the third locus gets 5003 here, while the genotype file of the
        // same block calls it 3.
        out.put(first_number + static_cast<long>(i));
        out.put('\t');
        out.put(n.chrom);
        out.put('\t');
        out.put(static_cast<long>(n.pos));
        out.put('\t');
        out.put(n.id);
        out.put('\t');
        out.put(n.ref);
        out.put('\t');
        out.put(n.alt);
        out.put('\n');
    }
}

// names and samples_in_population are read with the same index, so both must follow the same
// population numbering.
void write_population_table(const std::vector<std::string>& names, const SampleAssignment& samples,
                            OutputFile& out) {
    out.put("population\tname\tsamples\n");
    for (std::size_t j = 0; j < names.size(); ++j) {
        out.put(static_cast<long>(j + 1));
        out.put('\t');
        out.put(names[j]);
        out.put('\t');
        out.put_int(samples.samples_in_population[j]);
        out.put('\n');
    }
}

// Rows follow the slot order, as the lines of write_snp_matrix do, so row n names the sample
// behind matrix line n.
void write_sample_table(const SampleAssignment& samples, OutputFile& out) {
    out.put("population\tindividual\tsample\n");
    for (std::size_t slot = 0; slot < samples.name_of_slot.size(); ++slot) {
        out.put_int(samples.population_of_slot[slot] + 1);
        out.put('\t');
        out.put_int(samples.individual_of_slot[slot]);
        out.put('\t');
        out.put(samples.name_of_slot[slot]);
        out.put('\n');
    }
}

void write_chunk_list(const std::vector<ChunkEntry>& chunks, OutputFile& out) {
    out.put("chunk\tdata\tloci_table\tfirst_locus\tloci\n");
    for (const ChunkEntry& c : chunks) {
        out.put(c.chunk);
        out.put('\t');
        out.put(c.data_file);
        out.put('\t');
        out.put(c.locus_file);
        out.put('\t');
        out.put(c.first_locus);
        out.put('\t');
        out.put(c.loci);
        out.put('\n');
    }
}

}  // namespace tarnwick
