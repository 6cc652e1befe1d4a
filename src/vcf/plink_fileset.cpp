/*
 * Reads a PLINK fileset variant by variant, taking one line of the .bim file and one fixed-size
 * record of the .bed file at each step. open must succeed first: it loads the samples, counts the
 * variants, checks the .bed size against both and leaves the two streams at the first variant.
 * Each call of next then fills name_, kind_ and calls_, which the accessors and tally read until
 * the following call. Sample order in the .fam file is the order of the calls in every record.
 */
#include "vcf/plink_fileset.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "vcf/text_numbers.hpp"

namespace tarnwick {

namespace {

constexpr unsigned char bed_magic[2] = {0x6c, 0x1b};
constexpr unsigned char variant_major = 0x01;
constexpr long long bed_header_bytes = 3;

// The two-bit codes of a call.
constexpr unsigned call_hom_allele1 = 0;
// A missing call lies between the two homozygous codes, so a code is not a count of alleles and
// has to be translated in tally.
constexpr unsigned call_missing = 1;
constexpr unsigned call_het = 2;

// Reads errno, so the caller sets it to 0 before opening and calls this directly after the
// failure; a stream that left errno at 0 gives a message without a cause.
std::string opening_error(const std::string& file_name) {
    return "cannot open " + file_name + (errno ? std::string(": ") + std::strerror(errno) : std::string());
}

// Only a single A, C, G or T in either case counts; a longer allele, "0" or "N" makes the variant
// SiteKind::other.
bool is_base(std::string_view allele) {
    if (allele.size() != 1) return false;
    switch (allele[0]) {
        case 'A': case 'C': case 'G': case 'T':
        case 'a': case 'c': case 'g': case 't': return true;
        default: return false;
    }
}

// The high four bits give the first digit, the low four the second: 108 is 6 * 16 + 12, hence
// "0x6c".
std::string hex_byte(unsigned char b) {
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[b >> 4] + digits[b & 0xf];
}

}  // namespace

// The order matters: check_bed works out the expected size from the samples and variants found by
// the first two steps. read_fam appends to its vectors without clearing them, so open is meant for
// a fresh object.
bool PlinkFileset::open(const std::string& prefix, std::string& error) {
    bed_ = bed_name(prefix);
    bim_ = bim_name(prefix);
    fam_ = fam_name(prefix);
    return read_fam(error) && count_variants(error) && check_bed(error);
}

bool PlinkFileset::read_fam(std::string& error) {
    errno = 0;
    std::ifstream in(fam_, std::ios::binary);
    if (!in) {
        error = opening_error(fam_);
        return false;
    }
    std::unordered_map<std::string, long> line_of_sample;
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields.size() != 6) {
            error = fam_ + ", line " + std::to_string(number) +
                    ": 6 fields expected (family ID, sample ID, father, mother, sex, phenotype), " +
                    std::to_string(fields.size()) + " found";
            return false;
        }
        const std::string sample(fields[1]);
        // emplace leaves an existing entry as it is, so on a duplicate seen->second is still the
        // line of the first use.
        const auto [seen, inserted] = line_of_sample.emplace(sample, number);
        if (!inserted) {
            error = fam_ + ", line " + std::to_string(number) + ": sample ID '" + sample +
                    "' is used twice (first on line " + std::to_string(seen->second) +
                    "); tarnwick-vcf names samples by their ID, which must be unique";
            return false;
        }
        // The three vectors grow together, so one index means the same sample in each of them and
        // in the calls of a .bed record.
        families_.emplace_back(fields[0]);
        samples_.push_back(sample);
        fam_lines_.push_back(number);
    }
    if (in.bad()) {
        error = "cannot read " + fam_;
        return false;
    }
    if (samples_.empty()) {
        error = fam_ + " lists no sample";
        return false;
    }
    return true;
}

bool PlinkFileset::count_variants(std::string& error) {
    errno = 0;
    bim_in_.open(bim_, std::ios::binary);
    if (!bim_in_) {
        error = opening_error(bim_);
        return false;
    }
    variants_ = 0;
    std::string line;
    while (std::getline(bim_in_, line)) ++variants_;
    if (bim_in_.bad()) {
        error = "cannot read " + bim_;
        return false;
    }
    // Reading to the end has set eofbit and failbit, and seekg does nothing while failbit is set;
    // without clear, next would find no line to read.
    bim_in_.clear();
    bim_in_.seekg(0);
    return true;
}

bool PlinkFileset::check_bed(std::string& error) {
    errno = 0;
    bed_in_.open(bed_, std::ios::binary);
    if (!bed_in_) {
        error = opening_error(bed_);
        return false;
    }
    unsigned char head[3] = {0, 0, 0};
    bed_in_.read(reinterpret_cast<char*>(head), 3);
    // gcount tells how many bytes were really read, so a file of 0 or 1 bytes is refused here and
    // one of exactly 2 gets the message about the missing mode byte.
    if (bed_in_.gcount() < 2 || head[0] != bed_magic[0] || head[1] != bed_magic[1]) {
        error = bed_ + ": not a PLINK 1 binary genotype file (it does not start with the bytes 0x6c 0x1b)";
        return false;
    }
    if (bed_in_.gcount() < 3 || head[2] != variant_major) {
        error = bed_ + ": mode byte " + (bed_in_.gcount() < 3 ? std::string("missing") : hex_byte(head[2])) +
                (bed_in_.gcount() == 3 && head[2] == 0x00 ? " (sample-major order)" : "") +
                "; only variant-major files (mode byte 0x01) are read: plink --make-bed rewrites it so";
        return false;
    }
    // Four calls fit in a byte, rounded up: 5 samples need (5 + 3) / 4 = 2 bytes. The length of
    // calls_ also serves as the record size in the check below and in next.
    calls_.assign((samples_.size() + 3) / 4, 0);
    std::error_code ec;
    const auto size = std::filesystem::file_size(bed_, ec);
    // With 5 samples and 10 variants that is 3 + 10 * 2 = 23 bytes; a file that is longer or
    // shorter is refused. The stream itself stays just after the header, where next reads the
    // first record.
    const long long expected =
        bed_header_bytes + static_cast<long long>(variants_) * static_cast<long long>(calls_.size());
    if (ec || static_cast<long long>(size) != expected) {
        error = bed_ + ": " + std::to_string(expected) + " bytes expected (3 + " + std::to_string(variants_) +
                " variants of " + bim_ + " x " + std::to_string(calls_.size()) + " bytes for the " +
                std::to_string(samples_.size()) + " samples of " + fam_ + "), " +
                (ec ? std::string("size unknown") : std::to_string(size)) + " found";
        return false;
    }
    return true;
}

// Reads the line numbered variant_, which next has already advanced, so place() names the right
// line in the messages. name_ and kind_ change only once the whole line has been accepted.
bool PlinkFileset::read_bim_line(std::string& error) {
    std::string line;
    if (!std::getline(bim_in_, line)) {
        error = bim_ + ": cannot read line " + std::to_string(variant_) + " (the file changed while it was read?)";
        return false;
    }
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.size() != 6) {
        error = place() + ": 6 fields expected (chromosome, ID, genetic distance, position, allele 1, allele 2), " +
                std::to_string(fields.size()) + " found";
        return false;
    }
    long pos = 0;
    if (!parse_long(fields[3], 0, std::numeric_limits<long>::max(), pos)) {
        error = place() + ": position '" + std::string(fields[3]) + "' is not a whole number of at least 0";
        return false;
    }
    name_.chrom = std::string(fields[0]);
    name_.id = std::string(fields[1]);
    name_.pos = pos;
    name_.alt = std::string(fields[4]);
    name_.ref = std::string(fields[5]);
    const bool snp = is_base(fields[4]) && is_base(fields[5]) && fields[4] != fields[5];
    kind_ = snp ? SiteKind::biallelic_snp : SiteKind::other;
    return true;
}

// The end is tested before variant_ advances, so further calls keep returning end. A fault in the
// .bim line leaves its .bed record unread and the two streams out of step, so reading must stop
// there.
SiteSource::Next PlinkFileset::next(std::string& error) {
    if (variant_ == variants_) return Next::end;
    ++variant_;
    if (!read_bim_line(error)) return Next::fault;
    bed_in_.read(reinterpret_cast<char*>(calls_.data()), static_cast<std::streamsize>(calls_.size()));
    if (bed_in_.gcount() != static_cast<std::streamsize>(calls_.size())) {
        error = bed_ + ": cannot read the calls of variant " + std::to_string(variant_) +
                " (the file changed while it was read?)";
        return Next::fault;
    }
    return Next::site;
}

// slot_of_vcf_sample is indexed here by .fam order, so the assignment must have been made from
// samples(). No call can be malformed, as each two-bit value has a meaning; hence the unused error
// text and the constant true.
bool PlinkFileset::tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& t, std::string&) {
    constexpr int K = 2;  // REF (allele 2) first, then ALT (allele 1)
    const int J = static_cast<int>(samples.samples_in_population.size());
    const int n = static_cast<int>(samples.name_of_slot.size());
    t.start(K, J, n, snp_matrix);
    for (std::size_t v = 0; v < samples_.size(); ++v) {
        const int slot = samples.slot_of_vcf_sample[v];
        if (slot < 0) continue;
        // Sample v = 5 is in byte 1, shifted by 2 bits: a byte of 0x08 gives (8 >> 2) & 3 = 2, a
        // heterozygous call.
        const unsigned call = (calls_[v / 4] >> (2 * (v % 4))) & 3u;
        if (call == call_missing) {
            // Neither counts nor copies grow, and the sample's matrix code keeps the -1 set by
            // start.
            ++t.missing_calls;
            continue;
        }
        // Codes 0, 2 and 3 become 2, 1 and 0 copies of ALT.
        const int alt_copies = call == call_hom_allele1 ? 2 : call == call_het ? 1 : 0;
        const int j = samples.population_of_slot[slot];
        // counts holds K numbers per population, one population after the other: a heterozygous
        // call in population 1 adds 1 to counts[2] for REF and 1 to counts[3] for ALT.
        t.counts[static_cast<std::size_t>(j) * K] += 2 - alt_copies;
        t.counts[static_cast<std::size_t>(j) * K + 1] += alt_copies;
        t.copies[j] += 2;
        if (snp_matrix) t.codes[slot] = static_cast<int8_t>(alt_copies);
    }
    return true;
}

}  // namespace tarnwick
