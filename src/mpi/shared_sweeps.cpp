/*
 * Keeps a copy of every locus's record on each process and carries sums and per-locus values
 * between the blocks. The constructor gathers all the records once; after that share_records sends
 * only the differences from the copy, so the copies stay equal only if every process makes the
 * same calls in the same order. Ordered sums travel from rank to rank as running values, and the
 * last rank broadcasts the totals. The byte buffers and offsets are scratch members that the
 * methods reuse, so their contents hold only until the next exchange.
 */
#include "mpi/shared_sweeps.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "mpi/messages.hpp"

namespace tarnwick {

namespace {

// The sums of a sweep travel with one tag; MPI keeps the order of the
// messages between two processes.
constexpr int sums_tag = 7;

// A changed record as it travels: what may change of it (the discard flag
// and the number of alleles are data). One 32-bit word holds the locus
// number and the model flag; band intensities add the four values of the
// Cauchy steps.
constexpr int flag_bits = 1;

// Appends the value's bytes as they lie in memory, so T must be trivially copyable and laid out
// alike on every process.
template <class T>
void put(std::vector<char>& out, const T& value) {
    const char* bytes = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <class T>
T take(const char*& in) {
    // Copied rather than read through a cast pointer, since a value may start at an unaligned
    // offset: the first double of a changed record follows a 4-byte word.
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

}  // namespace

SharedSweeps::SharedSweeps(const ChainState& s, std::vector<int> first, int rank, int ranks)
    : rank_(rank), ranks_(ranks), first_(std::move(first)) {
    // A changed record names its locus in 31 bits.
    if (all_loci() >= (1 << 30)) mpi::fail("more than 2^30 loci cannot be shared over processes");
    static_assert(sizeof(LocusRecord) == 8, "a replay reads a locus's record");
    gather_records(s);
}

// Every process's records of its block, end to end: those of every locus.
void SharedSweeps::gather_records(const ChainState& s) {
    mine_.clear();
    // All locus records of the block come first, then all its Cauchy records; the reading loop
    // below relies on this order.
    for (int i = 0; i < s.I; ++i) put(mine_, record_of(s, i));
    if (kind_traits(s.kind).intensity_model)
        for (int i = 0; i < s.I; ++i) put(mine_, cauchy_record_of(s, i));
    mpi::all_gather_bytes(mine_, all_, from_);
    records_.loci.resize(static_cast<std::size_t>(all_loci()));
    if (kind_traits(s.kind).intensity_model) records_.cauchy.resize(static_cast<std::size_t>(all_loci()));
    for (int q = 0; q < ranks_; ++q) {
        const char* in = all_.data() + from_[q];
        for (int i = first_[q]; i < first_[q + 1]; ++i) records_.loci[i] = take<LocusRecord>(in);
        if (kind_traits(s.kind).intensity_model)
            for (int i = first_[q]; i < first_[q + 1]; ++i) records_.cauchy[i] = take<CauchyRecord>(in);
    }
}

// The blocks are contiguous and arrive in rank order, so the joined bytes are already in locus
// order.
void SharedSweeps::share_loci_values(const std::vector<double>& mine, std::vector<double>& all) {
    mine_.assign(reinterpret_cast<const char*>(mine.data()), reinterpret_cast<const char*>(mine.data() + mine.size()));
    mpi::all_gather_bytes(mine_, all_, from_);
    all.resize(all_.size() / sizeof(double));
    std::memcpy(all.data(), all_.data(), all_.size());
}

void SharedSweeps::share_records(const ChainState& s) {
    const int first = first_[rank_];
    const bool intensities = kind_traits(s.kind).intensity_model;
    mine_.clear();
    for (int i = 0; i < s.I; ++i) {
        const LocusRecord r = record_of(s, i);
        // The shared copy still holds what the other processes last received, so comparing with it
        // finds exactly what they lack.
        const bool same = r == records_.loci[first + i] &&
                          (!intensities || cauchy_record_of(s, i) == records_.cauchy[first + i]);
        if (same) continue;
        records_.loci[first + i] = r;
        // Locus 5 with the flag set travels as 5 << 1 | 1 = 11; the receiver gets back 11 >> 1 = 5
        // and 11 & 1 = 1.
        put(mine_, static_cast<std::uint32_t>(first + i) << flag_bits | static_cast<std::uint32_t>(r.alpha_included != 0));
        if (!intensities) continue;
        const CauchyRecord c = cauchy_record_of(s, i);
        records_.cauchy[first + i] = c;
        for (double v : {c.mu, c.e_mu, c.delta, c.e_delta}) put(mine_, v);
    }
    // Reached even when nothing changed here: the gather needs every process, and an empty
    // contribution is valid.
    mpi::all_gather_bytes(mine_, all_, from_);
    count(record, static_cast<long long>(mine_.size()));
    for (int q = 0; q < ranks_; ++q) {
        if (q == rank_) continue;
        const char* in = all_.data() + from_[q];
        const char* const end = all_.data() + from_[q + 1];
        // No count is sent; the offsets mark where each process's entries end. An entry takes 4
        // bytes, or 4 + 4 * 8 = 36 with intensities.
        while (in < end) {
            const std::uint32_t word = take<std::uint32_t>(in);
            const std::uint32_t locus = word >> flag_bits;
            records_.loci[locus].alpha_included = static_cast<char>(word & 1u);
            if (!intensities) continue;
            CauchyRecord& c = records_.cauchy[locus];
            c.mu = take<double>(in);
            c.e_mu = take<double>(in);
            c.delta = take<double>(in);
            c.e_delta = take<double>(in);
        }
    }
}

// Passes one set of running values round the processes, because floating-point sums depend on the
// order of the additions. Only rank 0's initial values count, as the others' are overwritten by
// their first receive. With 3 ranks and 2 rounds the order is 0, 1, 2, 0, 1, 2.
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
        // Every turn but the very last passes its values on: 3 ranks and 2 rounds make 3 * 2 - 1 =
        // 5 sends, matched by 5 receives.
        if (rank_ < last || round + 1 < rounds) {
            const int to = rank_ < last ? rank_ + 1 : 0;
            mpi::check(MPI_Send(values, n, MPI_DOUBLE, to, sums_tag, MPI_COMM_WORLD),
                       "passing on the running sums of a sweep");
            count(pass, static_cast<long long>(n) * static_cast<long long>(sizeof(double)));
        }
        ++passes_;
    }
    mpi::check(MPI_Bcast(values, n, MPI_DOUBLE, last, MPI_COMM_WORLD), "sharing the totals of a sweep");
    // Counted as one message with a copy for each other process: 2 doubles over 4 ranks are 2 * 8
    // * 3 = 48 bytes.
    if (rank_ == last) count(pass, static_cast<long long>(n) * static_cast<long long>(sizeof(double)) * last);
}

void SharedSweeps::gather_loci(const double* mine, int width, std::vector<double>& all) {
    sizes_.resize(static_cast<std::size_t>(ranks_));
    from_.resize(static_cast<std::size_t>(ranks_));
    for (int q = 0; q < ranks_; ++q) {
        // Sizes and offsets are in doubles here, not bytes: blocks starting at 0 and 3 and ending
        // at 5, with width 2, give sizes 6 and 4 and offsets 0 and 6.
        sizes_[q] = (first_[q + 1] - first_[q]) * width;
        from_[q] = first_[q] * width;
    }
    if (rank_ == 0) all.resize(static_cast<std::size_t>(all_loci()) * static_cast<std::size_t>(width));
    mpi::check(MPI_Gatherv(mine, sizes_[rank_], MPI_DOUBLE, rank_ == 0 ? all.data() : nullptr, sizes_.data(),
                           from_.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD),
               "gathering the values of every locus");
    if (rank_ != 0) count(gather, static_cast<long long>(sizes_[rank_]) * static_cast<long long>(sizeof(double)));
}

// Every process must call this together, and each gets the same maximum.
long long SharedSweeps::largest(long long value) {
    long long most = value;
    mpi::check(MPI_Allreduce(&value, &most, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD), "agreeing on a value");
    return most;
}

long long SharedSweeps::smallest(long long value) {
    long long least = value;
    mpi::check(MPI_Allreduce(&value, &least, 1, MPI_LONG_LONG, MPI_MIN, MPI_COMM_WORLD), "agreeing on a size");
    return least;
}

}  // namespace tarnwick
