// The command line of tarnwick-simulate: long options with their value in
// the next argument or after '=', a few short aliases, and every value
// checked against its range with a message that names the option.
#include "simulate/simulate_options.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "numbers/strict_number.hpp"

namespace tarnwick {

namespace {

// Plain text that nothing checks against the code: the ranges repeat those passed in
// read_settings, read_populations and read_intensity_model, and the defaults repeat those of
// SimulationSettings, IntensityModel and read_settings. A range or default changed in one place
// has to be changed in the other too.
const char usage_text[] =
    "Usage: tarnwick-simulate --kind KIND --output PREFIX [options]\n"
    "\n"
    "Simulates a data set under tarnwick's model and writes PREFIX.txt, the\n"
    "input file, and PREFIX_truth.tsv, the truth: one row per locus with its\n"
    "number, whether it is selected (0/1), its locus effect alpha and its Fst\n"
    "(the mean over populations of 1/(1 + theta)). For locus i and population\n"
    "j, theta = exp(-(alpha_i + beta_j)) with beta_j = ln(Fst_j / (1 - Fst_j)),\n"
    "and alpha_i = 0 at neutral loci.\n"
    "\n"
    "Required:\n"
    "  -k, --kind KIND        codominant  allele counts (genotype file)\n"
    "                         dominant    band counts (genotype file)\n"
    "                         snp         SNP genotype codes 0, 1, 2 (matrix\n"
    "                                     file; run tarnwick with -snp)\n"
    "                         intensity   band intensities (matrix file)\n"
    "                         pool        read counts of pooled individuals\n"
    "                                     (pooled-reads file); also writes\n"
    "                                     PREFIX_pool_counts.txt, the pools'\n"
    "                                     true allele counts (genotype file)\n"
    "  -o, --output PREFIX    prefix of the files written\n"
    "\n"
    "Model. LIST is one value for every population, or one per population\n"
    "separated by commas.\n"
    "      --loci N           number of loci, 1 to 1000000 (default 100)\n"
    "      --populations J    number of populations, 1 to 1000 (default: the\n"
    "                         length of a LIST with several values, else 4)\n"
    "      --fst LIST         population Fst, in [0.001, 0.999] (default 0.1)\n"
    "      --selected SHARE   share of loci under selection, in [0, 1]\n"
    "                         (default 0.05): round(SHARE x loci) loci,\n"
    "                         chosen at random\n"
    "      --pos-share SHARE  share of the selected loci that get --alpha-pos;\n"
    "                         the others get --alpha-neg; in [0, 1]\n"
    "                         (default 0.5)\n"
    "      --alpha-pos A      locus effect of loci under divergent selection,\n"
    "                         in (0, 5] (default 2)\n"
    "      --alpha-neg A      locus effect of loci under balancing selection,\n"
    "                         in [-5, 0) (default -1.5)\n"
    "      --sample-size LIST gene copies (codominant) or individuals (other\n"
    "                         kinds but pool) per population, 1 to 100000\n"
    "                         (default 50)\n"
    "      --alleles K        codominant: alleles per locus, 2 to 100\n"
    "                         (default 2)\n"
    "      --pool-size LIST   pool: individuals pooled per population (2 gene\n"
    "                         copies each), 1 to 100000 (default 50)\n"
    "      --coverage MEAN    pool: mean read depth per locus and population,\n"
    "                         in (0, 10000] (default 50)\n"
    "      --coverage-dispersion K\n"
    "                         pool: size K of the depth's negative binomial\n"
    "                         (variance MEAN + MEAN^2 / K), in [0.5, 1000000]\n"
    "                         (default 10); reads of the counted allele are\n"
    "                         Binomial(depth, pool count / 2 pool size)\n"
    "      --fis LIST         dominant, snp, intensity: Fis per population,\n"
    "                         in [-1, 1] (default 0); a negative Fis is held,\n"
    "                         where a population frequency g cannot carry it,\n"
    "                         at -min(g, 1-g) / max(g, 1-g)\n"
    "      --ancestral RANGES dominant, snp, intensity, pool: ancestral\n"
    "                         frequency of the counted (band) allele, uniform\n"
    "                         on LO:HI with 0 < LO <= HI < 1; several ranges\n"
    "                         separated by commas make a mixture, each locus\n"
    "                         drawing its range at random, each as likely\n"
    "                         (give a range twice to weight it; default:\n"
    "                         uniform on (0, 1))\n"
    "      --missing SHARE    snp, intensity: share of values written as\n"
    "                         missing (-1), in [0, 1) (default 0)\n"
    "      --frequencies      dominant, snp, intensity, pool: also write\n"
    "                         PREFIX_frequencies.tsv, the frequencies drawn for\n"
    "                         the counted allele: one row per locus with its\n"
    "                         number, its ancestral frequency and that of every\n"
    "                         population (takes no value; the other files and\n"
    "                         every draw are the same without it)\n"
    "      --vcf              snp: also write the genotypes as PREFIX.vcf, one\n"
    "                         SNP per locus (CHROM sim, POS and ID the locus\n"
    "                         number, ALT the counted allele), and the\n"
    "                         population map PREFIX_pops.txt for tarnwick-vcf\n"
    "                         --pops (takes no value; the other files and\n"
    "                         every draw are the same without it). The other\n"
    "                         kinds draw counts per population, not the\n"
    "                         genotypes of individuals\n"
    "\n"
    "Band intensities (intensity only), on the scale of the locus maximum:\n"
    "      --threshold T      absent bands lie below T, in (0, 1) (default 0.1)\n"
    "      --mu M             heterozygote location, in (T, 1) (default 0.5)\n"
    "      --delta D          shift of the band-homozygote location above M,\n"
    "                         in (0, 1 - M] (default 0.3)\n"
    "      --sigma1 S         heterozygote scale, in (0, 1] (default 0.05)\n"
    "      --sigma2 S         band-homozygote scale, in (0, 1] (default 0.05)\n"
    "      --scale X          raw units written for intensity 1, in\n"
    "                         (0, 1000000] (default 1000)\n"
    "\n"
    "Other:\n"
    "  -s, --seed S           seed of the generator, 0 to 4294967295\n"
    "                         (default 1)\n"
    "  -h, --help             show this text and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "An option takes its value from the next argument or after '='\n"
    "(--fst=0.1,0.2); given twice, its last value counts. Exit status 0 on\n"
    "success; 1 on any error, and then no file is written.\n";

constexpr const char* program = "tarnwick-simulate";

// At most this many stored values (loci x populations x alleles for
// codominant data, loci x populations for dominant data, loci x individuals
// for the matrix kinds, loci x populations x 4 for pools), so that a data
// set always fits in memory.
constexpr double max_values = 1.0e7;

// The enumerator's value is the bit position, so codominant is 1, dominant 2, snp 4, intensity 8
// and pool 16. This relies on SimKind counting up from 0 without gaps.
constexpr unsigned kind_bit(SimKind k) { return 1u << static_cast<unsigned>(k); }
// Must equal the number of enumerators in SimKind: it sizes kind_names, bounds the loops over
// kinds and sets the width of all_kinds.
constexpr unsigned kind_count = 5;
// With five kinds this is 32 - 1 = 31, one bit set for each.
constexpr unsigned all_kinds = (1u << kind_count) - 1;
// The kinds for which --fis applies: 2 + 4 + 8 = 14. Pools are left out because their gene copies
// are drawn directly from the frequencies, without genotypes.
constexpr unsigned genotype_kinds = kind_bit(SimKind::dominant) | kind_bit(SimKind::snp) | kind_bit(SimKind::intensity);
constexpr unsigned biallelic_kinds = genotype_kinds | kind_bit(SimKind::pool);
constexpr unsigned matrix_kinds = kind_bit(SimKind::snp) | kind_bit(SimKind::intensity);

// One row drives two steps: collect uses the names and the flag to split argv, and
// check_kind_options uses the kinds mask to refuse options that do not fit the data kind.
struct OptionInfo {
    const char* name;   // long name, without the dashes
    char short_name;    // 0 when none
    unsigned kinds;     // data kinds that use it
    // The initializer lets rows of options that take a value leave this field out.
    bool flag = false;  // takes no value: given or not
};

// A new option needs a row here, or collect reports it as unknown, and a matching read in
// read_settings, or its value has no effect. Help and version are absent because collect handles
// them before any lookup. The sample-size and pool-size masks do not overlap (31 without 16 is 15,
// against 16), which matters because both fill the same sample_size vector.
const OptionInfo option_table[] = {
    {"kind", 'k', all_kinds},
    {"output", 'o', all_kinds},
    {"loci", 0, all_kinds},
    {"populations", 0, all_kinds},
    {"fst", 0, all_kinds},
    {"selected", 0, all_kinds},
    {"pos-share", 0, all_kinds},
    {"alpha-pos", 0, all_kinds},
    {"alpha-neg", 0, all_kinds},
    {"sample-size", 0, all_kinds & ~kind_bit(SimKind::pool)},
    {"pool-size", 0, kind_bit(SimKind::pool)},
    {"coverage", 0, kind_bit(SimKind::pool)},
    {"coverage-dispersion", 0, kind_bit(SimKind::pool)},
    {"alleles", 0, kind_bit(SimKind::codominant)},
    {"fis", 0, genotype_kinds},
    {"ancestral", 0, biallelic_kinds},
    {"missing", 0, matrix_kinds},
    {"frequencies", 0, biallelic_kinds, true},
    {"vcf", 0, kind_bit(SimKind::snp), true},
    {"threshold", 0, kind_bit(SimKind::intensity)},
    {"mu", 0, kind_bit(SimKind::intensity)},
    {"delta", 0, kind_bit(SimKind::intensity)},
    {"sigma1", 0, kind_bit(SimKind::intensity)},
    {"sigma2", 0, kind_bit(SimKind::intensity)},
    {"scale", 0, kind_bit(SimKind::intensity)},
    {"seed", 's', all_kinds},
};

// Indexed by the numeric value of SimKind, so the order must be that of the enumerators: read_kind
// turns an index into a kind and check_kind_options does the reverse.
const char* const kind_names[kind_count] = {"codominant", "dominant", "snp", "intensity", "pool"};

// Matches the whole name only, so an abbreviation such as --sample is not taken for --sample-size.
// The result points into option_table and stays valid for the whole run; null means no such
// option.
const OptionInfo* find_long(const std::string& name) {
    for (const OptionInfo& o : option_table) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

const OptionInfo* find_short(char c) {
    for (const OptionInfo& o : option_table) {
        // Rows without an alias hold 0, which is skipped so that it can never count as a match.
        if (o.short_name != 0 && c == o.short_name) return &o;
    }
    return nullptr;
}

// The raw values given, by long name; a later occurrence replaces an earlier.
using GivenOptions = std::map<std::string, std::string>;

// Starts a message with the program name and returns the stream, so the caller appends the rest
// and must end the line itself.
std::ostream& fail(std::ostream& err) { return err << program << ": "; }

// Splits argv into option values, left to right. Returns run, help or
// usage_error.
ParseOutcome collect(int argc, const char* const* argv, GivenOptions& given, std::ostream& err) {
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        // Tested only where an option is expected, and it ends the scan at once: an error further
        // left is reported first, and anything further right is not looked at. In '--kind --help'
        // the second word has already been consumed as the value of --kind, so no help is shown.
        if (arg == "-h" || arg == "--help") return ParseOutcome::help;
        if (arg == "--version" || arg == "-version") return ParseOutcome::version;
        const OptionInfo* info = nullptr;
        std::string value;
        // Kept apart from value so that '--output=' counts as an empty value given, instead of
        // swallowing the next argument. read_settings then refuses the empty prefix.
        bool has_value = false;
        // The size test keeps a bare '--' out of this branch; it falls to the short-option branch,
        // finds no alias '-' and is reported as unknown.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::size_t eq = arg.find('=');
            // For '--fst=0.1,0.2' the '=' is at index 5, so the name is the 5 - 2 = 3 characters
            // after the dashes and the value is '0.1,0.2'. Only the first '=' splits, so a value
            // may contain others.
            info = find_long(arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                has_value = true;
            }
        } else if (arg.size() == 2 && arg[0] == '-') {
            // An alias stands alone and takes its value from the next argument. Joined forms such
            // as '-s5' or '-s=5' match no branch, leave info null and are reported as unknown
            // options.
            info = find_short(arg[1]);
        } else if (arg.empty() || arg[0] != '-') {
            // Reached by an empty argument or a word without a leading dash. A lone '-' passes
            // this test and is reported below as an unknown option.
            fail(err) << "unexpected argument '" << arg << "'\n";
            return ParseOutcome::usage_error;
        }
        if (info == nullptr) {
            fail(err) << "unknown option '" << arg << "'\n";
            return ParseOutcome::usage_error;
        }
        if (info->flag) {
            if (has_value) {
                fail(err) << "option --" << info->name << " takes no value\n";
                return ParseOutcome::usage_error;
            }
        } else if (!has_value) {
            // The next argument is the value even when it starts with a dash,
            // so that --alpha-neg -1.5 works.
            if (a + 1 >= argc) {
                fail(err) << "option --" << info->name << " needs a value\n";
                return ParseOutcome::usage_error;
            }
            // The increment consumes the value, so the loop does not go on to read it as an
            // option.
            value = argv[++a];
        }
        // Keyed by the long name, so -s and --seed share one entry and the later one wins. A flag
        // is stored with an empty value, as only its presence is tested.
        given[info->name] = value;
    }
    return ParseOutcome::run;
}

// Numbers in messages: integers without an exponent, others as %g.
std::string number_text(double x) {
    char buf[64];
    // Below 1e15 a double holds every integer exactly, so %.0f prints true digits: 10000000
    // appears in full where %g would give 1e+07. An infinity fails the second test and goes to %g.
    if (x == std::floor(x) && std::fabs(x) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", x);
    } else {
        std::snprintf(buf, sizeof buf, "%g", x);
    }
    return buf;
}

// Filled by position as lo, hi, lo_open, hi_open, so {0.0, 1.0, true, false} means (0, 1]. The two
// flags are easy to swap: true excludes the bound.
struct RealRange {
    double lo;
    double hi;
    bool lo_open;
    bool hi_open;

    // A NaN is outside every range, since each comparison with it is false.
    bool contains(double x) const {
        const bool above = lo_open ? x > lo : x >= lo;
        const bool below = hi_open ? x < hi : x <= hi;
        return above && below;
    }
    // Writes the interval with the same open and closed ends that contains tests, so a message
    // cannot disagree with the check: {0.0, 1.0, true, false} gives '(0, 1]'.
    std::string text() const {
        return std::string(lo_open ? "(" : "[") + number_text(lo) + ", " + number_text(hi) + (hi_open ? ")" : "]");
    }
};

// Always returns at least one item, and keeps empty ones: '0.1,,0.2' gives three with an empty
// middle, and a trailing comma adds an empty last item. Judging the items is left to the callers.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// Reads the values given into settings, each checked against its range.
// An option that was not given keeps the default already in place.
class ValueReader {
public:
    // Keeps references only, so both the map and the stream must outlive the reader.
    ValueReader(const GivenOptions& given, std::ostream& err) : given_(given), err_(err) {}

    bool has(const char* name) const { return given_.count(name) != 0; }
    // Throws std::out_of_range when the option was not given, so callers test has first.
    const std::string& raw(const char* name) const { return given_.at(name); }

    // Returns true and leaves out untouched when the option is absent, which lets read_settings
    // chain the reads with &&. A false result means the message has already been written.
    bool integer(const char* name, long long lo, long long hi, long long& out) const {
        if (!has(name)) return true;
        return integer_item(name, raw(name), lo, hi, out);
    }

    // The note is added to the error message where the range depends on another option, as for mu
    // and delta, since the bounds alone would not tell the user why the value was refused.
    bool real(const char* name, const RealRange& range, double& out, const char* note = nullptr) const {
        if (!has(name)) return true;
        return real_item(name, raw(name), range, out, note);
    }

    // A LIST option: one value, or one per population.
    bool real_list(const char* name, const RealRange& range, int J, std::vector<double>& out) const {
        if (!has(name)) return true;
        const std::vector<std::string> items = split_list(raw(name));
        // Collected apart from out, so a bad item in the middle of the list leaves the defaults
        // whole.
        std::vector<double> values;
        for (const std::string& item : items) {
            double x = 0.0;
            if (!real_item(name, item, range, x, nullptr)) return false;
            values.push_back(x);
        }
        return fit_list(name, values, J, out);
    }

    // The same steps as real_list for whole numbers. The cast to int requires lo and hi to fit in
    // an int; both callers pass 1 to 100000.
    bool integer_list(const char* name, long long lo, long long hi, int J, std::vector<int>& out) const {
        if (!has(name)) return true;
        const std::vector<std::string> items = split_list(raw(name));
        std::vector<int> values;
        for (const std::string& item : items) {
            long long x = 0;
            if (!integer_item(name, item, lo, hi, x)) return false;
            values.push_back(static_cast<int>(x));
        }
        return fit_list(name, values, J, out);
    }

private:
    // Takes the text rather than looking it up, so that single options and list items share one
    // check and one message. A failure leaves out unchanged.
    bool integer_item(const char* name, const std::string& text, long long lo, long long hi, long long& out) const {
        long long x = 0;
        if (!parse_strict_integer(text, lo, hi, x)) {
            fail(err_) << "option --" << name << ": '" << text << "' is not an integer in [" << lo << ", " << hi
                       << "]\n";
            return false;
        }
        out = x;
        return true;
    }

    bool real_item(const char* name, const std::string& text, const RealRange& range, double& out,
                   const char* note) const {
        double x = 0.0;
        // Text that does not parse and a number outside the range get the same message, which
        // quotes the text as given and shows the allowed interval.
        if (!parse_strict_decimal(text, x) || !range.contains(x)) {
            fail(err_) << "option --" << name << ": '" << text << "' is not a number in " << range.text();
            if (note != nullptr) err_ << "; " << note;
            err_ << "\n";
            return false;
        }
        out = x;
        return true;
    }

    // One value is repeated for every population; otherwise J are needed.
    template <typename T>
    bool fit_list(const char* name, const std::vector<T>& values, int J, std::vector<T>& out) const {
        // Covers a single population too. An empty vector does not get here, because split_list
        // yields at least one item and each accepted item adds one value.
        if (values.size() == 1) {
            out.assign(J, values[0]);
            return true;
        }
        // With J = 4, one value is repeated four times, four are taken in population order, and
        // two or three are refused rather than recycled.
        if (static_cast<int>(values.size()) != J) {
            fail(err_) << "option --" << name << ": " << values.size() << " values for " << J
                       << " populations; give 1 value or " << J << "\n";
            return false;
        }
        out = values;
        return true;
    }

    const GivenOptions& given_;
    std::ostream& err_;
};

// --ancestral LO:HI[,LO:HI...], each bound in (0, 1) and LO <= HI.
bool read_ancestral(const ValueReader& r, std::vector<FrequencyRange>& out, std::ostream& err) {
    if (!r.has("ancestral")) return true;
    std::vector<FrequencyRange> ranges;
    for (const std::string& item : split_list(r.raw("ancestral"))) {
        const std::size_t colon = item.find(':');
        double lo = 0.0, hi = 0.0;
        // The test for the colon has to come first: without one, colon + 1 would wrap round to 0
        // and the whole item would be read as the upper bound.
        const bool parsed = colon != std::string::npos && parse_strict_decimal(item.substr(0, colon), lo) &&
                            parse_strict_decimal(item.substr(colon + 1), hi);
        // LO = HI is accepted and fixes the frequency at one point. Written as a negated
        // conjunction so that a NaN bound is refused as well.
        if (!parsed || !(lo > 0.0 && lo <= hi && hi < 1.0)) {
            fail(err) << "option --ancestral: '" << item
                      << "' is not a range LO:HI of frequencies with 0 < LO <= HI < 1\n";
            return false;
        }
        // A repeated range is kept, not merged, because repeating it is how the user gives it more
        // weight.
        ranges.push_back({lo, hi});
    }
    // Assigned only once every item has passed, and it replaces the earlier list as a whole.
    out = ranges;
    return true;
}

// Number of populations: --populations, else the length of the first LIST
// option given with several values, else 4.
bool read_populations(const ValueReader& r, SimulationSettings& s) {
    // This value, not the one already in settings, is the fallback, and s.populations is
    // overwritten with the result.
    long long J = 4;
    if (r.has("populations")) {
        if (!r.integer("populations", 1, 1000, J)) return false;
    } else {
        // Only the items are counted here; their values are checked later against the J found. The
        // order of the names decides: '--fst 0.1,0.2 --fis 0,0,0' gives J = 2, and fit_list then
        // refuses the three Fis values. A list of one value says nothing about J and is passed
        // over.
        for (const char* name : {"fst", "sample-size", "pool-size", "fis"}) {
            if (!r.has(name)) continue;
            const std::size_t n = split_list(r.raw(name)).size();
            if (n > 1) {
                J = static_cast<long long>(n);
                break;
            }
        }
    }
    s.populations = static_cast<int>(J);
    return true;
}

// The entry must exist, which read_settings makes sure of beforehand. Names are compared exactly,
// so 'SNP' is refused.
bool read_kind(const GivenOptions& given, SimulationSettings& s, std::ostream& err) {
    const std::string& name = given.at("kind");
    for (unsigned k = 0; k < kind_count; ++k) {
        if (name == kind_names[k]) {
            s.kind = static_cast<SimKind>(k);
            return true;
        }
    }
    // The names are spelled out here as well as in kind_names, so a new kind has to be added to
    // both.
    fail(err) << "option --kind: '" << name << "' is not one of codominant, dominant, snp, intensity, pool\n";
    return false;
}

// Refuses an option that the data kind does not use, rather than ignoring it.
bool check_kind_options(const GivenOptions& given, SimKind kind, std::ostream& err) {
    for (const OptionInfo& o : option_table) {
        // Skips options that were not given or whose mask has the kind's bit. With --kind snp,
        // --alleles has mask 1 against bit 4, no common bit, and is refused. Only the first misfit
        // in table order is reported.
        if (given.count(o.name) == 0 || (o.kinds & kind_bit(kind)) != 0) continue;
        fail(err) << "option --" << o.name << " is not used with --kind " << kind_names[static_cast<unsigned>(kind)]
                  << " (it applies to:";
        // Lists the kinds in the mask, so --missing with dominant data ends in '(it applies to:
        // snp intensity)'.
        for (unsigned k = 0; k < kind_count; ++k) {
            if ((o.kinds & (1u << k)) != 0) err << " " << kind_names[k];
        }
        err << ")\n";
        return false;
    }
    return true;
}

bool read_intensity_model(const ValueReader& r, IntensityModel& m) {
    // The order of the first three reads matters, because each range uses the value read before
    // it: with --threshold 0.2 a given mu must lie in (0.2, 1). For the other data kinds these
    // options have already been refused, so every read here succeeds and the defaults stay.
    if (!r.real("threshold", {0.0, 1.0, true, true}, m.threshold)) return false;
    if (!r.real("mu", {m.threshold, 1.0, true, true}, m.mu, "it must lie above --threshold")) return false;
    // The upper bound is closed, so mu + delta may be exactly 1: with --mu 0.75, delta may go up
    // to 0.25.
    if (!r.real("delta", {0.0, 1.0 - m.mu, true, false}, m.delta, "mu + delta must not exceed 1")) return false;
    if (!r.real("sigma1", {0.0, 1.0, true, false}, m.sigma1)) return false;
    if (!r.real("sigma2", {0.0, 1.0, true, false}, m.sigma2)) return false;
    return r.real("scale", {0.0, 1.0e6, true, false}, m.scale);
}

// Values the data set will store; refused above max_values.
bool check_size(const SimulationSettings& s, std::ostream& err) {
    // Computed in double because the product can exceed an int: 1000000 loci x 1000 populations x
    // 100 alleles is 1e11. The cast on the first factor of each product makes the whole
    // multiplication run in double.
    double values = 0.0;
    if (s.kind == SimKind::codominant) {
        values = static_cast<double>(s.loci) * s.populations * s.alleles;
    } else if (s.kind == SimKind::dominant) {
        values = static_cast<double>(s.loci) * s.populations;
    } else if (s.kind == SimKind::pool) {
        // Four numbers per locus and population: the pool's two allele counts, the read depth and
        // the reads of the counted allele. The pool size does not enter.
        values = static_cast<double>(s.loci) * s.populations * 4;
    } else {
        // Matrix kinds store one value per individual and locus, so the sample sizes are summed
        // first: 4 populations of 50 give 200 individuals, and 100 loci then make 20000 values.
        double individuals = 0.0;
        for (int n : s.sample_size) individuals += n;
        values = static_cast<double>(s.loci) * individuals;
    }
    if (values > max_values) {
        fail(err) << "the data set would hold " << number_text(values) << " values, more than "
                  << number_text(max_values) << "; reduce --loci, --populations"
                  << (s.kind == SimKind::pool ? "" : ", --sample-size or --alleles") << "\n";
        return false;
    }
    return true;
}

// Works in an order the later steps depend on: the kind, then which options fit it, then the
// number of populations, then the lists of that length, and the size check last. A missing
// required option is a usage_error; a refused value is a value_error.
ParseOutcome read_settings(const GivenOptions& given, SimulationSettings& s, std::ostream& err) {
    for (const char* required : {"kind", "output"}) {
        if (given.count(required) == 0) {
            fail(err) << "option --" << required << " is required\n";
            return ParseOutcome::usage_error;
        }
    }
    // The kind must be known before the options can be judged against it. After this line at most
    // one of sample-size and pool-size is present, so their two reads below cannot overwrite each
    // other.
    if (!read_kind(given, s, err) || !check_kind_options(given, s.kind, err)) return ParseOutcome::value_error;
    s.prefix = given.at("output");
    if (s.prefix.empty()) {
        fail(err) << "option --output: the prefix is empty\n";
        return ParseOutcome::value_error;
    }

    const ValueReader r(given, err);
    // The integer reads write to a long long, so these fields go through copies that start at the
    // defaults and are stored back once everything has passed.
    long long loci = s.loci, alleles = s.alleles, seed = static_cast<long long>(s.seed);
    // Each && stops at the first failure, so the user gets one message per run. The populations
    // are settled here because every list below needs J.
    bool ok = r.integer("loci", 1, 1000000, loci) && read_populations(r, s);
    if (ok) {
        const int J = s.populations;
        // Filled before the lists are read, since an absent option leaves its vector alone. This
        // way each vector has exactly J entries whether or not its option was given.
        s.fst.assign(J, 0.1);
        s.sample_size.assign(J, 50);
        s.fis.assign(J, 0.0);
        ok = r.real_list("fst", {0.001, 0.999, false, false}, J, s.fst) &&
             r.real("selected", {0.0, 1.0, false, false}, s.selected_share) &&
             r.real("pos-share", {0.0, 1.0, false, false}, s.pos_share) &&
             r.real("alpha-pos", {0.0, 5.0, true, false}, s.alpha_pos) &&
             r.real("alpha-neg", {-5.0, 0.0, false, true}, s.alpha_neg) &&
             r.integer_list("sample-size", 1, 100000, J, s.sample_size) &&
             r.integer_list("pool-size", 1, 100000, J, s.sample_size) &&
             r.real("coverage", {0.0, 10000.0, true, false}, s.coverage) &&
             r.real("coverage-dispersion", {0.5, 1000000.0, false, false}, s.coverage_dispersion) &&
             r.integer("alleles", 2, 100, alleles) &&
             r.real_list("fis", {-1.0, 1.0, false, false}, J, s.fis) && read_ancestral(r, s.ancestral, err) &&
             r.real("missing", {0.0, 1.0, false, true}, s.missing) && read_intensity_model(r, s.intensity) &&
             r.integer("seed", 0, 4294967295LL, seed);
    }
    // By now s may be partly filled, so its contents count only when the outcome is run.
    if (!ok) return ParseOutcome::value_error;
    s.loci = static_cast<int>(loci);
    // Flags carry no value in the map; being present is what turns them on.
    s.write_frequencies = given.count("frequencies") != 0;
    s.write_vcf = given.count("vcf") != 0;
    s.alleles = static_cast<int>(alleles);
    // The largest seed accepted, 4294967295, is 2^32 - 1, which fits even where unsigned long has
    // 32 bits.
    s.seed = static_cast<unsigned long>(seed);
    // Has to come last, as it multiplies the final loci, populations, alleles and sample sizes.
    return check_size(s, err) ? ParseOutcome::run : ParseOutcome::value_error;
}

}  // namespace

// The text has static storage, so the caller may keep the pointer and must not free it.
const char* simulate_usage() { return usage_text; }

// Splits the arguments first and interprets them only if that succeeds, so help, version and
// malformed command lines return with settings untouched. On any outcome but run the caller should
// not use settings.
ParseOutcome parse_simulate_options(int argc, const char* const* argv, SimulationSettings& settings,
                                    std::ostream& err) {
    // Running without arguments is treated as an error, not as a request for help.
    if (argc <= 1) {
        fail(err) << "no options given\n";
        return ParseOutcome::usage_error;
    }
    GivenOptions given;
    const ParseOutcome collected = collect(argc, argv, given, err);
    if (collected != ParseOutcome::run) return collected;
    return read_settings(given, settings, err);
}

}  // namespace tarnwick
