#include "mpi/shared_sweeps.hpp"

#include <cstring>

#include "mpi/block_split.hpp"
#include "mpi/block_state.hpp"
#include "mpi/messages.hpp"

namespace tarnwick {

namespace {

// The sums of a sweep travel with one tag; MPI keeps the order of the
// messages between two processes.
constexpr int sums_tag = 7;

// A changed record as it travels: the locus number, then the record.
struct RecordChange {
    int locus;
    LocusRecord record;
};

}  // namespace

SharedSweeps::SharedSweeps(const ChainState& s, int rank, int ranks)
    : rank_(rank), ranks_(ranks), first_(split_loci(s, ranks)) {
    records_.resize(static_cast<std::size_t>(s.I));
    for (int i = 0; i < s.I; ++i) records_[i] = record_of(s, i);
}

void SharedSweeps::keep_own_block(ChainState& s) {
    for (int i = 0; i < s.I; ++i) records_[i] = record_of(s, i);
    cut_to_block(s, first_[rank_], first_[rank_ + 1]);
}

void SharedSweeps::share_records(const ChainState& s) {
    const int first = first_[rank_];
    mine_.clear();
    for (int i = 0; i < s.I; ++i) {
        const LocusRecord r = record_of(s, i);
        if (r == records_[first + i]) continue;
        records_[first + i] = r;
        const RecordChange change{first + i, r};
        const char* bytes = reinterpret_cast<const char*>(&change);
        mine_.insert(mine_.end(), bytes, bytes + sizeof change);
    }
    mpi::all_gather_bytes(mine_, all_, from_);
    count(static_cast<long long>(mine_.size()));
    for (int q = 0; q < ranks_; ++q) {
        if (q == rank_) continue;
        for (int at = from_[q]; at < from_[q + 1]; at += static_cast<int>(sizeof(RecordChange))) {
            RecordChange change;
            std::memcpy(&change, all_.data() + at, sizeof change);
            records_[change.locus] = change.record;
        }
    }
}

void SharedSweeps::continue_in_order(double* values, int n, int rounds,
                                     const std::function<void(int round, double* values)>& add) {
    if (ranks_ == 1) {
        for (int round = 0; round < rounds; ++round) add(round, values);
        return;
    }
    const int last = ranks_ - 1;
    for (int round = 0; round < rounds; ++round) {
        // The running values after the blocks before this one: from the
        // process before, or for the first process in a later round from the
        // last one, which ended the round before.
        if (rank_ > 0 || round > 0) {
            const int from = rank_ > 0 ? rank_ - 1 : last;
            mpi::check(MPI_Recv(values, n, MPI_DOUBLE, from, sums_tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
                       "receiving the running sums of a sweep");
        }
        add(round, values);
        if (rank_ < last || round + 1 < rounds) {
            const int to = rank_ < last ? rank_ + 1 : 0;
            mpi::check(MPI_Send(values, n, MPI_DOUBLE, to, sums_tag, MPI_COMM_WORLD),
                       "passing on the running sums of a sweep");
            count(static_cast<long long>(n) * static_cast<long long>(sizeof(double)));
        }
    }
    mpi::check(MPI_Bcast(values, n, MPI_DOUBLE, last, MPI_COMM_WORLD), "sharing the totals of a sweep");
    if (rank_ == last) count(static_cast<long long>(n) * static_cast<long long>(sizeof(double)) * last);
}

void SharedSweeps::gather_loci(const double* mine, int width, std::vector<double>& all) {
    sizes_.resize(static_cast<std::size_t>(ranks_));
    from_.resize(static_cast<std::size_t>(ranks_));
    for (int q = 0; q < ranks_; ++q) {
        sizes_[q] = (first_[q + 1] - first_[q]) * width;
        from_[q] = first_[q] * width;
    }
    if (rank_ == 0) all.resize(static_cast<std::size_t>(all_loci()) * static_cast<std::size_t>(width));
    mpi::check(MPI_Gatherv(mine, sizes_[rank_], MPI_DOUBLE, rank_ == 0 ? all.data() : nullptr, sizes_.data(),
                           from_.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD),
               "gathering the values of every locus");
    if (rank_ != 0) count(static_cast<long long>(sizes_[rank_]) * static_cast<long long>(sizeof(double)));
}

long long SharedSweeps::smallest(long long value) {
    long long least = value;
    mpi::check(MPI_Allreduce(&value, &least, 1, MPI_LONG_LONG, MPI_MIN, MPI_COMM_WORLD), "agreeing on a size");
    return least;
}

}  // namespace tarnwick
