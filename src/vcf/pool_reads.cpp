/*
 * Turns the AD values of one biallelic record into reads per population and decides whether that
 * site is kept. The tally is reset first, then each kept sample goes through the integer or the
 * text reader, and both end in the same addition. Missing pools are counted only when shallow ones
 * are dropped, so that step has to run between tallying and filtering.
 */
#include "vcf/pool_reads.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "io/reader_message.hpp"
#include "vcf/text_numbers.hpp"

namespace tarnwick {

namespace {

std::string depth_refusal(const std::string& sample, const std::string& text) {
    return "sample '" + excerpt(sample) + "' has AD '" + excerpt(text) +
           "': a biallelic site needs two read counts REF,ALT, each a whole number from 0 to " +
           std::to_string(most_reads);
}

// Each population owns two neighbouring cells, REF then ALT: population 3 has cells 6 and 7. One
// sample adds at most 200000000 to a depth, which fits an int.
void add_reads(SiteTally& t, int j, long ref, long alt) {
    t.counts[static_cast<std::size_t>(j) * 2] += static_cast<int>(ref);
    t.counts[static_cast<std::size_t>(j) * 2 + 1] += static_cast<int>(alt);
    t.copies[j] += static_cast<int>(ref + alt);
}

// AD as htslib reads it when the header declares it Integer: the values of
// one sample up to the vector end; a missing value leaves the pool unread.
bool take_integer_depths(const int32_t* a, int width, const std::string& sample, SiteTally& t, int j,
                         std::string& error) {
    int n = 0;
    bool missing = false;
    std::string text;
    while (n < width && a[n] != bcf_int32_vector_end) {
        missing = missing || a[n] == bcf_int32_missing;
        text += (n > 0 ? "," : "") + (a[n] == bcf_int32_missing ? std::string(".") : std::to_string(a[n]));
        ++n;
    }
    // Must precede the range test: htslib's missing value is a negative number and would be
    // refused as a bad count. One missing value is enough, so "12,." leaves the pool unread.
    if (missing || n == 0) return true;
    if (n != 2 || a[0] < 0 || a[1] < 0 || a[0] > most_reads || a[1] > most_reads) {
        error = depth_refusal(sample, text);
        return false;
    }
    add_reads(t, j, a[0], a[1]);
    return true;
}

// AD as text, when the header does not declare it (it is then read as a
// String, see VcfSource): "12,3", or "." for a pool not read.
bool take_text_depths(std::string_view text, const std::string& sample, SiteTally& t, int j, std::string& error) {
    if (text.empty() || text == ".") return true;
    const std::size_t comma = text.find(',');
    long ref = 0, alt = 0;
    // The comma test comes first because npos + 1 wraps to 0, and a lone "12" would then be taken
    // as both counts.
    if (comma == std::string_view::npos || !parse_long(text.substr(0, comma), 0, most_reads, ref) ||
        !parse_long(text.substr(comma + 1), 0, most_reads, alt)) {
        error = depth_refusal(sample, std::string(text));
        return false;
    }
    add_reads(t, j, ref, alt);
    return true;
}

}  // namespace

AlleleDepthBuffer::~AlleleDepthBuffer() {
    std::free(values);
    // htslib keeps all the strings in one block that text[0] points to, so the block goes before
    // the pointer array.
    if (text) std::free(text[0]);
    std::free(text);
}

bool tally_allele_depths(const bcf_hdr_t* header, bcf1_t* record, const SampleAssignment& samples,
                         AlleleDepthBuffer& buffer, SiteTally& t, std::string& error) {
    const int J = static_cast<int>(samples.samples_in_population.size());
    const int n = static_cast<int>(samples.name_of_slot.size());
    // Done before any early return, so a site without AD shows depth 0 in every pool and not the
    // previous site's reads.
    t.start(2, J, n, false);
    bcf_unpack(record, BCF_UN_FMT);
    const bcf_fmt_t* field = bcf_get_fmt(header, record, "AD");
    const int nvcf = bcf_hdr_nsamples(header);
    if (field == nullptr || field->type == BCF_BT_NULL || nvcf == 0) return true;  // no pool read here

    if (field->type == BCF_BT_CHAR) {
        if (bcf_get_format_string(header, record, "AD", &buffer.text, &buffer.text_capacity) < 0) return true;
        for (int v = 0; v < nvcf; ++v) {
            const int slot = samples.slot_of_vcf_sample[v];
            // Samples outside the map are passed over unparsed, so a malformed AD there does not
            // stop the run.
            if (slot < 0) continue;
            if (!take_text_depths(buffer.text[v], samples.name_of_slot[slot], t, samples.population_of_slot[slot],
                                  error))
                return false;
        }
        return true;
    }
    const int total = bcf_get_format_int32(header, record, "AD", &buffer.values, &buffer.capacity);
    if (total <= 0) return true;
    // Values per sample, shorter ones being padded: 6 values for 3 samples give 2, and sample 2
    // starts at index 4.
    const int width = total / nvcf;
    for (int v = 0; v < nvcf; ++v) {
        const int slot = samples.slot_of_vcf_sample[v];
        if (slot < 0) continue;
        if (!take_integer_depths(buffer.values + static_cast<std::size_t>(v) * width, width,
                                 samples.name_of_slot[slot], t, samples.population_of_slot[slot], error))
            return false;
    }
    return true;
}

void drop_shallow_pools(SiteTally& t, long min_depth) {
    for (int j = 0; j < t.populations; ++j) {
        // With min_depth 20 a depth of 20 stays and 19 is cleared. Run this once per tally, as a
        // cleared pool would be counted missing again.
        if (t.copies[j] >= min_depth) continue;
        t.counts[static_cast<std::size_t>(j) * 2] = 0;
        t.counts[static_cast<std::size_t>(j) * 2 + 1] = 0;
        t.copies[j] = 0;
        ++t.missing_calls;
    }
}

SkipReason filter_pooled_site(const SiteTally& t, double max_missing, long min_minor_reads) {
    if (!t.reference_kept) return SkipReason::reference_not_read;
    // The test against 0 keeps a site without such reads from being skipped when min_minor_reads
    // is 0.
    if (t.third_allele_reads > 0 && t.third_allele_reads >= min_minor_reads) return SkipReason::third_allele;
    if (t.samples > 0 && static_cast<double>(t.missing_calls) / t.samples > max_missing) return SkipReason::missing_calls;
    const long ref = t.total_of_allele(0), alt = t.total_of_allele(1);
    // Tested apart from the minimum below, which at 0 would let a site with a single allele
    // through.
    if (ref == 0 || alt == 0) return SkipReason::no_information;
    if (std::min(ref, alt) < min_minor_reads) return SkipReason::few_minor_reads;
    return SkipReason::kept;
}

}  // namespace tarnwick
