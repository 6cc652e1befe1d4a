#include "data/sweep.hpp"

#include <algorithm>
#include <atomic>

namespace tarnwick {

namespace {

// Cells (locus-by-population moves) in the smallest part worth a thread:
// some tens of microseconds of work.
constexpr std::size_t default_part_cells = 256;
// Copying a cell's few values costs a small share of a move.
constexpr std::size_t default_copy_part_cells = 32 * default_part_cells;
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

SweepSpace& sweep_space(ChainState& s) {
    SweepSpace& w = s.sweep;
    const std::size_t n = static_cast<std::size_t>(std::max({s.I, s.J, 0}));
    if (w.loci.size() < n) {
        w.loci.resize(n);
        w.plan.resize(n);
        w.result.resize(n);
        w.locus_term.resize(n);
        w.locus_term2.resize(n);
    }
    // The codominant kind has no cell sweeps.
    const std::size_t cells = is_codominant(s) ? 0 : static_cast<std::size_t>(std::max(s.I, 0)) * std::max(s.J, 0);
    if (w.cell_accepted.size() < cells) {
        w.cell_accepted.resize(cells);
        w.cell_change.resize(cells);
        w.cell_words.resize(cells * most_cell_words);
    }
    return w;
}

std::size_t locus_grain(const ChainState& s) { return loci_for(s, part_cells.load(std::memory_order_relaxed)); }

std::size_t copy_grain(const ChainState& s) { return loci_for(s, copy_part_cells.load(std::memory_order_relaxed)); }

}  // namespace tarnwick
