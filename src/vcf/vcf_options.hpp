// The command line of tarnwick-vcf: the conversion (the default command) and
// the `merge` command that joins the per-locus results of chunked runs.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct ConvertOptions {
    std::string input;         // VCF, bgzipped VCF or BCF
    std::string bfile;         // or the prefix of a PLINK 1 binary fileset
    std::string pops;          // population map: sample name, population name
    bool pops_from_fam = false;  // PLINK: the family ID of the .fam is the population
    std::string out;           // output prefix
    bool snp = false;          // SNP genotype matrix instead of allele counts
    bool multiallelic = false; // keep SNPs with more than two alleles as K-allele loci
    double min_maf = 0.0;      // keep sites whose minor allele frequency is at least this
    double max_missing = 1.0;  // keep sites whose share of missing calls is at most this
    long chunk = 0;            // loci per output file; 0 writes one file
    int threads = 0;           // extra decompression threads for htslib
    bool quiet = false;        // no progress lines
    // Pooled reads: each sample (a VCF sample or a sync column) is one pool,
    // and these are the individuals pooled, one for all or one per population.
    std::vector<int> pools;
    long min_depth = 1;        // a pool read fewer times than this is missing data
    long min_minor_reads = 2;  // skip sites whose minor allele has fewer reads over the pools

    bool pooled() const { return !pools.empty(); }
    // A sync file of pooled read counts, by its name.
    bool sync_input() const;

    // The input as messages name it: the VCF file or PREFIX.bed.
    std::string input_name() const { return bfile.empty() ? input : bfile + ".bed"; }
};

struct MergeOptions {
    std::string prefix;   // the --out PREFIX of the chunked conversion
    std::string results;  // folder of the chunks' result files; empty: PREFIX's folder
    std::string out;      // merged table
};

enum class Command { convert, merge, help, version };

struct ParsedCommandLine {
    Command command = Command::help;
    ConvertOptions convert;
    MergeOptions merge;
};

// Parses argv (without the program name). Returns false with a one-line
// message naming the option at fault.
[[nodiscard]] bool parse_command_line(const std::vector<std::string>& args, ParsedCommandLine& parsed,
                                      std::string& error);

// The usage text of both commands.
const char* vcf_usage_text();

}  // namespace tarnwick
