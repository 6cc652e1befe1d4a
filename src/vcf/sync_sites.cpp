/*
 * Reads a sync file one line at a time and reduces each site to the reads of two alleles per
 * population. open reads the first site ahead to learn the number of pools, next hands that site
 * out before it reads on, and parse_line overwrites the single site held in the members.
 * tally_reads then sums the bases over the kept pools, picks the two alleles and leaves them in
 * first_ and counted_. The order for a site is therefore next, tally_reads, name, since name
 * reports only what the last tally_reads chose.
 */
#include "vcf/sync_sites.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "io/reader_message.hpp"
#include "vcf/pool_reads.hpp"
#include "vcf/text_numbers.hpp"

namespace tarnwick {

namespace {

// The order of the bases in a pool field. The arrays of reads are indexed by it, so parsing and
// tallying break if it changes on its own.
constexpr char bases[4] = {'A', 'T', 'C', 'G'};
constexpr int fixed_columns = 3;  // CHROM, POS, REF

// The views point into the text of line, which must outlive them. Empty fields are kept, so the
// number of fields is the number of tabs plus one.
std::vector<std::string_view> tab_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// A:T:C:G:N:del, six whole numbers; the four bases are kept.
bool parse_pool_field(std::string_view field, std::array<long, 4>& reads) {
    std::size_t start = 0;
    for (int k = 0; k < 6; ++k) {
        const std::size_t colon = field.find(':', start);
        // A colon must follow numbers 0 to 4 and none may follow number 5. A field of five numbers
        // fails at k = 4, one of seven at k = 5.
        if ((colon == std::string_view::npos) != (k == 5)) return false;
        long n = 0;
        if (!parse_long(field.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start), 0,
                        most_reads, n))
            return false;
        // N and del are parsed as well, so a bad number there refuses the field, but they are not
        // stored.
        if (k < 4) reads[k] = n;
        start = colon + 1;
    }
    return true;
}

// Gives -1 for a REF such as N; tally_reads then counts REF as not kept.
int base_index(char base) {
    for (int k = 0; k < 4; ++k)
        if (bases[k] == base) return k;
    return -1;
}

}  // namespace

bool SyncSites::open(const std::string& file_name, std::string& error) {
    file_name_ = file_name;
    // Cleared so that the message cannot quote an error left by an earlier call.
    errno = 0;
    in_.open(file_name);
    if (!in_) {
        error = "cannot open " + file_name + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    const Next first = read_line(error);
    if (first == Next::fault) return false;
    if (first == Next::end) {
        error = file_name + ": no site (a line CHROM, POS, REF and an A:T:C:G:N:del field per pool)";
        return false;
    }
    for (std::size_t k = 1; k <= reads_.size(); ++k) pools_.push_back("pool" + std::to_string(k));
    // The site just parsed is still in the members. Without this flag the first call of next would
    // read over it.
    first_pending_ = true;
    return true;
}

SiteSource::Next SyncSites::next(std::string& error) {
    if (first_pending_) {
        first_pending_ = false;
        return Next::site;
    }
    return read_line(error);
}

// The next line that holds a site: blank lines and lines starting with '#'
// are passed over.
SiteSource::Next SyncSites::read_line(std::string& error) {
    std::string line;
    while (std::getline(in_, line)) {
        // Skipped lines count too, so place() gives the line number in the file.
        ++line_number_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        return parse_line(line, error) ? Next::site : Next::fault;
    }
    // getline also stops at the normal end of the file; bad() tells a read error from that.
    if (in_.bad()) {
        error = file_name_ + ": read error after line " + std::to_string(line_number_);
        return Next::fault;
    }
    return Next::end;
}

bool SyncSites::parse_line(const std::string& line, std::string& error) {
    const std::vector<std::string_view> fields = tab_fields(line);
    const std::size_t columns = fields.size();
    // Both are empty only at the first site, which fixes the pools: 8 columns there mean 5 pools,
    // and every later line must have 8.
    if (pools_.empty() && reads_.empty()) {
        if (columns <= fixed_columns) {
            error = place() + ": " + std::to_string(columns) +
                    " tab-separated columns found; a sync line holds CHROM, POS, REF and a field per pool";
            return false;
        }
        reads_.resize(columns - fixed_columns);
    } else if (columns != fixed_columns + reads_.size()) {
        error = place() + ": " + std::to_string(fixed_columns + reads_.size()) +
                " tab-separated columns expected (CHROM, POS, REF and " + std::to_string(reads_.size()) +
                " pools, as on the first line), " + std::to_string(columns) + " found";
        return false;
    }
    // Copied, because the fields are views into a line that is local to read_line.
    chrom_ = std::string(fields[0]);
    long pos = 0;
    if (chrom_.empty() || !parse_long(fields[1], 1, 4000000000000L, pos)) {
        error = place() + ": " + (chrom_.empty() ? std::string("CHROM is empty")
                                                 : "POS " + quoted_excerpt(fields[1]) + " is not a whole number from 1");
        return false;
    }
    pos_ = pos;
    if (fields[2].size() != 1) {
        error = place() + ": REF " + quoted_excerpt(fields[2]) + " is not one base";
        return false;
    }
    // The cast keeps toupper defined for negative char values. A character that is not a base
    // passes here and is handled in tally_reads.
    ref_ = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[2][0])));
    for (std::size_t p = 0; p < reads_.size(); ++p) {
        if (!parse_pool_field(fields[fixed_columns + p], reads_[p])) {
            error = place() + ": pool " + std::to_string(p + 1) + ": " + quoted_excerpt(fields[fixed_columns + p]) +
                    " is not six read counts A:T:C:G:N:del, whole numbers from 0 to " + std::to_string(most_reads);
            return false;
        }
    }
    return true;
}

bool SyncSites::tally(const SampleAssignment&, bool, SiteTally&, std::string& error) {
    error = "a sync file holds read counts, not genotype calls (give the pool sizes with --pools)";
    return false;
}

// Pool column p is sample p of the assignment, so slot_of_vcf_sample needs an entry for every
// pool; a negative slot leaves the pool out.
bool SyncSites::tally_reads(const SampleAssignment& samples, SiteTally& t, std::string& error) {
    (void)error;
    const int J = static_cast<int>(samples.samples_in_population.size());
    const int n = static_cast<int>(samples.name_of_slot.size());
    t.start(2, J, n, false);
    std::array<long, 4> total{};
    for (std::size_t p = 0; p < reads_.size(); ++p) {
        if (samples.slot_of_vcf_sample[p] < 0) continue;
        for (int k = 0; k < 4; ++k) total[k] += reads_[p][k];
    }
    // Bases by reads, most first; REF first among equals, then A, T, C, G.
    const int ref = base_index(ref_);
    std::array<int, 4> order{0, 1, 2, 3};
    // With REF C and totals A 10, T 0, C 10, G 3 the order is C, A, G, T: C wins the tie as REF,
    // and the third allele has 3 reads. Other ties keep the starting order because the sort is
    // stable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (total[a] != total[b]) return total[a] > total[b];
        return a == ref && b != ref;
    });
    t.reference_kept = ref >= 0 && (order[0] == ref || order[1] == ref);
    // If REF is not among the two, the most read base takes its place: REF G with A 30, T 12, C 0,
    // G 1 gives first A and counted T, and reference_kept tells the caller.
    const int first = t.reference_kept ? ref : order[0];
    const int counted = order[0] == first ? order[1] : order[0];
    t.third_allele_reads = total[order[2]];
    first_ = bases[first];
    counted_ = bases[counted];
    for (std::size_t p = 0; p < reads_.size(); ++p) {
        const int slot = samples.slot_of_vcf_sample[p];
        if (slot < 0) continue;
        const int j = samples.population_of_slot[slot];
        t.counts[static_cast<std::size_t>(j) * 2] += static_cast<int>(reads_[p][first]);
        t.counts[static_cast<std::size_t>(j) * 2 + 1] += static_cast<int>(reads_[p][counted]);
        t.copies[j] += static_cast<int>(reads_[p][first] + reads_[p][counted]);
    }
    return true;
}

LocusName SyncSites::name() const {
    LocusName n;
    n.chrom = chrom_;
    n.pos = pos_;
    n.id = ".";
    n.ref = std::string(1, first_);
    n.alt = std::string(1, counted_);
    return n;
}

}  // namespace tarnwick
