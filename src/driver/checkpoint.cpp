#include "driver/checkpoint.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "driver/start.hpp"

namespace tarnwick {

// Called by write_file_atomically between the two halves of a write, with the number of that
// write; null means no call.
void (*checkpoint_write_observer)(long long) = nullptr;

namespace {

constexpr char magic[] = "TARNWICK CHECKPOINT\n";
constexpr std::size_t magic_size = sizeof magic - 1;
// Raised whenever the layout of the contents changes. Format 1 recorded a
// checksum of the last 4096 bytes of each result file only, and nothing of
// the seed file.
constexpr std::uint32_t format_version = 2;
// Compared as text on resume: changing it makes checkpoints written before the change be refused.
constexpr char program_version[] = "2.0";
// magic, format version, length of the contents; the checksum after them.
constexpr std::size_t head_size = magic_size + 4 + 8;

// Appends values as their bytes (the machine's order: a checkpoint is read
// back on the kind of machine that wrote it); a vector as its length, then
// its elements.
class Sink {
public:
    explicit Sink(std::string& out) : out_(out) {}
    template <class T>
    void operator()(const T& x) {
        // The bytes saved are those of the field's own type, so changing a field from int to long
        // long changes the layout as much as adding one does.
        if constexpr (std::is_arithmetic_v<T>) {
            out_.append(reinterpret_cast<const char*>(&x), sizeof x);
        } else {
            (*this)(static_cast<std::uint64_t>(x.size()));
            using Element = typename T::value_type;
            if constexpr (std::is_arithmetic_v<Element>) {
                if (!x.empty()) out_.append(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(Element));
            } else {
                // Nested vectors recurse, so each inner vector carries its own length.
                for (const auto& element : x) (*this)(element);
            }
        }
    }
    void text(const std::string& t) {
        (*this)(static_cast<std::uint64_t>(t.size()));
        out_.append(t);
    }
    void same(int size) { (*this)(size); }

private:
    // Borrowed, not owned: checkpoint_bytes patches the same string while the Sink is still in
    // use.
    std::string& out_;
};

// Reads values back in the order they were appended. A vector must have the
// length it already has: the shape comes from the data. The first value that
// does not fit stops it; ok() tells.
class Source {
public:
    Source(const char* begin, const char* end) : at_(begin), end_(end) {}
    template <class T>
    void operator()(T& x) {
        if constexpr (std::is_arithmetic_v<T>) {
            // Compares against the bytes left instead of moving at_ first, so at_ never passes
            // end_. After a failure later reads change nothing, which lets callers read a whole
            // group and test ok() once.
            if (!ok_ || static_cast<std::size_t>(end_ - at_) < sizeof x) {
                ok_ = false;
                return;
            }
            std::memcpy(&x, at_, sizeof x);
            at_ += sizeof x;
        } else {
            std::uint64_t n = 0;
            (*this)(n);
            // The vector is never resized to the saved length, so a damaged count cannot cause an
            // allocation.
            if (n != x.size()) ok_ = false;
            if (!ok_) return;
            using Element = typename T::value_type;
            if constexpr (std::is_arithmetic_v<Element>) {
                const std::size_t size = x.size() * sizeof(Element);
                // Checked for the whole block before copying: a vector of numbers is either read
                // in full or left as it was.
                if (static_cast<std::size_t>(end_ - at_) < size) {
                    ok_ = false;
                    return;
                }
                if (size > 0) std::memcpy(x.data(), at_, size);
                at_ += size;
            } else {
                for (auto& element : x) (*this)(element);
            }
        }
    }
    std::string text() {
        std::uint64_t n = 0;
        (*this)(n);
        // Here the length does come from the file, so it is held against the bytes left before a
        // string of that size is made.
        if (!ok_ || n > static_cast<std::uint64_t>(end_ - at_)) {
            ok_ = false;
            return {};
        }
        std::string t(at_, static_cast<std::size_t>(n));
        at_ += n;
        return t;
    }
    // A size saved by Sink::same must be the one the data gave.
    void same(int size) {
        int saved = 0;
        (*this)(saved);
        if (saved != size) ok_ = false;
    }
    bool ok() const { return ok_; }
    bool at_end() const { return at_ == end_; }
    const char* position() const { return at_; }

private:
    // Points into a buffer the caller owns, which must outlive the Source.
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

// Every member of the chain state that the run changes, in one order for
// both directions. The data, the flags and the settings come from the input
// and the command line, which the header checks; the sizes are saved so that
// a state of another shape is refused.
template <class Io, class State>
void chain_state_fields(Io& io, State& s) {
    io.same(s.I);
    io.same(s.J);
    for (auto& population : s.pop) {
        for (auto& locus : population.locus) {
            io(locus.freq);
            io(locus.sum_freq);
        }
    }
    // Under -logit_freq the frequencies themselves are the logits.
    if (s.logit_freq && !kind_traits(s.kind).allele_counts)
        for (auto& population : s.pop)
            for (auto& locus : population.locus) io(locus.logit);
    // Pooled reads: the pools' counts, which the chain draws.
    if (s.kind == DataKind::pool)
        for (auto& population : s.pop)
            for (auto& locus : population.locus) io(locus.data_allele_count);
    for (auto& locus : s.freq_locus) io(locus.allele);
    io(s.alpha);
    io(s.alpha_included);
    io(s.beta);
    io(s.freq_ancestral);
    io(s.f);
    io(s.mu);
    io(s.delta);
    io(s.sigma1);
    io(s.sigma2);
    io(s.a_p);
    io(s.log_likelihood);
    io(s.locus_likelihood);
    io(s.m1_prior_alpha);
    io(s.m2_prior_alpha);
    io(s.sd_prior_alpha);
    io(s.var_prop_alpha);
    io(s.var_prop_beta);
    io(s.e_ancestral);
    io(s.e_freq);
    io(s.e_f);
    io(s.e_mu);
    io(s.e_delta);
    io(s.var_prop_sigma1);
    io(s.var_prop_sigma2);
    io(s.var_prop_a_p);
    io(s.acc_alpha);
    io(s.acc_beta);
    io(s.acc_freq_ancestral);
    io(s.acc_freq);
    io(s.acc_f);
    io(s.acc_mu);
    io(s.acc_delta);
    io(s.acc_sigma1);
    io(s.acc_sigma2);
    io(s.acc_a_p);
    io(s.mean_alpha);
    io(s.var_alpha);
    io(s.post_alpha);
    io(s.nb_alpha);
    io(s.cur_fst);
    io(s.post_fst);
    io(s.iter);
}

template <class Io, class Progress>
void progress_fields(Io& io, Progress& p) {
    io(p.stage);
    io(p.pilot_run);
    io(p.iteration);
    io(p.iterations_run);
    // A vector, so the reader must give it its length first; apply_checkpoint sizes it to s.I.
    io(p.sum_squares);
    io(p.contributing);
    io(p.alpha_updates);
    io(p.last_printed);
    io(p.kept);
}

template <class Io, class Generators>
void generator_fields(Io& io, Generators& g) {
    // Saved word by word without a count: the length of this array, like that of the two below, is
    // a fixed part of the format.
    for (auto& word : g.mt.words) io(word);
    io(g.mt.next_word);
    io(g.mt.words_left);
    io(g.mt.seeded_by);
    io(g.mt.seed_value);
    for (auto& word : g.mt.seed_key) io(word);
    io(g.mt.seed_key_length);
    io(g.beta.olda);
    io(g.beta.oldb);
    io(g.beta.qsame);
    for (auto& constant : g.beta.setup) io(constant);
    io(g.dirichlet_uniform);
}

// Seventeen significant digits tell any two different doubles apart, so settings can be compared
// as text: 0.1 becomes 0.10000000000000001. The longest such number has 24 characters and fits the
// buffer.
std::string number_text(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

std::string flag_text(bool on) { return on ? "on" : "off"; }

bool checksum_file(const std::string& name, std::uint64_t& checksum) {
    std::ifstream in(name, std::ios::binary);
    if (!assure(in, name)) return false;
    std::uint64_t h = checksum_start;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        h = checksum64(buffer, static_cast<std::size_t>(in.gcount()), h);
    }
    checksum = h;
    return true;
}

std::string kind_name(float kind, bool snp) { return kind_traits(data_kind_of(kind, snp)).description; }

// identity_difference reads these values back by hand in the same order, so the two must be
// changed together.
void write_identity(Sink& out, const RunIdentity& id) {
    out.text(id.version);
    out(id.data_kind);
    out(id.snp);
    out(id.input_checksum);
    out(id.has_discard_list);
    out(id.discard_checksum);
    out(static_cast<std::uint64_t>(id.settings.size()));
    for (const auto& [option, value] : id.settings) {
        out.text(option);
        out.text(value);
    }
}

// The first way in which the saved identity differs from the run's, or
// nothing. The version first: another version may lay out the rest anew.
std::string identity_difference(Source& in, const RunIdentity& id) {
    const std::string version = in.text();
    if (in.ok() && version != id.version)
        return "was written by Tarnwick " + version + ", this is Tarnwick " + id.version;
    RunIdentity saved;
    in(saved.data_kind);
    in(saved.snp);
    in(saved.input_checksum);
    in(saved.has_discard_list);
    in(saved.discard_checksum);
    std::uint64_t n = 0;
    in(n);
    for (std::uint64_t k = 0; k < n && in.ok(); ++k) {
        std::string option = in.text();
        std::string value = in.text();
        saved.settings.emplace_back(std::move(option), std::move(value));
    }
    if (!in.ok()) return "is damaged (its header does not read)";
    if (saved.input_checksum != id.input_checksum) return "belongs to another input file (its contents differ)";
    // -snp on a genotype file leaves its kind alone: the settings below
    // name that difference.
    if (saved.data_kind != id.data_kind || data_kind_of(saved.data_kind, saved.snp) != data_kind_of(id.data_kind, id.snp))
        return "was written for " + kind_name(saved.data_kind, saved.snp) + ", not " +
               kind_name(id.data_kind, id.snp);
    if (saved.has_discard_list != id.has_discard_list)
        return saved.has_discard_list ? "was written with a discard list (-d), and this run has none"
                                      : "was written without a discard list (-d)";
    if (saved.discard_checksum != id.discard_checksum)
        return "belongs to another discard list (-d; its contents differ)";
    for (const auto& [option, value] : id.settings) {
        std::string was = "(not set)";
        for (const auto& [saved_option, saved_value] : saved.settings) {
            if (saved_option == option) was = saved_value;
        }
        if (was != value) return "was written with " + option + " " + was + ", not " + value;
    }
    // And a setting the checkpoint records that this run leaves out.
    for (const auto& [saved_option, saved_value] : saved.settings) {
        bool here = false;
        for (const auto& setting : id.settings) here = here || setting.first == saved_option;
        if (!here) return "was written with " + saved_option + " " + saved_value + ", which this run does not set";
    }
    return {};
}

bool read_whole_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
        // interrupted by a signal is repeated; after any other error errno is left for the caller
        // to report.
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

bool identify_run(const ChainState& s, const RunOptions& o, RunIdentity& id) {
    id = RunIdentity();
    id.version = program_version;
    id.data_kind = kind_traits(s.kind).file_value;
    id.snp = o.snp;
    if (!checksum_file(o.input_file, id.input_checksum)) return false;
    id.has_discard_list = o.has_discard_list;
    if (o.has_discard_list && !checksum_file(o.discard_file, id.discard_checksum)) return false;
    auto& set = id.settings;
    set = {{"-n", std::to_string(s.nr_out)},
           {"-thin", std::to_string(s.interval)},
           {"-burn", std::to_string(s.discard)},
           {"-nbp", std::to_string(s.nb_pilot)},
           {"-pilot", std::to_string(s.pilot_length)},
           {"-pr_odds", number_text(s.prior_odds)},
           {"-snp", flag_text(o.snp)},
           {"-fstat", flag_text(s.fstat)},
           {"-aflp_pc", number_text(static_cast<double>(s.abscence_pc))},
           {"-beta_fis", flag_text(!s.prior_fis_unif)},
           {"-out_pilot", flag_text(o.out_pilot)},
           {"-out_freq", flag_text(o.out_freq)}};
    // Options added after the first checkpoints were written: recorded only
    // when on, so that those checkpoints still resume runs without them.
    if (s.logit_freq) set.emplace_back("-logit_freq", flag_text(true));
    if (s.median_start) set.emplace_back("-median_start", flag_text(true));
    // -fast changes the last bits of the chain: a checkpoint resumes only a
    // run with the same kernels, chosen for the same vector target.
    if (s.kernels != &described_kernels()) set.emplace_back("-fast", s.kernels->name);
    if (s.prior_fis_unif) {
        set.emplace_back("-lb_fis", number_text(s.prior_fis_lb));
        set.emplace_back("-hb_fis", number_text(s.prior_fis_hb));
    } else {
        // The beta prior's shapes stand for -m_fis and -sd_fis together.
        set.emplace_back("-m_fis", number_text(o.m_fis));
        set.emplace_back("-m_fis and -sd_fis (beta shapes)",
                         number_text(s.prior_fis_a) + " " + number_text(s.prior_fis_b));
    }
    return true;
}

std::string checkpoint_name(const RunOptions& o) { return o.output_name("_checkpoint.bin"); }

std::string checkpoint_bytes(const RunIdentity& id, int checkpoint_every, const ResultLength (&files)[result_file_count],
                             const ChainProgress& p, const GeneratorState& g, const ChainState& s) {
    // The head with room for the length, the contents, then the length and
    // the checksum filled in: one buffer, no copy of the contents.
    std::string bytes(magic, magic_size);
    Sink out(bytes);
    out(format_version);
    out(std::uint64_t{0});
    write_identity(out, id);
    out(checkpoint_every);
    for (const ResultLength& file : files) {
        out(file.written);
        out(file.bytes);
        out(file.checksum);
    }
    progress_fields(out, p);
    generator_fields(out, g);
    chain_state_fields(out, s);

    const std::uint64_t length = bytes.size() - head_size;
    bytes.replace(magic_size + 4, sizeof length, reinterpret_cast<const char*>(&length), sizeof length);
    out(checksum64(bytes.data() + head_size, length));
    return bytes;
}

bool load_checkpoint(const std::string& path, const RunIdentity& id, LoadedCheckpoint& out, std::string& error) {
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        error = ::access(path.c_str(), F_OK) == 0
                    ? "could not read the checkpoint " + path
                    : "there is no checkpoint " + path + " to resume from (run without -resume to start afresh)";
        return false;
    }
    const std::string what = "the checkpoint " + path + " ";
    if (bytes.size() < magic_size || bytes.compare(0, magic_size, magic) != 0) {
        error = path + " is not a Tarnwick checkpoint";
        return false;
    }
    Source head(bytes.data() + magic_size, bytes.data() + bytes.size());
    std::uint32_t format = 0;
    std::uint64_t length = 0;
    head(format);
    head(length);
    if (head.ok() && format != format_version) {
        error = what + "has format " + std::to_string(format) + ", this Tarnwick " + id.version + " reads format " +
                std::to_string(format_version);
        // An earlier build's checkpoint cannot vouch for the whole of each
        // result file, which a resumed run's results rest on.
        if (format < format_version)
            error += " (an earlier build wrote it, which checked only the last bytes of each result file; start "
                     "the run afresh without -resume)";
        return false;
    }
    const std::uint64_t expected = head_size + length + 8;
    if (!head.ok() || length > bytes.size() || bytes.size() < expected) {
        error = what + "is cut short (" + std::to_string(bytes.size()) + " bytes" +
                (head.ok() ? ", " + std::to_string(expected) + " expected" : std::string()) + ")";
        return false;
    }
    if (bytes.size() > expected) {
        error = what + "is damaged (" + std::to_string(bytes.size() - expected) + " bytes after its end)";
        return false;
    }
    const char* contents = bytes.data() + head_size;
    std::uint64_t checksum = 0;
    std::memcpy(&checksum, contents + length, sizeof checksum);
    if (checksum64(contents, length) != checksum) {
        error = what + "fails its checksum (the file is damaged)";
        return false;
    }
    Source in(contents, contents + length);
    const std::string difference = identity_difference(in, id);
    if (!difference.empty()) {
        error = what + difference;
        return false;
    }
    in(out.checkpoint_every);
    for (ResultLength& file : out.files) {
        in(file.written);
        in(file.bytes);
        in(file.checksum);
    }
    if (!in.ok()) {
        error = what + "is damaged (its header does not read)";
        return false;
    }
    out.state.assign(in.position(), contents + length);
    return true;
}

// Needs a state already shaped by the data. On false, s and p may be partly overwritten and must
// not be used to run the chain.
bool apply_checkpoint(const LoadedCheckpoint& c, ChainState& s, ChainProgress& p, std::string& error) {
    Source in(c.state.data(), c.state.data() + c.state.size());
    p = ChainProgress();
    p.sum_squares.assign(static_cast<std::size_t>(s.I), 0.0);
    progress_fields(in, p);
    GeneratorState g{};
    generator_fields(in, g);
    chain_state_fields(in, s);
    // Bytes left over count as a misfit just as missing ones do.
    if (!in.ok() || !in.at_end()) {
        error = "the checkpoint does not fit the data read (another number of loci, populations or alleles)";
        return false;
    }
    // Comes last, so the generators are set only when everything else has fitted.
    if (!restore_generators(g)) {
        error = "the checkpoint is damaged (its generator position is impossible)";
        return false;
    }
    return true;
}

bool write_file_atomically(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string temporary = path + ".tmp";
    return write_synced_file(temporary, bytes, error) && commit_file(temporary, path, error);
}

long long checkpoint_iterations(const LoadedCheckpoint& c) {
    Source in(c.state.data(), c.state.data() + c.state.size());
    ChainProgress p;
    in(p.stage);
    in(p.pilot_run);
    in(p.iteration);
    in(p.iterations_run);
    return in.ok() ? p.iterations_run : -1;
}

bool write_synced_file(const std::string& temporary, const std::string& bytes, std::string& error) {
    static long long writes = 0;
    ++writes;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::size_t half = bytes.size() / 2;
    bool ok = write_all(fd, bytes.data(), half);
    if (ok && checkpoint_write_observer != nullptr) checkpoint_write_observer(writes);
    ok = ok && write_all(fd, bytes.data() + half, bytes.size() - half);
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool commit_file(const std::string& temporary, const std::string& path, std::string& error) {
    // A temporary file that cannot take its name is left: it may hold the
    // only copy of a checkpoint that other processes have committed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The rename itself is on disk once the folder is synced.
    const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace tarnwick
