/*
 * Streams the sites of a VCF, a sync file or a PLINK fileset through the filters, gathers the loci
 * that pass in one block and writes that block as text files. convert_vcf runs one Conversion:
 * start settles populations and samples, take_site handles one site at a time, and finish writes
 * what is left. The input formats meet behind SiteSource, so the loop does not depend on them.
 * With chunks, the block is written and emptied whenever it is full, while the locus table of the
 * whole run stays open. Outputs gather in one OutputSet, committed last.
 */
#include "vcf/convert.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <filesystem>
#include <system_error>
#include <iomanip>
#include <sstream>

#include "io/reader_message.hpp"
#include "model/rare_alleles.hpp"
#include "vcf/locus_block.hpp"
#include "vcf/output_files.hpp"
#include "vcf/plink_fileset.hpp"
#include "vcf/pop_map.hpp"
#include "vcf/pool_reads.hpp"
#include "vcf/sample_assignment.hpp"
#include "vcf/sync_sites.hpp"
#include "vcf/tarnwick_files.hpp"
#include "vcf/text_numbers.hpp"
#include "vcf/vcf_sites.hpp"

namespace tarnwick {

namespace {

// The chunk list names its files without their folder: runs/a.part1 gives a.part1, and a path
// without a slash comes back whole.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The state of one conversion between the sites.
class Conversion {
public:
    Conversion(const ConvertOptions& o, ConversionReport& r) : o_(o), report_(r) {}

    bool run(std::string& error, std::ostream* progress, long progress_every);

private:
    bool start(std::string& error);
    bool open_source(std::string& error);
    bool size_pools(std::string& error);
    bool filter(SkipReason& reason, std::string& error);
    void write_data(OutputFile& out) const;
    bool take_site(std::string& error);
    bool write_chunk(std::string& error);
    bool finish(std::string& error);
    OutputFile* create(const std::string& name, std::string& error) {
        // outputs_ owns the file; the pointer is never deleted here. locus_table_ is held across
        // many later calls of create, so those must not move files already made.
        OutputFile* f = outputs_.create(name, error);
        if (f) report_.files.push_back(name);
        return f;
    }

    // Both belong to the caller and must outlive the conversion. The report is filled in as the
    // run goes.
    const ConvertOptions& o_;
    ConversionReport& report_;
    PopulationMap map_;
    SampleAssignment samples_;
    std::unique_ptr<SiteSource> source_;
    const PlinkFileset* plink_ = nullptr;  // the source, when it is a PLINK fileset
    std::string map_file_;  // the file that gave the populations
    OutputSet outputs_;
    OutputFile* locus_table_ = nullptr;  // every kept locus, global numbers
    // The loci kept since the last chunk was written, or all of them when no chunk size is given.
    LocusBlock block_;
    // Overwritten from site to site; it describes the current site only after filter has tallied
    // it.
    SiteTally tally_;
    std::vector<ChunkEntry> chunk_list_;
    std::vector<int> pool_sizes_;  // pooled reads: per population
};

// The final rename would replace an input that shares an output's name
// (--pops pops.txt --out pops): refused before anything is written.
bool outputs_spare_inputs(const ConvertOptions& o, std::string& error) {
    for (const char* ending : {".txt", "_loci.tsv", "_pops.tsv", "_samples.tsv", "_chunks.tsv"}) {
        const std::string name = o.out + ending;
        std::vector<std::string> inputs = {o.input, o.pops};
        if (!o.bfile.empty())
            inputs = {PlinkFileset::bed_name(o.bfile), PlinkFileset::bim_name(o.bfile),
                      PlinkFileset::fam_name(o.bfile), o.pops};
        for (const std::string& input : inputs) {
            if (input.empty()) continue;
            std::error_code ec;
            // equivalent compares the files themselves, so another spelling of the path or a link
            // is recognized too. With ec it does not throw: an output that does not exist yet
            // gives false, and there is nothing to overwrite.
            if (std::filesystem::equivalent(name, input, ec)) {
                error = "--out " + o.out + " would overwrite the input " + input + " with " + name;
                return false;
            }
        }
    }
    return true;
}

// With --pops-from-fam the .fam file is the map: each sample in its family,
// the families numbered in the order they first appear.
PopulationMap map_of_families(const PlinkFileset& fileset) {
    PopulationMap map;
    std::unordered_map<std::string, int> number_of_family;
    for (std::size_t k = 0; k < fileset.samples().size(); ++k) {
        const std::string& family = fileset.families()[k];
        // The number offered is the count of families so far, which is the index the new name gets
        // on the next line. emplace ignores it for a known family: B, A, B become 0, 1, 0 with the
        // names B, A.
        const auto [at, is_new] = number_of_family.emplace(family, static_cast<int>(map.population_names.size()));
        if (is_new) map.population_names.push_back(family);
        map.samples.push_back(MappedSample{fileset.samples()[k], at->second, fileset.fam_lines()[k]});
    }
    return map;
}

// Pooled reads without a map: every pool (sample) a population of its own,
// in the order of the input.
PopulationMap map_of_pools(const std::vector<std::string>& pools) {
    PopulationMap map;
    for (std::size_t k = 0; k < pools.size(); ++k) {
        map.population_names.push_back(pools[k]);
        map.samples.push_back(MappedSample{pools[k], static_cast<int>(k), 0});
    }
    return map;
}

// Each format is opened through its own type, because the arguments differ, and moves into source_
// only after its open succeeded.
bool Conversion::open_source(std::string& error) {
    if (o_.sync_input()) {
        auto sync = std::make_unique<SyncSites>();
        if (!sync->open(o_.input, error)) return false;
        source_ = std::move(sync);
        return true;
    }
    if (o_.bfile.empty()) {
        auto vcf = std::make_unique<VcfSites>();
        if (!vcf->open(o_.input, o_.threads, error)) return false;
        source_ = std::move(vcf);
        return true;
    }
    auto plink = std::make_unique<PlinkFileset>();
    if (!plink->open(o_.bfile, error)) return false;
    if (o_.pops_from_fam) {
        map_ = map_of_families(*plink);
        map_file_ = PlinkFileset::fam_name(o_.bfile);
    }
    // Taken before the move, which leaves plink null. source_ keeps the object alive, so the plain
    // pointer stays good as long as the conversion.
    plink_ = plink.get();
    source_ = std::move(plink);
    return true;
}

// plink 1.9 makes a fileset of a VCF by splitting each sample ID at '_'
// into a family and a sample ID, unless told --double-id: a map that names
// the VCF's samples then finds none of them in the .fam. When the first
// name the map lacks is a .fam line's two IDs joined by '_', the message
// says so and how to mend it; "" otherwise.
std::string double_id_hint(const PlinkFileset& fileset, const PopulationMap& map) {
    const std::vector<std::string>& ids = fileset.samples();
    const std::unordered_set<std::string> known(ids.begin(), ids.end());
    const auto absent = std::find_if(map.samples.begin(), map.samples.end(),
                                     [&](const MappedSample& s) { return known.count(s.name) == 0; });
    if (absent == map.samples.end()) return "";
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::string& family = fileset.families()[k];
        // Family NA and sample 12 match the map name NA_12. The joined text is compared, rather
        // than the map name split, because IDs may themselves contain '_'.
        if (absent->name != family + "_" + ids[k]) continue;
        return "; the .fam holds it split at '_', as family ID '" + excerpt(family) + "' and sample ID '" +
               excerpt(ids[k]) + "' (line " + std::to_string(fileset.fam_lines()[k]) +
               "): make the fileset again with plink's --double-id, or name the samples in the map by their .fam "
               "sample IDs";
    }
    return "";
}

// The order counts. The map is read before the source is opened; samples can be assigned only when
// both are known; the pool sizes and the block's dimensions need that assignment. Nothing is
// created until these have all passed.
bool Conversion::start(std::string& error) {
    if (!outputs_spare_inputs(o_, error)) return false;
    if (!o_.pops.empty()) {
        map_file_ = o_.pops;
        if (!read_population_map(o_.pops, map_, error)) return false;
    }
    if (!open_source(error)) return false;
    if (o_.pooled() && o_.pops.empty()) {
        map_ = map_of_pools(source_->samples());
        map_file_ = o_.input;
    }
    // A fileset's samples are those of its .fam.
    const std::string samples_file = plink_ ? PlinkFileset::fam_name(o_.bfile) : o_.input_name();
    if (!assign_samples(map_, map_file_, source_->samples(), samples_file, samples_, error)) {
        // The hint is empty unless the names fit the pattern, so other failures keep their message
        // unchanged.
        if (plink_) error += double_id_hint(*plink_, map_);
        return false;
    }
    if (o_.pooled() && !size_pools(error)) return false;
    report_.populations = static_cast<int>(map_.population_names.size());
    report_.samples_kept = static_cast<int>(samples_.name_of_slot.size());
    report_.samples_left_out = samples_.left_out;
    // Set once for the run: write_chunk calls clear without setting them again, so clear must
    // leave them alone.
    block_.populations = report_.populations;
    block_.slots = report_.samples_kept;
    block_.snp_matrix = o_.snp;
    // Created first, so that an output folder that cannot be written is
    // found before the input is read.
    locus_table_ = create(o_.out + "_loci.tsv", error);
    if (!locus_table_) return false;
    write_locus_table_header(*locus_table_);
    return true;
}

// A pool is one sample: a population of several samples would be pools
// read apart, which the pooled file cannot tell. The pool sizes are one for
// all populations or one each.
bool Conversion::size_pools(std::string& error) {
    const std::size_t J = map_.population_names.size();
    for (std::size_t j = 0; j < J; ++j) {
        if (samples_.samples_in_population[j] == 1) continue;
        std::vector<std::string> names;
        for (std::size_t slot = 0; slot < samples_.name_of_slot.size() && names.size() < 2; ++slot)
            if (samples_.population_of_slot[slot] == static_cast<int>(j)) names.push_back(samples_.name_of_slot[slot]);
        error = map_file_ + ": population '" + excerpt(map_.population_names[j]) + "' has " +
                std::to_string(samples_.samples_in_population[j]) + " samples ('" + excerpt(names[0]) + "', '" +
                excerpt(names[1]) + "', ...); with --pools each population is one pool, one sample";
        return false;
    }
    if (o_.pools.size() != 1 && o_.pools.size() != J) {
        error = "option --pools: " + std::to_string(o_.pools.size()) + " pool sizes for " + std::to_string(J) +
                " populations; give 1 or " + std::to_string(J) + " (one per population, in the order of " +
                o_.out + "_pops.tsv)";
        return false;
    }
    // One size is repeated for all: 50 with three populations becomes 50, 50, 50. From here on
    // pool_sizes_ has one entry per population.
    pool_sizes_ = o_.pools.size() == 1 ? std::vector<int>(J, o_.pools[0]) : o_.pools;
    return true;
}

// The filter that skips the site last read, or kept, with the tally of the
// site filled in. False, with an error naming the place, on a fault of the
// input.
bool Conversion::filter(SkipReason& reason, std::string& error) {
    const SiteKind kind = source_->kind();
    // The kind is judged before any genotype or read is counted, so these sites are skipped
    // without a tally, and a fault that a tally would report in them does not stop the run.
    reason = kind == SiteKind::other                                  ? SkipReason::other_variant
             : kind == SiteKind::multiallelic_snp && !o_.multiallelic ? SkipReason::multiallelic
                                                                      : SkipReason::kept;
    if (reason != SkipReason::kept) return true;
    std::string why;
    const bool tallied = o_.pooled() ? source_->tally_reads(samples_, tally_, why)
                                     : source_->tally(samples_, o_.snp, tally_, why);
    if (!tallied) {
        error = source_->place() + " (" + source_->site() + "): " + why;
        return false;
    }
    if (o_.pooled()) {
        // Shallow pools must go first, so that the filter counts them as missing against
        // --max-missing.
        drop_shallow_pools(tally_, o_.min_depth);
        reason = filter_pooled_site(tally_, o_.max_missing, o_.min_minor_reads);
    } else {
        reason = filter_site(tally_, o_.max_missing, o_.min_maf);
    }
    return true;
}

// Pooled reads are tested first, so they take precedence over the matrix format. Serves both a
// chunk and the whole run, since it writes whatever block_ holds.
void Conversion::write_data(OutputFile& out) const {
    if (o_.pooled()) write_pool_file(block_, pool_sizes_, out);
    else if (o_.snp) write_snp_matrix(block_, samples_, out);
    else write_genotype_file(block_, out);
}

bool Conversion::take_site(std::string& error) {
    SkipReason reason = SkipReason::kept;
    if (!filter(reason, error)) return false;
    if (reason != SkipReason::kept) {
        ++report_.skipped[static_cast<int>(reason)];
        return true;
    }
    block_.add(tally_, source_->name());
    // Counted before the chunk may be written, because write_chunk derives its first locus from
    // this total.
    ++report_.loci_written;
    if (minor_allele_frequency(tally_) < rare_minor_allele_frequency) ++report_.rare_loci;
    // The block grows by one locus at a time, so equality cannot be stepped over. A chunk size of
    // 0 leaves everything to finish.
    if (o_.chunk > 0 && static_cast<long>(block_.size()) == o_.chunk) return write_chunk(error);
    return true;
}

// One chunk: its data file and its own locus table, numbered from 1 as the
// chunk's run numbers its loci.
bool Conversion::write_chunk(std::string& error) {
    ChunkEntry entry;
    entry.chunk = static_cast<long>(chunk_list_.size()) + 1;
    entry.loci = static_cast<long>(block_.size());
    // loci_written already includes the loci of this block: with 250 kept and 50 in the block, the
    // first is 250 - 50 + 1 = 201.
    entry.first_locus = report_.loci_written - entry.loci + 1;
    const std::string stem = o_.out + ".part" + std::to_string(entry.chunk);
    entry.data_file = base_name(stem) + ".txt";
    entry.locus_file = base_name(stem) + "_loci.tsv";

    OutputFile* data = create(stem + ".txt", error);
    if (!data) return false;
    write_data(*data);
    if (!data->close(error)) return false;

    OutputFile* names = create(stem + "_loci.tsv", error);
    if (!names) return false;
    write_locus_table_header(*names);
    write_locus_rows(block_, 1, *names);
    if (!names->close(error)) return false;

    // The same rows again, under their global numbers: the second chunk of 100 has loci 1 to 100
    // in its own table and 101 to 200 here.
    write_locus_rows(block_, entry.first_locus, *locus_table_);
    chunk_list_.push_back(entry);
    report_.chunks = entry.chunk;
    report_.last_chunk_loci = entry.loci;
    // Emptied last, because the data file and both locus tables are written from it.
    block_.clear();
    return true;
}

bool Conversion::finish(std::string& error) {
    if (report_.loci_written == 0) {
        error = "no site of " + o_.input_name() + " passed the filters; no file written";
        return false;
    }
    if (o_.chunk > 0) {
        // The last chunk may be short: 250 loci in chunks of 100 leave 50. With 200 the block is
        // already empty, and no empty chunk is added.
        if (block_.size() > 0 && !write_chunk(error)) return false;
    } else {
        OutputFile* data = create(o_.out + ".txt", error);
        if (!data) return false;
        write_data(*data);
        if (!data->close(error)) return false;
        write_locus_rows(block_, 1, *locus_table_);
    }
    // Closed only here, after the last rows of either branch have gone in.
    if (!locus_table_->close(error)) return false;

    OutputFile* pops = create(o_.out + "_pops.tsv", error);
    if (!pops) return false;
    write_population_table(map_.population_names, samples_, *pops);
    if (!pops->close(error)) return false;

    if (o_.snp) {
        OutputFile* table = create(o_.out + "_samples.tsv", error);
        if (!table) return false;
        write_sample_table(samples_, *table);
        if (!table->close(error)) return false;
    }
    // The chunk list comes last: a chunk set is complete once it exists.
    if (o_.chunk > 0) {
        OutputFile* list = create(o_.out + "_chunks.tsv", error);
        if (!list) return false;
        write_chunk_list(chunk_list_, *list);
        if (!list->close(error)) return false;
    }
    // Reached only when every file has been closed without error; an earlier return leaves all of
    // them uncommitted.
    return outputs_.commit(error);
}

bool Conversion::run(std::string& error, std::ostream* progress, long progress_every) {
    if (!start(error)) return false;
    for (;;) {
        const SiteSource::Next next = source_->next(error);
        if (next == SiteSource::Next::fault) return false;
        if (next == SiteSource::Next::end) break;
        // Counted before the filters, so a completed run has sites_read equal to loci_written plus
        // the sum of skipped.
        ++report_.sites_read;
        if (!take_site(error)) return false;
        // A null stream or an interval of 0 turns progress off, and the test for 0 comes before
        // the remainder, which would otherwise divide by zero.
        if (progress && progress_every > 0 && report_.sites_read % progress_every == 0)
            *progress << "tarnwick-vcf: " << report_.sites_read << " sites read, " << report_.loci_written
                      << " kept" << std::endl;
    }
    // Set before finish, so that a caller can tell a failure in the input from one in the final
    // writing, such as no locus kept.
    report_.read_to_end = true;
    report_.contigs_not_in_header = source_->contigs_not_in_header();
    report_.tags_not_in_header = source_->tags_not_in_header();
    return finish(error);
}

// The filters of pooled reads, those of a sync file or of a VCF.
template <typename Line>
void pooled_skip_lines(const ConvertOptions& o, const Line& line) {
    const std::string minor = std::to_string(o.min_minor_reads);
    if (o.sync_input()) {
        line(SkipReason::reference_not_read, "REF not one of the two most read bases");
        line(SkipReason::third_allele, "a third base read at least " + minor + " times (--min-minor-reads)");
    } else {
        line(SkipReason::other_variant, "not SNPs (indels, MNPs, symbolic alleles, no ALT)");
        line(SkipReason::multiallelic, "SNPs with more than two alleles");
    }
    line(SkipReason::missing_calls, "share of pools read fewer than " + std::to_string(o.min_depth) +
                                        " times (--min-depth) above " + shortest_text(o.max_missing) +
                                        " (--max-missing)");
    line(SkipReason::no_information, "no information: fewer than two alleles in the reads of the pools kept");
    line(SkipReason::few_minor_reads, "minor allele read fewer than " + minor + " times (--min-minor-reads)");
}

}  // namespace

bool convert_vcf(const ConvertOptions& options, ConversionReport& report, std::string& error, std::ostream* progress,
                 long progress_every) {
    // A report used before starts from zero, since the run only adds to its counts.
    report = ConversionReport{};
    Conversion conversion(options, report);
    const bool ok = conversion.run(error, progress, progress_every);
    // After a failure no file is announced; the counts stay, to show how far the run came.
    if (!ok) report.files.clear();
    return ok;
}

// Expects the report of a successful run, since convert_vcf empties the file list otherwise.
std::string conversion_summary(const ConvertOptions& o, const ConversionReport& r) {
    std::ostringstream s;
    s << "tarnwick-vcf: " << r.sites_read << (r.sites_read == 1 ? " site" : " sites") << " read from " << o.input_name()
      << ", " << r.loci_written << (r.loci_written == 1 ? " locus" : " loci") << " kept\n";
    s << "  " << r.samples_kept << " samples in " << r.populations << " populations";
    if (r.samples_left_out > 0)
        s << "; " << r.samples_left_out << (r.samples_left_out == 1 ? " sample" : " samples")
          << (!o.bfile.empty() ? " of " + PlinkFileset::fam_name(o.bfile)
              : o.sync_input()  ? " of " + o.input
                                : std::string(" of the VCF")) << " not in "
          << o.pops << ", left out";
    s << "\n";
    // What htslib would have warned about line by line, said once.
    const auto names = [](const std::vector<std::string>& list) {
        std::string text;
        for (std::size_t k = 0; k < list.size() && k < 5; ++k) text += (k > 0 ? ", " : "") + list[k];
        return list.size() > 5 ? text + ", ..." : text;
    };
    const std::size_t contigs = r.contigs_not_in_header.size(), tags = r.tags_not_in_header.size();
    if (contigs > 0)
        s << "  note: " << contigs << (contigs == 1 ? " contig" : " contigs") << " used by the data "
          << (contigs == 1 ? "is" : "are") << " not in the header (" << names(r.contigs_not_in_header) << "); "
          << (contigs == 1 ? "it is" : "they are") << " taken from the data\n";
    if (tags > 0)
        s << "  note: " << tags << (tags == 1 ? " tag" : " tags") << " used by the data " << (tags == 1 ? "is" : "are")
          << " not in the header (" << names(r.tags_not_in_header) << "); "
          << (tags == 1 ? "it is" : "they are") << " read as text (only " << (o.pooled() ? "AD" : "GT") << " is converted)\n";
    s << "  sites skipped:\n";
    long widest = 0;
    for (long n : r.skipped) widest = std::max(widest, n);
    // Wide enough for the largest count, so the column lines up: 7 and 1203 give width 4. setw
    // holds for one item only and is set again per line.
    const int width = static_cast<int>(std::to_string(widest).size());
    const auto line = [&](SkipReason reason, const std::string& what) {
        s << "    " << std::setw(width) << r.skipped[static_cast<int>(reason)] << "  " << what << "\n";
    };
    if (o.pooled()) {
        pooled_skip_lines(o, line);
    } else {
        line(SkipReason::other_variant, "not SNPs (indels, MNPs, symbolic alleles, no ALT)");
        if (!o.multiallelic)
            line(SkipReason::multiallelic, "SNPs with more than two alleles (--multiallelic keeps them)");
        line(SkipReason::missing_calls,
             "share of missing calls above " + shortest_text(o.max_missing) + " (--max-missing)");
        line(SkipReason::no_information, "no information: fewer than two alleles in the samples kept");
        line(SkipReason::low_maf, "minor allele frequency below " + shortest_text(o.min_maf) + " (--min-maf)");
    }
    if (r.chunks > 0) {
        s << "  " << r.chunks << (r.chunks == 1 ? " chunk of " : " chunks of ") << o.chunk
          << (o.chunk == 1 ? " locus" : " loci");
        if (r.last_chunk_loci != o.chunk) s << " (the last " << r.last_chunk_loci << ")";
        s << "\n";
        if (r.chunks > 1 && 2 * r.last_chunk_loci < o.chunk) {
            // Rounded up, or a further chunk would be needed: 1010 loci in chunks of 500 make 3
            // chunks, the last of 10. (1010 + 2) / 3 = 337 gives 337, 337 and 336, whereas 336
            // would leave 2 loci over.
            const long even = (r.loci_written + r.chunks - 1) / r.chunks;
            s << "  note: the last chunk estimates its population effects from " << r.last_chunk_loci
              << (r.last_chunk_loci == 1 ? " locus" : " loci") << " only; --chunk " << even << " splits the "
              << r.loci_written << " loci into " << r.chunks << " chunks of nearly equal size\n";
        }
    }
    s << "  written:";
    if (r.chunks > 0) {
        s << " " << o.out << ".part1.txt to " << o.out << ".part" << r.chunks << ".txt, each with its _loci.tsv;";
        // The 5 is the length of ".part". Chunk files are left out because the range above covers
        // them; a shorter name compares as unequal and is listed.
        for (const std::string& f : r.files)
            if (f.compare(0, o.out.size() + 5, o.out + ".part") != 0) s << " " << f;
    } else {
        for (const std::string& f : r.files) s << " " << f;
    }
    s << "\n";
    return s.str();
}

}  // namespace tarnwick
