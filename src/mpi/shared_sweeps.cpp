/*
 * Packs this process's share of a sweep's results into one byte buffer, exchanges the buffers, and
 * unpacks the other processes' bytes into the same engine arrays and chain state. No message
 * carries locus numbers or lengths of its parts: the reader works out each sender's block from
 * first_ and walks the bytes in the order they were packed. The packing and unpacking loops of a
 * method must therefore change together, and every process must enter the same method with the
 * same loci and counts. mine_, all_ and from_ are reused by each exchange.
 */
#include "mpi/shared_sweeps.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/sweep.hpp"
#include "mpi/block_split.hpp"
#include "mpi/locus_state.hpp"
#include "mpi/messages.hpp"

namespace tarnwick {

namespace {

template <class T>
void put(std::vector<char>& out, const T& value) {
    const char* bytes = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <class T>
T take(const char*& in) {
    T value;
    // Copied rather than read through a cast pointer, since a double packed after a one-byte flag
    // lies at an unaligned address.
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

}  // namespace

SharedSweeps::SharedSweeps(const ChainState& s, int rank, int ranks)
    : rank_(rank), ranks_(ranks), first_(split_loci(s, ranks)) {}

// Positions within loci, which must be ascending, of the loci that fall in the block of `rank`.
// With first_ = {0, 4, 10} and loci = {1, 3, 4, 9}, rank 0 gets [0, 2) and rank 1 gets [2, 4); a
// block with no listed locus gives an empty range.
LociRange SharedSweeps::block_of(int rank, const int* loci, int count) const {
    const int* begin = std::lower_bound(loci, loci + count, first_[rank]);
    const int* end = std::lower_bound(begin, loci + count, first_[rank + 1]);
    return {static_cast<int>(begin - loci), static_cast<int>(end - loci)};
}

LociRange SharedSweeps::block(const int* loci, int count) const { return block_of(rank_, loci, count); }

// Collective: a process with nothing to send must still call it. Afterwards the bytes of process q
// start at all_[from_[q]].
void SharedSweeps::exchange() {
    mpi::all_gather_bytes(mine_, all_, from_);
    bytes_sent_ += static_cast<long long>(mine_.size());
    ++exchanges_;
}

void SharedSweeps::share_locus_moves(ChainState& s, Engine& e, int count, LociRange mine) {
    mine_.clear();
    for (int n = mine.begin; n < mine.end; ++n) {
        const MoveResult& r = e.result[n];
        put(mine_, static_cast<char>(r.accepted));
        put(mine_, r.removed);
        put(mine_, r.added);
    }
    // The states follow all the flags, because their reader needs the flags to know which loci
    // have one.
    for (int n = mine.begin; n < mine.end; ++n)
        if (e.result[n].accepted) pack_locus_state(s, e.loci[n], mine_);
    exchange();
    for (int q = 0; q < ranks_; ++q) {
        // This process's own results and states are already in place.
        if (q == rank_) continue;
        const LociRange theirs = block_of(q, e.loci.data(), count);
        const char* in = all_.data() + from_[q];
        for (int n = theirs.begin; n < theirs.end; ++n) {
            MoveResult& r = e.result[n];
            r.accepted = take<char>(in) != 0;
            r.removed = take<double>(in);
            r.added = take<double>(in);
        }
        for (int n = theirs.begin; n < theirs.end; ++n)
            if (e.result[n].accepted) in = unpack_locus_state(s, e.loci[n], in);
    }
}

void SharedSweeps::share_cell_moves(ChainState& s, Engine& e, int count, LociRange mine) {
    const std::size_t stride = static_cast<std::size_t>(count);
    // Captures by reference, so after the exchange it sees the flags just received; it must not be
    // asked about another block's locus before they are unpacked.
    auto any_accepted = [&](int n) {
        for (int j = 0; j < s.J; ++j)
            if (e.cell_accepted[j * stride + n]) return true;
        return false;
    };
    mine_.clear();
    for (int n = mine.begin; n < mine.end; ++n) {
        for (int j = 0; j < s.J; ++j) {
            put(mine_, e.cell_accepted[j * stride + n]);
            put(mine_, e.cell_change[j * stride + n]);
        }
    }
    for (int n = mine.begin; n < mine.end; ++n)
        if (any_accepted(n)) pack_locus_state(s, e.loci[n], mine_);
    exchange();
    for (int q = 0; q < ranks_; ++q) {
        if (q == rank_) continue;
        const LociRange theirs = block_of(q, e.loci.data(), count);
        const char* in = all_.data() + from_[q];
        for (int n = theirs.begin; n < theirs.end; ++n) {
            for (int j = 0; j < s.J; ++j) {
                e.cell_accepted[j * stride + n] = take<char>(in);
                e.cell_change[j * stride + n] = take<double>(in);
            }
        }
        for (int n = theirs.begin; n < theirs.end; ++n)
            if (any_accepted(n)) in = unpack_locus_state(s, e.loci[n], in);
    }
}

// Terms are indexed by locus number, not by position in e.loci. `terms` must agree on all
// processes, or the reads drift out of step.
void SharedSweeps::share_locus_terms(const ChainState& s, Engine& e, int terms) {
    (void)s;
    mine_.clear();
    for (int i = first_[rank_]; i < first_[rank_ + 1]; ++i) {
        put(mine_, e.locus_term[i]);
        if (terms == 2) put(mine_, e.locus_term2[i]);
    }
    exchange();
    for (int q = 0; q < ranks_; ++q) {
        if (q == rank_) continue;
        const char* in = all_.data() + from_[q];
        for (int i = first_[q]; i < first_[q + 1]; ++i) {
            e.locus_term[i] = take<double>(in);
            if (terms == 2) e.locus_term2[i] = take<double>(in);
        }
    }
}

void SharedSweeps::share_population_pending(const ChainState& s, Engine& e) {
    // Locus i's pending cell lies at column[i], up to column[i + 1]: a
    // block's cells lie end to end.
    const std::vector<std::size_t>& column = s.terms.column;
    // Start and byte length of a block's cells. With first_ = {0, 2, 4} and column = {0, 3, 5, 9,
    // 12}, block 1 starts at cell 5 and holds 7 doubles, 56 bytes.
    auto span = [&](int q) {
        return std::make_pair(e.population_pending.data() + column[first_[q]],
                              (column[first_[q + 1]] - column[first_[q]]) * sizeof(double));
    };
    mine_.clear();
    const auto [own, own_bytes] = span(rank_);
    const char* bytes = reinterpret_cast<const char*>(own);
    mine_.insert(mine_.end(), bytes, bytes + own_bytes);
    exchange();
    for (int q = 0; q < ranks_; ++q) {
        if (q == rank_) continue;
        const auto [theirs, their_bytes] = span(q);
        std::memcpy(theirs, all_.data() + from_[q], their_bytes);
    }
}

}  // namespace tarnwick
