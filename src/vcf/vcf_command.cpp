/*
 * Carries the program from its arguments to its exit status. vcf_main parses first, then one
 * switch leads to the usage text, the version, a conversion or a merge. Results go to out, errors
 * and warnings to err; fail turns a message into status 1, and finish_output gives 0 only once out
 * has taken everything.
 */
#include "vcf/vcf_command.hpp"

#include <string>
#include <vector>

#include "model/rare_alleles.hpp"
#include "vcf/convert.hpp"
#include "vcf/merge.hpp"
#include "vcf/vcf_options.hpp"
#include "version.hpp"

namespace tarnwick {

namespace {

int fail(std::ostream& err, const std::string& message) {
    err << "tarnwick-vcf: " << message << std::endl;
    return 1;
}

// The summary is the program's result; a standard output that cannot be
// written is a failure too.
int finish_output(std::ostream& out, std::ostream& err) {
    // Flushed first, so that an error held back by buffering shows in the stream state.
    out.flush();
    if (!out) return fail(err, "cannot write to the standard output");
    return 0;
}

// The SNP matrix misleads the sampler when many loci carry a very rare
// minor allele (see model/rare_alleles.hpp); the allele counts do not.
void warn_of_rare_snps(const ConvertOptions& options, const ConversionReport& report, std::ostream& err) {
    if (!options.snp) return;
    const RareAlleleCount c{report.loci_written, report.rare_loci};
    if (rare_alleles_matter(c)) err << rare_allele_warning(c, RareAlleleSource::vcf_snp_matrix) << std::flush;
}

}  // namespace

int vcf_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // With argc 0 there is no program name to skip.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ParsedCommandLine parsed;
    std::string error;
    if (!parse_command_line(args, parsed, error)) {
        fail(err, error);
        if (args.empty()) err << "\n" << vcf_usage_text();
        return 1;
    }

    switch (parsed.command) {
        case Command::help:
            out << vcf_usage_text();
            return finish_output(out, err);
        case Command::version:
            out << version_line("tarnwick-vcf");
            return finish_output(out, err);
        case Command::convert: {
            ConversionReport report;
            const bool ok = convert_vcf(parsed.convert, report, error, parsed.convert.quiet ? nullptr : &err);
            if (!ok) {
                // A conversion that fails after reading its whole input still prints its summary,
                // flushed so that it comes out ahead of the error.
                if (report.read_to_end) out << conversion_summary(parsed.convert, report);
                out.flush();
                return fail(err, error);
            }
            out << conversion_summary(parsed.convert, report);
            warn_of_rare_snps(parsed.convert, report, err);
            return finish_output(out, err);
        }
        case Command::merge: {
            long loci = 0;
            if (!merge_chunks(parsed.merge, loci, error)) return fail(err, error);
            out << "tarnwick-vcf merge: " << loci << " loci written to " << parsed.merge.out << "\n";
            return finish_output(out, err);
        }
    }
    // Every case returns, so this is reached only by a value outside the enumerators above.
    return 1;
}

}  // namespace tarnwick
