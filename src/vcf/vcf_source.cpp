#include "vcf/vcf_source.hpp"

#include "io/reader_message.hpp"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

namespace {

// Record flags that only mean htslib met a contig or tag the header does
// not define; it defines them itself and reads on, as bcftools does.
constexpr int tolerated_record_errors = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;

std::string record_error_text(int code) {
    std::string text;
    const auto add = [&](int bit, const char* what) {
        if (code & bit) text += (text.empty() ? "" : "; ") + std::string(what);
    };
    add(BCF_ERR_NCOLS, "wrong number of columns");
    add(BCF_ERR_LIMITS, "a value beyond htslib's limits");
    add(BCF_ERR_CHAR, "an invalid character");
    add(BCF_ERR_CTG_INVALID, "an invalid contig name");
    add(BCF_ERR_TAG_INVALID, "an invalid tag");
    return text.empty() ? "error code " + std::to_string(code) : text;
}

}  // namespace

VcfSource::~VcfSource() {
    free(text_line_.s);
    if (record_) bcf_destroy(record_);
    if (header_) bcf_hdr_destroy(header_);
    if (file_) hts_close(file_);
}

bool VcfSource::open(const std::string& file_name, int threads, std::string& error) {
    file_name_ = file_name;
    errno = 0;
    file_ = hts_open(file_name.c_str(), "r");
    if (!file_) {
        error = "cannot open " + file_name + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    const htsFormat* format = hts_get_format(file_);
    if (format->category != variant_data || (format->format != vcf && format->format != bcf)) {
        char* described = hts_format_description(format);
        error = file_name + ": not a VCF or BCF file (htslib reads it as " + (described ? described : "unknown") + ")";
        free(described);
        return false;
    }
    text_ = format->format == vcf;
    if (text_ && !count_header_lines(error)) return false;
    if (threads > 0 && hts_set_threads(file_, threads) != 0) {
        error = file_name + ": cannot start " + std::to_string(threads) + " decompression threads";
        return false;
    }
    header_ = bcf_hdr_read(file_);
    if (!header_) {
        error = file_name + ": htslib could not read the header (its message is above)";
        return false;
    }
    record_ = bcf_init();
    if (!record_) {
        error = "out of memory for a VCF record";
        return false;
    }
    const int n = bcf_hdr_nsamples(header_);
    samples_.reserve(n);
    for (int k = 0; k < n; ++k) samples_.emplace_back(header_->samples[k]);
    line_number_ = text_ ? header_lines_ : 0;
    return true;
}

// htslib reads the header lines up to and including "#CHROM"; counting them
// on a separate handle gives every record its line number.
bool VcfSource::count_header_lines(std::string& error) {
    htsFile* scan = hts_open(file_name_.c_str(), "r");
    if (!scan) {
        error = "cannot open " + file_name_;
        return false;
    }
    kstring_t text = {0, 0, nullptr};
    header_lines_ = 0;
    while (hts_getline(scan, KS_SEP_LINE, &text) >= 0) {
        ++header_lines_;
        if (text.l == 0 || text.s[0] != '#' || std::strncmp(text.s, "#CHROM", 6) == 0) break;
    }
    free(text.s);
    hts_close(scan);
    return true;
}

VcfSource::Next VcfSource::next(std::string& error) {
    if (text_) return next_text_line(error);
    ++line_number_;
    const int status = bcf_read(file_, header_, record_);
    if (status == -1) {
        --line_number_;
        return Next::end;
    }
    if (status < -1) {
        error = place() + ": htslib could not read this BCF record (its message is above)";
        return Next::fault;
    }
    return check_record(error) ? Next::record : Next::fault;
}

VcfSource::Next VcfSource::next_text_line(std::string& error) {
    for (;;) {
        const int status = hts_getline(file_, KS_SEP_LINE, &text_line_);
        if (status == -1) return Next::end;
        ++line_number_;
        // A damaged bgzipped file can still yield the part of a line that
        // was decompressed before the fault; the stream's error flags tell.
        if (status < -1 || (file_->is_bgzf && file_->fp.bgzf->errcode != 0)) {
            error = place() + ": htslib could not read this line (its message is above)";
            return Next::fault;
        }
        if (text_line_.l > 0) break;  // a blank line holds no record
    }
    if (!check_text_columns(error)) return Next::fault;
    define_what_the_header_lacks();
    if (vcf_parse(&text_line_, header_, record_) != 0) {
        error = place() + ": htslib could not parse this record (its message is above)";
        return Next::fault;
    }
    return check_record(error) ? Next::record : Next::fault;
}

// htslib reads a line with too few columns as a record without genotypes,
// and a POS such as "12x" as 12; both are refused here.
bool VcfSource::check_text_columns(std::string& error) const {
    const char* s = text_line_.s;
    const std::size_t n = text_line_.l;
    std::size_t columns = 1;
    std::size_t pos_start = n, pos_end = n;
    for (const char* tab = static_cast<const char*>(std::memchr(s, '\t', n)); tab;
         tab = static_cast<const char*>(std::memchr(tab + 1, '\t', n - static_cast<std::size_t>(tab + 1 - s)))) {
        ++columns;
        const std::size_t k = static_cast<std::size_t>(tab - s);
        if (columns == 2) pos_start = k + 1;
        if (columns == 3) pos_end = k;
    }
    const std::size_t nsamples = samples_.size();
    const std::size_t expected = nsamples > 0 ? 9 + nsamples : 8;
    if (columns != expected && !(nsamples == 0 && columns >= 8)) {
        error = place() + ": " + std::to_string(expected) + " tab-separated columns expected (" +
                (nsamples > 0 ? "9 fixed and " + std::to_string(nsamples) + " samples" : std::string("8 fixed")) +
                "), " + std::to_string(columns) + " found";
        return false;
    }
    bool digits = pos_end > pos_start;
    for (std::size_t k = pos_start; digits && k < pos_end; ++k) digits = s[k] >= '0' && s[k] <= '9';
    if (!digits) {
        error = place() + ": POS '" + std::string(s + std::min(pos_start, n), s + std::min(pos_end, n)) +
                "' is not a whole number";
        return false;
    }
    return nsamples == 0 || check_format_keys(error);
}

// htslib takes an empty key of the FORMAT column (":GT", "GT::DP") as a
// tag of its own, and then either misreads the samples' fields or, asked
// for the genotypes, ends the process; such a line is refused here.
bool VcfSource::check_format_keys(std::string& error) const {
    const std::string_view line(text_line_.s, text_line_.l);
    std::size_t start = 0;
    for (int c = 0; c < 8; ++c) start = line.find('\t', start) + 1;  // the line has its columns
    const std::string_view format = line.substr(start, line.find('\t', start) - start);
    if (format == ".") return true;
    for (std::size_t at = 0;;) {
        const std::size_t end = format.find(':', at);
        if (end == at || at == format.size()) {
            error = place() + ": the FORMAT column " + quoted_excerpt(format) + " has an empty key";
            return false;
        }
        if (end == std::string_view::npos) return true;
        at = end + 1;
    }
}

// The columns of the line that name things the header should define:
// CHROM (1), FILTER (7), INFO (8) and FORMAT (9). The line has its columns
// (check_text_columns).
void VcfSource::define_what_the_header_lacks() {
    const std::string_view line(text_line_.s, text_line_.l);
    std::string_view column[9];
    std::size_t start = 0;
    for (int c = 0; c < 9 && start <= line.size(); ++c) {
        const std::size_t tab = line.find('\t', start);
        column[c] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (column[0] != last_contig_) {
        define_contig(column[0]);
        last_contig_ = std::string(column[0]);
    }
    const auto each_name = [](std::string_view list, char separator, auto&& take) {
        if (list.empty() || list == ".") return;
        std::size_t at = 0;
        for (;;) {
            const std::size_t end = list.find(separator, at);
            std::string_view item = list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            const std::size_t eq = item.find('=');
            if (eq != std::string_view::npos) item = item.substr(0, eq);
            if (!item.empty() && item != ".") take(item);
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    };
    each_name(column[6], ';', [this](std::string_view name) { define_tag(BCF_HL_FLT, name); });
    each_name(column[7], ';', [this](std::string_view name) { define_tag(BCF_HL_INFO, name); });
    each_name(column[8], ':', [this](std::string_view name) { define_tag(BCF_HL_FMT, name); });
}

void VcfSource::define_contig(std::string_view name) {
    const std::string id(name);
    if (id.empty() || bcf_hdr_name2id(header_, id.c_str()) >= 0) return;
    // A name the header cannot take is left to htslib, which refuses it.
    if (bcf_hdr_printf(header_, "##contig=<ID=%s>", id.c_str()) != 0 || bcf_hdr_sync(header_) != 0) return;
    contigs_added_.push_back(id);
}

// Defined as htslib defines a tag it meets undefined: one value of text.
void VcfSource::define_tag(int type, std::string_view name) {
    const std::string id(name);
    if (bcf_hdr_idinfo_exists(header_, type, bcf_hdr_id2int(header_, BCF_DT_ID, id.c_str()))) return;
    const char* format = type == BCF_HL_FLT    ? "##FILTER=<ID=%s,Description=\"not in the header\">"
                         : type == BCF_HL_INFO ? "##INFO=<ID=%s,Number=1,Type=String,Description=\"not in the header\">"
                                               : "##FORMAT=<ID=%s,Number=1,Type=String,Description=\"not in the header\">";
    if (bcf_hdr_printf(header_, format, id.c_str()) != 0 || bcf_hdr_sync(header_) != 0) return;
    const char* kind = type == BCF_HL_FLT ? "FILTER/" : type == BCF_HL_INFO ? "INFO/" : "FORMAT/";
    tags_added_.push_back(kind + id);
}

bool VcfSource::check_record(std::string& error) const {
    const int flagged = record_->errcode & ~tolerated_record_errors;
    if (flagged) {
        error = place() + ": htslib flagged this record as malformed: " + record_error_text(flagged);
        return false;
    }
    if (record_->pos < 0) {
        error = place() + ": POS must be at least 1";
        return false;
    }
    return true;
}

std::string VcfSource::place() const {
    return file_name_ + (text_ ? ", line " : ", record ") + std::to_string(line_number_);
}

std::string VcfSource::site() const {
    const char* chrom = bcf_seqname(header_, record_);
    return std::string(chrom ? chrom : "?") + ":" + std::to_string(static_cast<long long>(record_->pos) + 1);
}

}  // namespace tarnwick
