// Long options take their value from the next argument or after '='; an
// option that is not known, a missing value or a value out of range is
// refused with a message that names the option.
#include "vcf/vcf_options.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "numbers/strict_number.hpp"
#include "vcf/text_numbers.hpp"

namespace tarnwick {

namespace {

// Shown by --help and after the error for an empty command line. The ranges given here, such as 0
// to 0.5 for --min-maf or 1 to 1000000 for a pool size, are written again in parse_convert and
// pool_sizes_option, so a limit has to be changed in both places.
const char usage_text[] =
    "Usage: tarnwick-vcf IN.vcf[.gz]|IN.bcf --pops MAP --out PREFIX [options]\n"
    "       tarnwick-vcf IN.vcf[.gz]|IN.bcf|IN.sync --pools SIZES --out PREFIX [options]\n"
    "       tarnwick-vcf --bfile PLINK --pops MAP|--pops-from-fam --out PREFIX [options]\n"
    "       tarnwick-vcf merge PREFIX --out TABLE [--results DIR]\n"
    "\n"
    "Converts the genotype calls of a VCF or BCF file, or of a PLINK 1 binary\n"
    "fileset (PLINK.bed, PLINK.bim, PLINK.fam), into tarnwick's input:\n"
    "PREFIX.txt (allele counts per population, or with --snp the SNP genotype\n"
    "matrix), PREFIX_loci.tsv (locus number, CHROM, POS, ID, REF, ALT) and\n"
    "PREFIX_pops.tsv (population number, name, sample count). With --snp,\n"
    "PREFIX_samples.tsv gives the sample behind each matrix line.\n"
    "\n"
    "MAP has two white-space separated columns, sample name and population\n"
    "name, one line per sample; populations are numbered in the order they\n"
    "first appear. Samples of the VCF that MAP does not list are left out.\n"
    "\n"
    "A PLINK fileset gives its samples by the sample ID (column 2 of the .fam\n"
    "file) and its variants by the .bim file: allele 2 is taken as REF and\n"
    "allele 1 as ALT, so --snp counts the copies of allele 1, as PLINK does.\n"
    "\n"
    "Pooled sequencing (--pools): each sample is a pool of individuals, and\n"
    "PREFIX.txt holds per population and locus the read depth and the reads\n"
    "of the counted allele, ALT (as --snp counts ALT copies). From a VCF, the\n"
    "reads are its AD field (biallelic SNPs). From a sync file (IN.sync: CHROM,\n"
    "POS, REF, then one A:T:C:G:N:del field of read counts per pool), the two\n"
    "alleles are the two most read of A, T, C, G over the pools; the one that\n"
    "is not REF is counted; sites where REF is not one of them, or where a\n"
    "third allele has at least --min-minor-reads reads, are skipped. The pools\n"
    "of a sync file are named pool1, pool2, ... Without --pops every pool is a\n"
    "population of its own; a map gives each population exactly one pool.\n"
    "\n"
    "Options:\n"
    "  --pops MAP          population map (required, but see --pops-from-fam)\n"
    "  --bfile PLINK       read PLINK.bed, PLINK.bim and PLINK.fam instead of a\n"
    "                      VCF (variant-major .bed files)\n"
    "  --pops-from-fam     with --bfile: the family ID (column 1 of the .fam\n"
    "                      file) names the population of each sample\n"
    "  --out PREFIX        prefix of the files written (required)\n"
    "  --snp               write the SNP genotype matrix (ALT copies 0/1/2,\n"
    "                      -1 for a missing call; needs diploid calls) for\n"
    "                      tarnwick -snp, instead of allele counts\n"
    "  --multiallelic      keep SNPs with more than two alleles as loci with K\n"
    "                      alleles (allele counts only)\n"
    "  --min-maf X         skip sites whose minor allele frequency is below X,\n"
    "                      in [0, 0.5] (default 0)\n"
    "  --max-missing X     skip sites whose share of missing calls (pooled:\n"
    "                      of missing pools) is above X, in [0, 1] (default 1)\n"
    "  --chunk N           write the loci in files of N loci each:\n"
    "                      PREFIX.part1.txt, PREFIX.part1_loci.tsv, ... and\n"
    "                      PREFIX_chunks.tsv, the list of chunks for merge\n"
    "  --pools SIZES       pooled reads: individuals pooled (1 to 1000000), one\n"
    "                      value for every pool or one per population, in\n"
    "                      population order, separated by commas\n"
    "  --min-depth N       pooled: a pool with fewer than N reads of the two\n"
    "                      alleles is missing data at the site (default 1)\n"
    "  --min-minor-reads N pooled: skip sites whose minor allele has fewer\n"
    "                      than N reads summed over the pools (default 2)\n"
    "  --threads N         extra threads to decompress a VCF or BCF input\n"
    "                      (default 0)\n"
    "  --quiet             no progress lines on the standard error\n"
    "  --help              show this text and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "merge joins the per-locus results of the chunks, run as\n"
    "'tarnwick -od DIR PREFIX.partK.txt', into one table with the global locus\n"
    "numbers and names (locus, CHROM, POS, ID, REF, ALT, prob, log10(PO),\n"
    "alpha, fst):\n"
    "  --out TABLE         the merged table (required)\n"
    "  --results DIR       folder of the chunks' _fst.txt files (default: the\n"
    "                      folder of PREFIX)\n"
    "\n"
    "Exit status 0 on success, 1 on any error; files are written under\n"
    "temporary names and renamed only when all of them are complete.\n";

// The arguments one by one, with the value of the option just read.
class ArgumentCursor {
public:
    // The cursor keeps a reference to args, which must outlive it and stay unchanged. start is the
    // first argument to read: 1 for merge, to skip the command word, and 0 for a conversion.
    explicit ArgumentCursor(const std::vector<std::string>& args, std::size_t start) : args_(args), next_(start) {}

    bool done() const { return next_ >= args_.size(); }

    // The next argument; an option written "--name=value" is split, and the
    // value kept for value().
    std::string_view take() {
        // The index is not checked, so done() must be false before the call. The view returned
        // points into args_ and stays valid after later calls.
        std::string_view word = args_[next_++];
        // Dropped so that a value the previous option did not use cannot pass to this one.
        inline_value_.reset();
        // Only words with two leading dashes are split, so a file named a=b.vcf stays whole. The
        // split is at the first '=': --out=x=y gives the option --out and the value x=y.
        if (word.size() > 2 && word.substr(0, 2) == "--") {
            const std::size_t eq = word.find('=');
            if (eq != std::string_view::npos) {
                inline_value_.emplace(word.substr(eq + 1));
                word = word.substr(0, eq);
            }
        }
        return word;
    }

    bool has_inline_value() const { return inline_value_.has_value(); }

    // The value of `option`: after '=' or the next argument.
    bool value(std::string_view option, std::string& value, std::string& error) {
        // A value after '=' takes precedence, and the next argument then stays in place for the
        // next take().
        if (inline_value_) {
            value = *inline_value_;
            inline_value_.reset();
            return true;
        }
        if (done()) {
            error = "option " + std::string(option) + " needs a value";
            return false;
        }
        // The argument is taken whatever it looks like, so a value may begin with a dash. Moving
        // next_ past it keeps the parsing loop from reading it as an option or a file name.
        value = args_[next_++];
        return true;
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_;
    // Without a value no '=' was written; an empty string means that nothing followed the '='. The
    // difference lets flag_option refuse --snp= as well.
    std::optional<std::string> inline_value_;
};

// Both bounds are allowed values. target is written only after every check, so a refused option
// leaves it as it was: --min-maf 0.7 against 0 to 0.5 fails on x > high and min_maf keeps its
// value.
bool real_option(ArgumentCursor& cursor, std::string_view option, double low, double high, double& target,
                 std::string& error) {
    std::string text;
    if (!cursor.value(option, text, error)) return false;
    double x = 0.0;
    if (!parse_strict_decimal(text, x) || x < low || x > high) {
        error = "option " + std::string(option) + ": '" + text + "' is not a number in [" + shortest_text(low) +
                ", " + shortest_text(high) + "]";
        return false;
    }
    target = x;
    return true;
}

// Works like real_option, but parse_long does the range check itself; the message repeats the same
// two bounds.
bool long_option(ArgumentCursor& cursor, std::string_view option, long low, long high, long& target,
                 std::string& error) {
    std::string text;
    if (!cursor.value(option, text, error)) return false;
    long x = 0;
    if (!parse_long(text, low, high, x)) {
        error = "option " + std::string(option) + ": '" + text + "' is not an integer from " + std::to_string(low) +
                " to " + std::to_string(high);
        return false;
    }
    target = x;
    return true;
}

// Reads straight into target, so an empty value has already replaced the old one when the error is
// returned. An empty value, as from --out=, must be refused here because the later checks take an
// empty string to mean that the option was not given.
bool text_option(ArgumentCursor& cursor, std::string_view option, std::string& target, std::string& error) {
    if (!cursor.value(option, target, error)) return false;
    if (target.empty()) {
        error = "option " + std::string(option) + " needs a non-empty value";
        return false;
    }
    return true;
}

// The cursor is const because a flag consumes nothing: in "--snp in.vcf" the file name is left for
// the next turn of the loop. Only a value joined with '=' can be recognised as misplaced.
bool flag_option(const ArgumentCursor& cursor, std::string_view option, bool& target, std::string& error) {
    if (cursor.has_inline_value()) {
        error = "option " + std::string(option) + " takes no value";
        return false;
    }
    target = true;
    return true;
}

// The last branch of both parsers, reached when no option name matched. what is the wording for
// the positional argument in the message, an input file or a chunk prefix.
bool unknown_or_extra(std::string_view word, std::string& positional, const char* what, std::string& error) {
    // A lone "-" is not an option and becomes the positional argument. take() has already cut off
    // any value, so the message for --foo=3 names --foo.
    if (word.size() > 1 && word[0] == '-') {
        error = "unknown option " + std::string(word) + " (tarnwick-vcf --help lists the options)";
        return false;
    }
    // An option given twice keeps its last value, but a second positional argument is an error
    // that quotes both.
    if (!positional.empty()) {
        error = "more than one " + std::string(what) + " given: '" + positional + "' and '" + std::string(word) + "'";
        return false;
    }
    positional = std::string(word);
    return true;
}

// --help and --version end the parsing wherever they stand.
std::optional<Command> early_command(std::string_view word) {
    // Any other word gives an empty result, so the parsers can use the call as the condition of
    // their first branch.
    if (word == "--help" || word == "-h") return Command::help;
    if (word == "--version" || word == "-version") return Command::version;
    return std::nullopt;
}

// The ending needs at least one character before it: in.sync matches, a bare .sync does not. The
// size test comes first because the subtraction after it would wrap for a shorter text. Case
// matters, so in.SYNC does not match.
bool ends_with(const std::string& text, const std::string& ending) {
    return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// --pools 50 or --pools 50,40,30: whole numbers of individuals.
bool pool_sizes_option(ArgumentCursor& cursor, std::string_view option, std::vector<int>& target,
                       std::string& error) {
    std::string text;
    if (!cursor.value(option, text, error)) return false;
    // Collected apart from target, so that a bad item leaves target alone and a second --pools
    // replaces the first list instead of adding to it.
    std::vector<int> sizes;
    std::size_t start = 0;
    for (;;) {
        // For 50,40,30 the commas are found at 2 and 5, so the items start at 0, 3 and 6; the last
        // search finds none and ends the loop. A trailing comma leaves an empty last item, which
        // goes to parse_long like the others.
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long n = 0;
        if (!parse_long(item, 1, 1000000, n)) {
            error = "option " + std::string(option) + ": '" + item +
                    "' is not a pool size, a whole number of individuals from 1 to 1000000";
            return false;
        }
        sizes.push_back(static_cast<int>(n));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    target = sizes;
    return true;
}

// The options that pooled reads take or exclude.
bool check_pooled_options(const ConvertOptions& o, bool min_maf_given, bool pooled_filter_given, std::string& error) {
    // Without pooled reads, a sync input and the two read filters are refused, since both have a
    // use only with --pools. Everything after this block concerns pooled runs.
    if (!o.pooled()) {
        if (o.sync_input()) {
            error = o.input + " is a sync file of pooled reads: give the pool sizes with --pools";
            return false;
        }
        if (pooled_filter_given) {
            error = "options --min-depth and --min-minor-reads filter pooled reads: they need --pools";
            return false;
        }
        return true;
    }
    // Picks the first conflicting option in this order, so the message names one even when several
    // were given; nullptr means no conflict. --max-missing and --pops are not listed because they
    // also apply to pools.
    const char* excluded = o.snp ? "--snp" : o.multiallelic ? "--multiallelic" : !o.bfile.empty() ? "--bfile"
                         : o.pops_from_fam ? "--pops-from-fam" : min_maf_given ? "--min-maf" : nullptr;
    if (excluded != nullptr) {
        error = std::string("options --pools and ") + excluded +
                " exclude each other: pooled reads are two alleles' read counts (filtered by --min-depth and "
                "--min-minor-reads)";
        return false;
    }
    return true;
}

// Reads all the arguments first and checks how they fit together afterwards, so the options may
// come in any order. When it returns true with early set to help or version, o may be incomplete
// and has not been checked.
bool parse_convert(const std::vector<std::string>& args, ConvertOptions& o, Command& early, std::string& error) {
    ArgumentCursor cursor(args, 0);
    // These record that an option was written, which its value cannot show: --min-maf 0 equals the
    // default, yet it conflicts with --pools all the same.
    bool min_maf_given = false, pooled_filter_given = false;
    while (!cursor.done()) {
        const std::string_view word = cursor.take();
        bool ok = true;
        // Returns ahead of the checks below, so --help needs neither an input nor --out. A faulty
        // option that stands before it is still reported, because the loop ends there first.
        if (const std::optional<Command> c = early_command(word)) {
            early = *c;
            return true;
        } else if (word == "--pops") {
            ok = text_option(cursor, word, o.pops, error);
        } else if (word == "--out") {
            ok = text_option(cursor, word, o.out, error);
        } else if (word == "--bfile") {
            ok = text_option(cursor, word, o.bfile, error);
        } else if (word == "--pops-from-fam") {
            ok = flag_option(cursor, word, o.pops_from_fam, error);
        } else if (word == "--snp") {
            ok = flag_option(cursor, word, o.snp, error);
        } else if (word == "--multiallelic") {
            ok = flag_option(cursor, word, o.multiallelic, error);
        } else if (word == "--quiet") {
            ok = flag_option(cursor, word, o.quiet, error);
        } else if (word == "--min-maf") {
            ok = real_option(cursor, word, 0.0, 0.5, o.min_maf, error);
            min_maf_given = true;
        } else if (word == "--max-missing") {
            ok = real_option(cursor, word, 0.0, 1.0, o.max_missing, error);
        } else if (word == "--pools") {
            ok = pool_sizes_option(cursor, word, o.pools, error);
        } else if (word == "--min-depth") {
            ok = long_option(cursor, word, 1, 100000000L, o.min_depth, error);
            pooled_filter_given = true;
        } else if (word == "--min-minor-reads") {
            ok = long_option(cursor, word, 0, 1000000000L, o.min_minor_reads, error);
            pooled_filter_given = true;
        } else if (word == "--chunk") {
            ok = long_option(cursor, word, 1, 1000000000L, o.chunk, error);
        } else if (word == "--threads") {
            // long_option fills a long; the range 0 to 256 makes the conversion to int exact.
            long n = 0;
            ok = long_option(cursor, word, 0, 256, n, error);
            o.threads = static_cast<int>(n);
        } else {
            ok = unknown_or_extra(word, o.input, "input file", error);
        }
        if (!ok) return false;
    }
    // Once this check and the next have passed, exactly one of input and bfile is set, and the
    // later checks can use bfile alone to tell a fileset from a single file.
    if (!o.input.empty() && !o.bfile.empty()) {
        error = "give either an input file or --bfile, not both ('" + o.input + "' and --bfile " + o.bfile + ")";
        return false;
    }
    if (o.input.empty() && o.bfile.empty()) {
        error = "no input file given (tarnwick-vcf --help shows the usage)";
        return false;
    }
    const std::string bed = ".bed";
    // Catches data.bed given as the input file and proposes --bfile data, the name without its
    // ending, because a fileset is named by its common prefix.
    if (o.input.size() > bed.size() && o.input.compare(o.input.size() - bed.size(), bed.size(), bed) == 0) {
        error = o.input + " looks like a PLINK 1 binary file: read a fileset with --bfile " +
                o.input.substr(0, o.input.size() - bed.size());
        return false;
    }
    if (o.pops_from_fam && o.bfile.empty()) {
        error = "option --pops-from-fam needs a PLINK fileset (--bfile): a VCF has no family IDs";
        return false;
    }
    if (o.pops_from_fam && !o.pops.empty()) {
        error = "options --pops and --pops-from-fam exclude each other: give one source of populations";
        return false;
    }
    // Comes before the check for --pops so that a sync file given without --pools is told about
    // --pools, and not about a missing population map it may not need.
    if (!check_pooled_options(o, min_maf_given, pooled_filter_given, error)) return false;
    // Pooled runs may do without a map, since each pool can be a population of its own.
    if (o.pops.empty() && !o.pops_from_fam && !o.pooled()) {
        error = "option --pops MAP is required: the population of every sample";
        return false;
    }
    if (o.out.empty()) {
        error = "option --out PREFIX is required";
        return false;
    }
    // Concerns genotype calls only: with --pools, check_pooled_options has already refused either
    // option.
    if (o.snp && o.multiallelic) {
        error = "options --snp and --multiallelic exclude each other: the SNP matrix holds two alleles per locus";
        return false;
    }
    return true;
}

// Follows the same pattern as parse_convert with fewer options: --help or --version returns at
// once, and the required arguments are checked after the loop. --results is optional, so its
// absence is not an error.
bool parse_merge(const std::vector<std::string>& args, MergeOptions& o, Command& early, std::string& error) {
    ArgumentCursor cursor(args, 1);
    while (!cursor.done()) {
        const std::string_view word = cursor.take();
        bool ok = true;
        if (const std::optional<Command> c = early_command(word)) {
            early = *c;
            return true;
        } else if (word == "--out") {
            ok = text_option(cursor, word, o.out, error);
        } else if (word == "--results") {
            ok = text_option(cursor, word, o.results, error);
        } else {
            // The positional argument is the PREFIX that the chunked conversion was given as
            // --out, while --out here names the merged table.
            ok = unknown_or_extra(word, o.prefix, "chunk prefix", error);
        }
        if (!ok) return false;
    }
    if (o.prefix.empty()) {
        error = "merge: no PREFIX given (the --out PREFIX of the chunked conversion)";
        return false;
    }
    if (o.out.empty()) {
        error = "merge: option --out TABLE is required";
        return false;
    }
    return true;
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, ParsedCommandLine& parsed, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse into the same object remains.
    parsed = ParsedCommandLine{};
    if (args.empty()) {  // a usage error, as for the other programs
        error = "no input file given";
        return false;
    }
    // convert stands for "no early command" here, for a merge too; the parsers change it only for
    // --help and --version.
    Command early = Command::convert;
    bool ok = false;
    // merge is a command only as the first argument. Later it is an ordinary word, and an input
    // file of that name can be given as ./merge.
    if (args[0] == "merge") {
        parsed.command = Command::merge;
        ok = parse_merge(args, parsed.merge, early, error);
    } else {
        parsed.command = Command::convert;
        ok = parse_convert(args, parsed.convert, early, error);
    }
    // The early command replaces the one set above, so "merge --help" ends as help. After a failed
    // parse the command is left alone, and the caller should look at error instead.
    if (ok && (early == Command::help || early == Command::version)) parsed.command = early;
    return ok;
}

// Points to a constant array that lasts as long as the program, so the caller has nothing to free.
const char* vcf_usage_text() { return usage_text; }

// Judges by the file name alone, without opening the file; a compressed in.sync.gz does not count
// as a sync file.
bool ConvertOptions::sync_input() const { return ends_with(input, ".sync"); }

}  // namespace tarnwick
