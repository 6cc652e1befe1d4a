// Records of a VCF, bgzipped VCF or BCF file, read through htslib, with the
// place of each record for messages: the line of a VCF file (header lines
// counted) or the record number of a BCF file.
//
// htslib writes its own messages about malformed input to the standard
// error; every refusal here adds the file and the line, so the two together
// say what is wrong and where.
//
// A contig, INFO, FORMAT or FILTER name that the header of a VCF file does
// not define is defined here, as htslib would define it, before htslib
// parses the line: htslib would warn once per name, and files made by many
// tools lack such lines. The names are kept for the summary.
#pragma once

#include <htslib/vcf.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class VcfSource {
public:
    VcfSource() = default;
    ~VcfSource();
    VcfSource(const VcfSource&) = delete;
    VcfSource& operator=(const VcfSource&) = delete;

    // Opens the file and reads its header; `threads` extra threads
    // decompress a bgzipped or BCF file.
    [[nodiscard]] bool open(const std::string& file_name, int threads, std::string& error);

    const std::vector<std::string>& samples() const { return samples_; }

    enum class Next { record, end, fault };
    // Reads the next record into record(). A malformed record is a fault
    // with a message naming its place.
    [[nodiscard]] Next next(std::string& error);

    bcf1_t* record() { return record_; }
    const bcf1_t* record() const { return record_; }
    const bcf_hdr_t* header() const { return header_; }

    // "in.vcf, line 12" or "in.bcf, record 3": the record last read.
    std::string place() const;
    // "chr1:1234" of the record last read.
    std::string site() const;

    // The names the data used that the header did not define, in the order
    // they were met.
    const std::vector<std::string>& contigs_not_in_header() const { return contigs_added_; }
    const std::vector<std::string>& tags_not_in_header() const { return tags_added_; }

private:
    [[nodiscard]] bool count_header_lines(std::string& error);
    [[nodiscard]] Next next_text_line(std::string& error);
    [[nodiscard]] bool check_text_columns(std::string& error) const;
    [[nodiscard]] bool check_format_keys(std::string& error) const;
    [[nodiscard]] bool check_record(std::string& error) const;
    void define_what_the_header_lacks();
    void define_contig(std::string_view name);
    void define_tag(int type, std::string_view name);

    std::string file_name_;
    htsFile* file_ = nullptr;
    bcf_hdr_t* header_ = nullptr;
    bcf1_t* record_ = nullptr;
    kstring_t text_line_ = {0, 0, nullptr};
    bool text_ = true;       // VCF (plain or bgzipped) rather than BCF
    long header_lines_ = 0;  // VCF: lines up to and including #CHROM
    long line_number_ = 0;   // VCF: line of the last record; BCF: its number
    std::vector<std::string> samples_;
    std::string last_contig_;  // the CHROM of the previous line, known to be defined
    std::vector<std::string> contigs_added_, tags_added_;
};

}  // namespace tarnwick
