#include "driver/command_line.hpp"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#include "driver/chain.hpp"
#include "kernels/batch_kernels.hpp"
#include "io/reader_message.hpp"
#include "numbers/strict_number.hpp"
#include "version.hpp"

#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

const char* const usage_lines[] = {
    " --------------------------- ",
    " | Tarnwick 2.0 usage:     | ",
    " --------------------------- ",
    " -help        Prints this help ",
    " --------------------------- ",
    " | Input                   | ",
    " --------------------------- ",
    " alleles.txt  Name of the genotypes data input file ",
    " -d discarded Optional input file containing list of loci to discard",
    " -snp         Use SNP genotypes matrix",
    " --------------------------- ",
    " | Output                  | ",
    " --------------------------- ",
    " -od .        Output file directory, default is the same as program file",
    " -o alleles   Output file prefix, default is input file without the extension",
    " -fstat       Only estimate F-stats (no selection)",
    " --------------------------- ",
    " | Parameters of the chain | ",
    " --------------------------- ",
    " -n 5000      Number of outputted iterations, default is 5000 ",
    " -thin 10     Thinning interval size, default is 10 ",
    " -nbp 20      Number of pilot runs, default is 20 ",
    " -pilot 5000  Length of pilot runs, default is 5000 ",
    " -burn 50000  Burn-in length, default is 50000 ",
    " --------------------------- ",
    " | Parameters of the model | ",
    " --------------------------- ",
    " -pr_odds 10  Prior odds for the neutral model, default is 10 ",
    " -lb_fis 0    Lower bound for uniform prior on Fis (dominant data), default is 0",
    " -hb_fis 1    Higher bound for uniform prior on Fis (dominant data), default is 1",
    " -beta_fis    Optional beta prior for Fis (dominant data, m_fis and sd_fis need to be set)",
    " -m_fis 0.05  Optional mean for beta prior on Fis (dominant data with -beta_fis)",
    " -sd_fis 0.01 Optional std. deviation for beta prior on Fis (dominant data with -beta_fis)",
    " -aflp_pc 0.1 Threshold for the recessive genotype as a fraction of maximum band intensity, default is 0.1",
    " --------------------------- ",
    " | Output files            | ",
    " --------------------------- ",
    " -out_pilot   Optional output file for pilot runs",
    " -out_freq    Optional output file for allele frequencies",
};

// The Fis prior: beta with mean m_fis and sd sd_fis, or uniform between
// lb_fis and hb_fis (both given) or on [0, 1]. Returns false when the prior
// is not a proper distribution. Non-finite beta shapes (an sd of 0) and NaN
// bounds are refused along with the rest: they would make every Fis ratio NaN.
bool set_fis_prior(const AnyOption& opt, ChainState& s, RunOptions& o) {
    s.prior_fis_unif = true;
    if (opt.getFlag("beta_fis")) {
        s.prior_fis_unif = false;
        const char* m_text = opt.getValue("m_fis");
        const char* sd_text = opt.getValue("sd_fis");
        if (m_text == nullptr || sd_text == nullptr) return false;
        const double m = std::atof(m_text);
        const double sd = std::atof(sd_text);
        const double k = (1.0 - m) * m / (sd * sd) - 1.0;
        s.prior_fis_a = k * m;
        s.prior_fis_b = k * (1.0 - m);
        o.m_fis = m;
        return s.prior_fis_a > 0.0 && s.prior_fis_b > 0.0 && std::isfinite(s.prior_fis_a) &&
               std::isfinite(s.prior_fis_b);
    }
    const char* lb_text = opt.getValue("lb_fis");
    const char* hb_text = opt.getValue("hb_fis");
    s.prior_fis_lb = 0.0;
    s.prior_fis_hb = 1.0;
    if (lb_text != nullptr && hb_text != nullptr) {
        s.prior_fis_lb = std::atof(lb_text);
        s.prior_fis_hb = std::atof(hb_text);
        const bool proper = s.prior_fis_lb >= 0.0 && s.prior_fis_hb <= 1.0 && s.prior_fis_lb < s.prior_fis_hb;
        if (!proper) return false;
    }
    return true;
}

// More threads than this are refused: far beyond any machine's cores, and
// each one is a thread the system must start.
constexpr int max_threads = 1024;

bool refuse(const std::string& option, const std::string& range, const std::string& found) {
    std::cerr << "Option " << option << " must be " << range << "; found " << found << "\n";
    return false;
}

std::string text_of(double x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

// Settings that would leave the chain with a zero divisor, an endless loop
// or a NaN acceptance ratio are refused before any file is created.
bool check_chain_settings(const ChainState& s) {
    if (s.interval < 1) return refuse("-thin", "an integer of at least 1", std::to_string(s.interval));
    if (s.nr_out < 0) return refuse("-n", "an integer of at least 0", std::to_string(s.nr_out));
    if (s.discard < 0) return refuse("-burn", "an integer of at least 0", std::to_string(s.discard));
    if (s.nb_pilot < 0) return refuse("-nbp", "an integer of at least 0", std::to_string(s.nb_pilot));
    if (s.nb_pilot > 0 && s.pilot_length < 1)
        return refuse("-pilot", "an integer of at least 1 when -nbp is above 0", std::to_string(s.pilot_length));
    const long long total = static_cast<long long>(s.nr_out) * s.interval + s.discard;
    if (total < 50 || total > INT_MAX) {
        std::cerr << "The total number of iterations, -n x -thin + -burn, must be between 50 and " << INT_MAX
                  << "; found " << total << "\n";
        return false;
    }
    if (!(std::isfinite(s.prior_odds) && s.prior_odds > 0.0))
        return refuse("-pr_odds", "a finite number above 0", text_of(s.prior_odds));
    return true;
}

// The mu moves redraw a Cauchy step around the current mu until it lands in
// (threshold, 1). With the threshold at or above the starting mu, the state
// starts outside its own support and the first draws must cross from 0.2 to
// the range: a range of width w at distance d is hit with a chance of about
// e w / (pi d^2) per draw (e = 0.01 at the start), so 0.9999999 takes some
// 2e9 draws per locus. With the threshold below the start, mu stays inside
// a range over 0.8 wide and a draw lands about every second time whatever
// the scale: initial_mu is the bound. `given` is the text of the option.
bool check_threshold(const ChainState& s, const char* given) {
    if (std::isfinite(s.abscence_pc) && static_cast<double>(s.abscence_pc) < initial_mu) return true;
    return refuse("-aflp_pc",
                  "a finite number below " + text_of(initial_mu) +
                      " (the starting heterozygote location mu, which must lie inside (aflp_pc, 1))",
                  given != nullptr ? given : text_of(s.abscence_pc));
}

// An option the program does not know is refused, naming the nearest known
// option when one is close: ignored, a misspelt option would leave its
// setting at the default and change the results without a word. The first
// one is named; nothing has been written yet.
bool refuse_unknown_options(const AnyOption& opt) {
    if (opt.unknownOptions().empty()) return true;
    const std::string& typed = opt.unknownOptions().front();
    const std::size_t start = typed.find_first_not_of('-');
    const std::string name = start == std::string::npos ? std::string() : typed.substr(start);
    const std::string near =
        name.empty() ? std::string() : opt.nearestOption(name, std::max<std::size_t>(1, name.size() / 2));
    std::cerr << typed << " is not an option";
    if (!near.empty()) std::cerr << "; did you mean -" << near << "?";
    std::cerr << "\n";
    return false;
}

// A numeric value is read as its leading number, as it always was; text
// after that number ("1e5" read as 1, "0.5x") is named with the value read.
void warn_if_partly_read(const char* option, const char* text, bool integer, const std::string& read_as) {
    char* end = nullptr;
    errno = 0;
    if (integer) {
        static_cast<void>(std::strtoll(text, &end, 10));
    } else {
        static_cast<void>(std::strtod(text, &end));
    }
    if (end != text && *end == '\0') return;
    const std::string shown = *text == '\0' ? std::string("\"\"") : std::string(text);  // an empty value is seen
    write_warning(std::string("-") + option + " " + shown + " is read as " + read_as);
}

void warn_about_partly_read_numbers(const AnyOption& opt) {
    for (const char* name : {"n", "thin", "burn", "nbp", "pilot"})
        if (const char* v = opt.getValue(name)) warn_if_partly_read(name, v, true, std::to_string(atoi_saturating(v)));
    for (const char* name : {"pr_odds", "lb_fis", "hb_fis", "m_fis", "sd_fis"})
        if (const char* v = opt.getValue(name)) warn_if_partly_read(name, v, false, text_of(std::atof(v)));
    if (const char* v = opt.getValue("aflp_pc"))
        warn_if_partly_read("aflp_pc", v, false, text_of(static_cast<float>(std::atof(v))));
}

void read_numeric_settings(const AnyOption& opt, ChainState& s) {
    if (const char* v = opt.getValue("n")) s.nr_out = atoi_saturating(v);
    if (const char* v = opt.getValue("thin")) s.interval = atoi_saturating(v);
    if (const char* v = opt.getValue("burn")) s.discard = atoi_saturating(v);
    if (const char* v = opt.getValue("nbp")) s.nb_pilot = atoi_saturating(v);
    if (const char* v = opt.getValue("pilot")) s.pilot_length = atoi_saturating(v);
    if (const char* v = opt.getValue("pr_odds")) s.prior_odds = std::atof(v);
}

// -threads N: the sweeps run on N threads; 0 takes every thread the machine
// offers. The results are the same for every N.
// A refused integer value: a whole number out of range as it is, any other
// text quoted.
std::string shown_integer(const std::string& text) {
    const std::size_t digits = text.find_first_not_of('-') == 1 ? 1 : 0;
    const bool integer = text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    return integer ? text : "\"" + text + "\"";
}

bool read_threads(const AnyOption& opt, RunOptions& o) {
    o.threads = 1;
    const char* v = opt.getValue("threads");
    if (v == nullptr) return true;
    long long n = 0;
    if (!parse_strict_integer(v, 0, max_threads, n))
        return refuse("-threads", "an integer from 0 to " + std::to_string(max_threads), shown_integer(v));
    o.threads = static_cast<int>(n);
    return true;
}

// -fast: the likelihood terms take their ln Gamma, ln and exp from the
// vectorised kernels instead of the described arithmetic (docs/fast.md). A
// build without the kernels refuses it.
bool read_fast(const AnyOption& opt, ChainState& s) {
    if (!opt.getFlag("fast")) return true;
    s.kernels = fast_kernels();
    if (s.kernels == nullptr) {
        std::cerr << "Option -fast is not available: this build has no vectorised kernels (built without "
                     "Highway, Debian libhwy-dev)\n";
        return false;
    }
    return true;
}

// -checkpoint N (N >= 1) and -resume. With -resume alone the run goes on
// checkpointing at the interval its checkpoint records.
bool read_checkpoint_options(const AnyOption& opt, RunOptions& o) {
    o.resume = opt.getFlag("resume");
    o.checkpoint_every = 0;
    const char* v = opt.getValue("checkpoint");
    if (v == nullptr) return true;
    long long n = 0;
    if (!parse_strict_integer(v, 1, INT_MAX, n))
        return refuse("-checkpoint", "an integer from 1 to " + std::to_string(INT_MAX), shown_integer(v));
    o.checkpoint_every = static_cast<int>(n);
    return true;
}

// The form of a seed file as a run writes it: one line that ends with a
// newline, and for a key the 624 words read from /dev/urandom. A file cut
// anywhere has lost its newline, or (edited) words of its key; either would
// seed another generator without a word. Empty when the form holds.
std::string seed_file_fault(const std::string& line, bool line_ended) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "key") {
        std::size_t words = 0;
        for (std::string word; fields >> word;) ++words;
        if (words != static_cast<std::size_t>(MTRand::N))
            return "the key holds " + std::to_string(words) + " words, " + std::to_string(MTRand::N) +
                   " expected (the file is cut or edited)";
    }
    if (!line_ended) return "the line does not end with a newline (the file is cut)";
    return {};
}

// -seed N seeds the generator from the 64-bit number N, -seed_file FILE as
// the seed file of an earlier run records it (PREFIX_seed.txt). Without
// either, the generator keeps the seed it drew when the program started.
// Nothing has been drawn yet: the chain's first draw comes after this.
bool read_seed(const AnyOption& opt) {
    const char* number = opt.getValue("seed");
    const char* file = opt.getValue("seed_file");
    if (number != nullptr && file != nullptr) {
        std::cerr << "Options -seed and -seed_file exclude each other\n";
        return false;
    }
    if (number != nullptr) {
        const std::string text = number;
        errno = 0;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE ||
            end != text.c_str() + text.size()) {
            return refuse("-seed", "an integer from 0 to 18446744073709551615", text);
        }
        randgen.seed_number(static_cast<uint64_t>(n));
    }
    if (file != nullptr) {
        std::ifstream in(file);
        std::string line;
        if (!in || !std::getline(in, line)) {
            std::cerr << "Could not read the seed file " << file << "\n";
            return false;
        }
        const bool line_ended = !in.eof();  // getline stopped at a newline, not at the end of the file
        const std::string fault = seed_file_fault(line, line_ended);
        if (!fault.empty()) {
            std::cerr << "File " << file << ", line 1: " << fault << "\n";
            return false;
        }
        if (!randgen.seed_from_record(line)) {
            std::cerr << "File " << file << ", line 1: a seed record (\"key K1 ... K624\", \"word S\" or \"seed N\") "
                      << "expected\n";
            return false;
        }
    }
    return true;
}

void read_output_names(const AnyOption& opt, RunOptions& o) {
    o.out_dir.clear();
    if (const char* od = opt.getValue("od")) o.out_dir = std::string(od) + "/";
    if (const char* prefix = opt.getValue("o")) {
        o.prefix = prefix;
    } else {
        o.prefix = derive_prefix(o.input_file);
    }
}

// The usage text's title line: "Tarnwick 2.0 usage:" as it always read, or
// another program's name in the same box.
std::string usage_title(const std::string& program) {
    if (program == "tarnwick") return usage_lines[1];
    std::string title = program + " " + project_version + " usage:";
    title.resize(std::max<std::size_t>(title.size(), 23), ' ');
    return " | " + title + " | ";
}

}  // namespace

int atoi_saturating(const char* text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void declare_options(AnyOption& opt, const std::string& program) {
    opt.noPOSIX();
    for (std::size_t k = 0; k < std::size(usage_lines); ++k)
        opt.addUsage(k == 1 ? usage_title(program) : std::string(usage_lines[k]));
    opt.setFlag("help");
    for (const char* name : {"n", "thin", "burn", "pr_odds", "o", "d"}) opt.setOption(name);
    for (const char* name : {"out_pilot", "out_freq", "beta_fis", "fstat", "snp"}) opt.setFlag(name);
    opt.setFlag("logit_freq");
    opt.setFlag("median_start");
    for (const char* name : {"lb_fis", "hb_fis", "m_fis", "sd_fis", "aflp_pc", "od", "nbp", "pilot"})
        opt.setOption(name);
    opt.setOption("threads");
    opt.setOption("seed");
    opt.setOption("seed_file");
    opt.setFlag("version");
    opt.setOption("checkpoint");
    opt.setFlag("resume");
    opt.setFlag("fast");
}

std::string derive_prefix(const std::string& input_file) {
    std::string name = input_file;
    // The extension is taken to be a dot and three letters.
    if (name.find('.', 1) != std::string::npos && name.size() >= 4) name.erase(name.size() - 4);
    if (name.find('/', 1) != std::string::npos) name.erase(0, name.find_last_of('/') + 1);
    return name;
}

SetupResult read_command_line(int argc, char** argv, AnyOption& opt, ChainState& s, RunOptions& o,
                              const std::string& program) {
    s = ChainState();  // the defaults
    o = RunOptions();
    declare_options(opt, program);
    opt.processCommandArgs(argc, argv);
    if (!refuse_unknown_options(opt)) return {false, 1};
    if (opt.getFlag("version")) {
        std::cout << version_line(program) << std::flush;
        return {false, 0};
    }
    if (!opt.hasOptions() || opt.getArgc() == 0) {
        opt.printUsage();
        return {false, 0};
    }
    if (opt.getFlag("help")) opt.printUsage();
    warn_about_partly_read_numbers(opt);

    read_numeric_settings(opt, s);
    o.input_file = opt.getArgv(0);
    o.snp = opt.getFlag("snp");
    s.fstat = opt.getFlag("fstat");
    s.logit_freq = opt.getFlag("logit_freq");
    s.median_start = opt.getFlag("median_start");
    read_output_names(opt, o);

    if (!set_fis_prior(opt, s, o)) {
        std::cout << "Error in prior definition for Fis" << std::flush;
        return {false, 1};
    }

    s.abscence_pc = 0.1f;
    if (const char* v = opt.getValue("aflp_pc")) s.abscence_pc = static_cast<float>(std::atof(v));
    if (!check_chain_settings(s) || !check_threshold(s, opt.getValue("aflp_pc"))) return {false, 1};
    s.tot_nr_of_iter = s.nr_out * s.interval + s.discard;

    if (!read_threads(opt, o)) return {false, 1};
    if (!read_fast(opt, s)) return {false, 1};
    if (!read_seed(opt)) return {false, 1};
    if (!read_checkpoint_options(opt, o)) return {false, 1};

    o.out_pilot = opt.getFlag("out_pilot");
    o.out_freq = opt.getFlag("out_freq");
    if (const char* d = opt.getValue("d")) {
        o.has_discard_list = true;
        o.discard_file = d;
    }
    return {true, 0};
}

float detect_data_kind(std::istream& in) {
    // Only the last characters before each '=' can make a "[pop]" or
    // "[pools]" header, so only they are kept, whatever the length of the
    // text between; the text is read in blocks (a matrix file has no '=' and
    // is read to its end). A "[pools]" header before the first "[pop]" makes
    // the file pooled reads; one after it is refused by the genotype reader.
    std::string tail;
    std::vector<char> block(1 << 16);
    for (;;) {
        in.get(block.data(), static_cast<std::streamsize>(block.size()), '=');
        tail.append(block.data(), static_cast<std::size_t>(in.gcount()));
        if (tail.size() > 7) tail.erase(0, tail.size() - 7);
        if (in.eof() || in.bad()) return file_kind_matrix;  // bad: a read error (a folder), left for the caller
        in.clear();  // get() fails when the next character is '=' itself
        if (in.peek() != '=') continue;
        in.ignore();
        if (tail == "[pools]") return file_kind_pool;
        const bool pop_header = tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "[pop]") == 0;
        tail.clear();
        if (!pop_header) continue;
        // The population number after "=", then the first locus line, whose
        // leading integers tell the kind. Only the line's start is held: an
        // integer field longer than the readers take (4 096 characters) is
        // refused by them whatever the kind.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        constexpr std::size_t line_start = std::size_t{1} << 16;
        std::string line;
        for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
            if (line.size() == line_start) {
                // Cut: the field it stops in is left out.
                line.erase(line.find_last_of(" \t\r\v\f") == std::string::npos ? 0 : line.find_last_of(" \t\r\v\f"));
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        std::istringstream numbers(line);
        int count = 0;
        int value;
        while (count < 4 && numbers >> value) ++count;
        if (count == 0) return file_kind_matrix;
        return count >= 4 ? file_kind_codominant : file_kind_dominant;
    }
}

}  // namespace tarnwick
