// Writers of the simulated data sets. Every write goes through stdio; its
// error indicator is sticky, so checking it at the close catches a failed
// write anywhere in the file (a full disk included).
#include "simulate/simulate_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

constexpr const char* program = "tarnwick-simulate";

// The gene total is summed here from the counts, so the line agrees with itself: counts 3 and 5 at
// locus 7 give "7 8 2 3 5".
void write_codominant_line(std::FILE* out, int locus, const std::vector<int>& count) {
    int genes = 0;
    for (int c : count) genes += c;
    std::fprintf(out, "%d %d %d", locus, genes, static_cast<int>(count.size()));
    for (int c : count) std::fprintf(out, " %d", c);
    std::fputc('\n', out);
}

// SNP codes are integers; intensities get six significant digits, enough
// for the threshold to classify them as they were drawn.
void write_value(std::FILE* out, SimKind kind, double v) {
    // Tested before the kind, so that a negative value of either kind comes out as the same
    // missing mark, -1, and not as a formatted intensity.
    if (v < 0.0) {
        std::fputs(" -1", out);
    } else if (kind == SimKind::snp) {
        std::fprintf(out, " %d", static_cast<int>(v));
    } else {
        std::fprintf(out, " %.6g", v);
    }
}

// An output file under construction: a temporary name beside its final one,
// created exclusively so that no other file is overwritten before the
// rename. Removes the temporary file unless it was renamed.
class PendingFile {
public:
    explicit PendingFile(std::string final_name)
        : final_name_(std::move(final_name)),
          temp_name_(final_name_ + ".tmp" + std::to_string(static_cast<long>(getpid()))) {}
    // A copy would close the same stream and remove the same temporary file a second time.
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // created_ stays false when open was refused, so a temporary file that belongs to someone else
    // is left alone. A stream still set here means the writer left between open and close.
    ~PendingFile() {
        if (file_ != nullptr) std::fclose(file_);
        if (created_ && !renamed_) std::remove(temp_name_.c_str());
    }

    bool open(std::ostream& err) {
        // O_EXCL makes an existing file of that name an error instead of truncating it, and the
        // process umask narrows mode 0666.
        const int fd = ::open(temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            err << program << ": cannot write '" << final_name_ << "': " << std::strerror(errno) << "\n";
            return false;
        }
        // Set before fdopen, so that the destructor still removes the empty file when fdopen
        // fails.
        created_ = true;
        file_ = fdopen(fd, "w");
        if (file_ == nullptr) {
            err << program << ": cannot write '" << final_name_ << "': " << std::strerror(errno) << "\n";
            ::close(fd);
            return false;
        }
        return true;
    }

    std::FILE* stream() const { return file_; }

    // close_output ends the stream on failure too, so file_ is cleared first; otherwise the
    // destructor would close it again.
    bool close(std::ostream& err) {
        std::FILE* f = file_;
        file_ = nullptr;
        return close_output(f, final_name_, err);
    }

    // Call it after a successful close: until then part of the data may still sit in the stdio
    // buffer. An existing file of the final name is replaced.
    bool rename(std::ostream& err) {
        if (std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) {
            err << program << ": cannot rename '" << temp_name_ << "' to '" << final_name_
                << "': " << std::strerror(errno) << "\n";
            return false;
        }
        renamed_ = true;
        return true;
    }

private:
    // Must stay declared before temp_name_: members are initialized in declaration order, and the
    // temporary name is built from this one, as out.txt gives out.txt.tmp412 in process 412.
    std::string final_name_;
    std::string temp_name_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
    bool renamed_ = false;
};

}  // namespace

void write_genotype_file(const SimulatedData& d, std::FILE* out) {
    std::fprintf(out, "[loci]=%d\n\n[populations]=%d\n", d.loci, d.populations);
    for (int j = 0; j < d.populations; ++j) {
        std::fprintf(out, "\n[pop]=%d\n", j + 1);
        for (int i = 0; i < d.loci; ++i) {
            if (d.kind == SimKind::codominant) {
                write_codominant_line(out, i + 1, d.allele_count[j][i]);
            } else {
                std::fprintf(out, "%d %d %d\n", i + 1, d.sample_size[j], d.nb_band[j][i]);
            }
        }
    }
}

void write_pool_file(const SimulatedData& d, std::FILE* out) {
    std::fprintf(out, "[loci]=%d\n\n[populations]=%d\n[pools]=", d.loci, d.populations);
    for (int j = 0; j < d.populations; ++j) std::fprintf(out, j == 0 ? "%d" : " %d", d.sample_size[j]);
    std::fputc('\n', out);
    for (int j = 0; j < d.populations; ++j) {
        std::fprintf(out, "\n[pop]=%d\n", j + 1);
        for (int i = 0; i < d.loci; ++i) std::fprintf(out, "%d %d %d\n", i + 1, d.depth[j][i], d.reads[j][i]);
    }
}

void write_pool_count_file(const SimulatedData& d, std::FILE* out) {
    std::fprintf(out, "[loci]=%d\n\n[populations]=%d\n", d.loci, d.populations);
    for (int j = 0; j < d.populations; ++j) {
        std::fprintf(out, "\n[pop]=%d\n", j + 1);
        for (int i = 0; i < d.loci; ++i) write_codominant_line(out, i + 1, d.allele_count[j][i]);
    }
}

void write_matrix_file(const SimulatedData& d, std::FILE* out) {
    for (int j = 0; j < d.populations; ++j) {
        // Individuals are numbered afresh in each population, so a line is identified by both its
        // numbers together.
        for (int n = 0; n < d.sample_size[j]; ++n) {
            std::fprintf(out, "%d %d", n + 1, j + 1);
            for (int i = 0; i < d.loci; ++i) write_value(out, d.kind, d.value[j][n][i]);
            std::fputc('\n', out);
        }
    }
}

void write_truth_table(const SimulatedData& d, std::FILE* out) {
    std::fputs("locus\tselected\talpha\tfst\n", out);
    for (int i = 0; i < d.loci; ++i) {
        std::fprintf(out, "%d\t%d\t%.6f\t%.6f\n", i + 1, d.selected[i], d.alpha[i], d.locus_fst[i]);
    }
}

void write_frequency_table(const SimulatedData& d, std::FILE* out) {
    std::fputs("locus\tancestral", out);
    for (int j = 0; j < d.populations; ++j) std::fprintf(out, "\tpop%d", j + 1);
    std::fputc('\n', out);
    for (int i = 0; i < d.loci; ++i) {
        std::fprintf(out, "%d\t%.17g", i + 1, d.ancestral[i][0]);
        for (int j = 0; j < d.populations; ++j) std::fprintf(out, "\t%.17g", d.pop_freq[j][i][0]);
        std::fputc('\n', out);
    }
}

void write_vcf_file(const SimulatedData& d, std::FILE* out) {
    // The contig is as long as the number of loci because the positions below run from 1 to
    // d.loci.
    std::fprintf(out,
                 "##fileformat=VCFv4.2\n##source=tarnwick-simulate\n##contig=<ID=sim,length=%d>\n"
                 "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                 "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT",
                 d.loci);
    for (int j = 0; j < d.populations; ++j) {
        // The genotype columns below are written in this same order, populations outside and
        // samples inside; the two loops must change together.
        for (int n = 0; n < d.sample_size[j]; ++n) std::fprintf(out, "\tpop%d_%d", j + 1, n + 1);
    }
    std::fputc('\n', out);
    // Indexed by the code plus one: missing, -1, takes entry 0 and two copies take entry 3, "1/1".
    // Codes must therefore lie from -1 to 2.
    const char* const calls[] = {"\t./.", "\t0/0", "\t0/1", "\t1/1"};
    for (int i = 0; i < d.loci; ++i) {
        std::fprintf(out, "sim\t%d\t%d\tA\tG\t.\t.\t.\tGT", i + 1, i + 1);
        for (int j = 0; j < d.populations; ++j) {
            for (int n = 0; n < d.sample_size[j]; ++n) std::fputs(calls[d.genotype[j][n][i] + 1], out);
        }
        std::fputc('\n', out);
    }
}

void write_population_map(const SimulatedData& d, std::FILE* out) {
    for (int j = 0; j < d.populations; ++j) {
        // The sample name must match the VCF header's format letter for letter, or the map would
        // name samples the VCF lacks.
        for (int n = 0; n < d.sample_size[j]; ++n) std::fprintf(out, "pop%d_%d\tpop%d\n", j + 1, n + 1, j + 1);
    }
}

bool close_output(std::FILE* out, const std::string& name, std::ostream& err) {
    // Cleared so that an older, unrelated error is not reported. A write that failed long before
    // the close may leave errno 0 here, which gives the plain "write error" text.
    errno = 0;
    const bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
    // Saved at once, since fclose runs even after a failed flush and may change errno.
    const int write_errno = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    const int e = !written ? write_errno : errno;
    err << program << ": cannot write '" << name << "': " << (e != 0 ? std::strerror(e) : "write error") << "\n";
    return false;
}

// Building the PendingFile objects touches no file; open does. They live to the end of the
// function, so an early return lets their destructors clear away whatever was created.
bool write_simulation_files(const SimulatedData& d, const std::string& prefix, std::ostream& err,
                            bool with_frequencies, bool with_vcf) {
    PendingFile data(prefix + ".txt");
    PendingFile vcf(prefix + ".vcf");
    PendingFile pops(prefix + "_pops.txt");
    PendingFile truth(prefix + "_truth.tsv");
    PendingFile frequencies(prefix + "_frequencies.tsv");
    PendingFile pool_counts(prefix + "_pool_counts.txt");
    const bool pooled = d.kind == SimKind::pool;
    if (!data.open(err)) return false;
    if (pooled) {
        write_pool_file(d, data.stream());
    } else if (d.kind == SimKind::codominant || d.kind == SimKind::dominant) {
        write_genotype_file(d, data.stream());
    } else {
        write_matrix_file(d, data.stream());
    }
    if (!data.close(err) || !truth.open(err)) return false;
    write_truth_table(d, truth.stream());
    if (!truth.close(err)) return false;
    if (pooled) {
        if (!pool_counts.open(err)) return false;
        write_pool_count_file(d, pool_counts.stream());
        if (!pool_counts.close(err)) return false;
    }
    if (with_frequencies) {
        if (!frequencies.open(err)) return false;
        write_frequency_table(d, frequencies.stream());
        if (!frequencies.close(err)) return false;
    }
    if (with_vcf) {
        if (!vcf.open(err)) return false;
        write_vcf_file(d, vcf.stream());
        if (!vcf.close(err) || !pops.open(err)) return false;
        write_population_map(d, pops.stream());
        if (!pops.close(err)) return false;
    }
    // Reached only when all the wanted files are closed without error. The chain stops at the
    // first failed rename, and a file that was not asked for counts as done.
    return data.rename(err) && truth.rename(err) && (!pooled || pool_counts.rename(err)) &&
           (!with_frequencies || frequencies.rename(err)) && (!with_vcf || (vcf.rename(err) && pops.rename(err)));
}

}  // namespace tarnwick
