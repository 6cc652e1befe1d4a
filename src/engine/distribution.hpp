// Sweeps shared with other processes.
//
// The loci are split into contiguous blocks, one a process, and each
// process holds the data, the parameters, the current-state cells and the
// pending space of its own block only: its chain state is the state of its
// block (its locus 0 is the block's first locus). Every process runs the same
// chain on the same generator stream, so each takes every draw of every
// locus, in order: the draws of its own loci come from their plans, those
// of the other blocks' loci are taken and thrown away by the sweep's replay,
// which reads what it needs of them (which loci a sweep moves, how many
// draws a move takes) from a small record of every locus kept everywhere
// (LocusRecord). A process sends the records of its loci that changed, never
// their cells.
//
// Sums over the loci keep the one-thread order: they are passed along the
// processes. Process r receives the running values after the loci of
// processes 0 .. r - 1, adds its own loci's terms in locus order, and passes
// them on; the last process sends the totals to every process. The additions
// are those of one thread, so the bits are too, and a message carries a few
// numbers, not a term a cell.
//
// The engine knows only this interface; the exchange itself (MPI) lives
// above the driver.
#pragma once

#include <functional>
#include <vector>

#include "model/chain_state.hpp"

namespace tarnwick {

// What every process knows of every locus, whichever block holds it: what
// the plans of the sweeps read. Eight bytes a locus, as every replay walks
// through the records of all the other blocks' loci.
struct LocusRecord {
    char discarded = 0;
    char alpha_included = 0;
    int nb_alleles = 0;  // codominant: the allele-pair draws

    bool operator==(const LocusRecord& o) const {
        return discarded == o.discarded && alpha_included == o.alpha_included && nb_alleles == o.nb_alleles;
    }
};

// Band intensities: what bounds the redraws of the truncated Cauchy steps
// of mu and delta.
struct CauchyRecord {
    double mu = 0.0, e_mu = 0.0, delta = 0.0, e_delta = 0.0;

    bool operator==(const CauchyRecord& o) const {
        return mu == o.mu && e_mu == o.e_mu && delta == o.delta && e_delta == o.e_delta;
    }
};

struct LocusRecords {
    std::vector<LocusRecord> loci;      // every locus
    std::vector<CauchyRecord> cauchy;   // every locus, band intensities only
};

// The records of locus i of a state.
LocusRecord record_of(const ChainState& s, int i);
CauchyRecord cauchy_record_of(const ChainState& s, int i);

// Positions [begin, end) in the loci of a sweep, or locus numbers.
struct LociRange {
    int begin = 0, end = 0;
};

class Distribution {
public:
    virtual ~Distribution() = default;

    // This process's block as locus numbers of the whole data [begin, end),
    // and the number of loci of the whole data.
    virtual LociRange own_loci() const = 0;
    virtual int all_loci() const = 0;
    // The processes the loci are spread over.
    virtual int processes() const = 0;
    // The records of every locus of the whole data.
    virtual const LocusRecords& records() const = 0;
    // After moves that may have changed what the records hold: the records
    // of this process's loci taken from `s` (its block), those that changed
    // sent to every process, and theirs taken in.
    virtual void share_records(const ChainState& s) = 0;

    // The sums passed along: values[0 .. n) hold, on the first process, the
    // starting values; add(round, values) continues them over this process's
    // loci. With rounds R > 1 the sums go round the processes R times (the
    // last process passes them back to the first between rounds), for sums
    // ordered population after population, locus after locus. On return
    // every process holds the totals.
    virtual void continue_in_order(double* values, int n, int rounds,
                                   const std::function<void(int round, double* values)>& add) = 0;

    // On every process, every process's `mine` end to end in process order:
    // for values a locus of each one's block, those of every locus in locus
    // order.
    virtual void share_loci_values(const std::vector<double>& mine, std::vector<double>& all) = 0;

    // On the first process, the values of every locus of the whole data in
    // locus order: `width` values a locus, this process's from `mine` (its
    // block's, `width` a locus). `all` is left alone on the other processes.
    virtual void gather_loci(const double* mine, int width, std::vector<double>& all) = 0;

    // The smallest and the largest of every process's `value` (on every
    // process).
    virtual long long smallest(long long value) = 0;
    virtual long long largest(long long value) = 0;
    // Adds the time the calling thread spent replaying other blocks' draws
    // (for the traffic report).
    virtual void count_replay(double seconds) = 0;
    // Whether this process writes the result files (the first one).
    virtual bool writes() const = 0;
};

}  // namespace tarnwick
