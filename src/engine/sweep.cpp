#include "engine/sweep.hpp"

#include "model/current_terms.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tarnwick {

namespace {

// Cells (locus-by-population moves) in the smallest part worth a thread:
// about a hundred microseconds of work. Handing a part to a thread that
// sleeps costs a wake-up of some tens of microseconds (more on a virtual
// machine), and an iteration hands over dozens of ranges, so smaller parts
// made small data sets slower on many threads than on one.
constexpr std::size_t default_part_cells = 1024;
// Copying a cell's few values costs a small share of a move.
constexpr std::size_t default_copy_part_cells = 8192;
std::atomic<std::size_t> part_cells{default_part_cells};
std::atomic<std::size_t> copy_part_cells{default_copy_part_cells};

std::size_t loci_for(const ChainState& s, std::size_t cells) {
    return std::max<std::size_t>(1, cells / static_cast<std::size_t>(std::max(s.J, 1)));
}

}  // namespace

void set_smallest_part(std::size_t cells) {
    part_cells.store(cells == 0 ? default_part_cells : cells);
    copy_part_cells.store(cells == 0 ? default_copy_part_cells : cells);
}

namespace {

template <class T>
void at_least(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
}

}  // namespace

void Engine::fit(const ChainState& s) {
    const std::size_t n = static_cast<std::size_t>(std::max({s.I, s.J, 0}));
    if (loci_.size() < n) {
        loci_.resize(n);
        result_.resize(n);
        std::apply([n](auto&... plan) { (plan.resize(n), ...); }, plans_);
    }
    const CurrentTerms& t = s.terms;
    const std::size_t threads = static_cast<std::size_t>(workers());
    if (locus_span_ < t.locus_span || locus_pending_.size() < threads * t.locus_span) {
        locus_span_ = std::max(locus_span_, t.locus_span);
        at_least(locus_pending_, threads * locus_span_);
    }
    // A cell has at least as many entries as its terms take arguments, so
    // a locus's cells, or population_batch_cells cells of the widest loci,
    // fit the room.
    const std::size_t widest = t.locus_span / static_cast<std::size_t>(std::max(s.J, 1));
    const std::size_t room = std::max(t.locus_span, population_batch_cells * widest);
    if (batch_room_ < room || batches_.size() < threads * 2 * room) {
        batch_room_ = std::max(batch_room_, room);
        at_least(batches_, threads * 2 * batch_room_);
    }
    if (values_span_ < t.values_span || locus_values_.size() < threads * t.values_span) {
        values_span_ = std::max(values_span_, t.values_span);
        at_least(locus_values_, threads * values_span_);
    }
    const std::size_t column = t.column.empty() ? 0 : t.column.back();
    const std::size_t fits = population_block_bytes / sizeof(double) / std::max<std::size_t>(column, 1);
    const std::size_t limit = static_cast<std::size_t>(most_moved_together_ > 0 ? std::min(most_moved_together_, s.J) : s.J);
    std::size_t most = std::max<std::size_t>(limit, 1);
    if (distribution_ != nullptr && agreed_block_ > 0) most = std::min(most, static_cast<std::size_t>(agreed_block_));
    population_block_ = static_cast<int>(std::clamp<std::size_t>(fits, 1, most));
    const std::size_t block = static_cast<std::size_t>(population_block_);
    const std::size_t populations = static_cast<std::size_t>(std::max(s.J, 1));
    at_least(population_pending_, block * column);
    at_least(population_terms_, block * static_cast<std::size_t>(std::max(s.I, 0)) * most_population_sums);
    at_least(population_values_, t.population_values_span);
    at_least(population_sums_, populations * most_population_sums);
    at_least(population_proposals_, populations);
    at_least(population_accepted_, populations);
}

void Engine::fit_cells(std::size_t cells) {
    if (cell_accepted_.size() >= cells) return;
    cell_accepted_.resize(cells);
    cell_change_.resize(cells);
    cell_words_.resize(cells * most_cell_words);
}

bool setup_current_terms(ChainState& s, Engine& e) {
    if (!lay_out_current_terms(s)) return false;
    if (e.distribution() != nullptr) {
        // Every process moves the same blocks of populations (the sums of a
        // block pass along the processes together): the fewest that the
        // pending space of any of them holds, the processes sharing the
        // memory bound of one (so that each keeps its share of a run's
        // memory).
        const std::size_t column = s.terms.column.empty() ? 0 : s.terms.column.back();
        const std::size_t budget = population_block_bytes / static_cast<std::size_t>(e.distribution()->processes());
        const std::size_t fits = budget / sizeof(double) / std::max<std::size_t>(column, 1);
        e.agreed_block_ = e.distribution()->smallest(static_cast<long long>(std::max<std::size_t>(fits, 1)));
    }
    e.fit(s);
    for_each_part(e.pool(), static_cast<std::size_t>(s.I), locus_grain(s), [&](std::size_t begin, std::size_t end, int worker) {
        const KernelBatch batch = e.pending_of(worker).batch;
        for (std::size_t i = begin; i < end; ++i) fill_locus_terms(s, static_cast<int>(i), batch);
    });
    return true;
}

LocusRecord record_of(const ChainState& s, int i) {
    LocusRecord r;
    r.discarded = s.discarded_loci[i];
    r.alpha_included = s.alpha_included[i];
    if (kind_traits(s.kind).allele_counts) r.nb_alleles = s.freq_locus[i].nb_alleles;
    return r;
}

CauchyRecord cauchy_record_of(const ChainState& s, int i) { return {s.mu[i], s.e_mu[i], s.delta[i], s.e_delta[i]}; }

void take_cell_words(const ChainState& s, Engine& e, int count, int words) {
    const Distribution& shared = *e.distribution();
    const std::vector<LocusRecord>& records = shared.records().loci;
    const LociRange own = shared.own_loci();
    std::size_t before = 0, after = 0;
    for (int i = 0; i < own.begin; ++i) before += records[i].discarded ? 0 : 1;
    for (int i = own.end; i < shared.all_loci(); ++i) after += records[i].discarded ? 0 : 1;
    const std::size_t w = static_cast<std::size_t>(words), mine = static_cast<std::size_t>(count) * w;
    double skipping = 0.0;
    for (int j = 0; j < s.J; ++j) {
        auto start = std::chrono::steady_clock::now();
        randgen.skip(before * w);
        skipping += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        randgen.fill(engine_internal::Scratch::cell_words(e) + static_cast<std::size_t>(j) * mine, mine);
        start = std::chrono::steady_clock::now();
        randgen.skip(after * w);
        skipping += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    e.distribution()->count_replay(skipping);
}

std::size_t locus_grain(const ChainState& s) { return loci_for(s, part_cells.load(std::memory_order_relaxed)); }

std::size_t copy_grain(const ChainState& s) { return loci_for(s, copy_part_cells.load(std::memory_order_relaxed)); }

}  // namespace tarnwick
