#include "mpi/mpi_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/start.hpp"
#include "mpi/messages.hpp"
#include "mpi/shared_sweeps.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// The seed of the run: rank 0's, taken as the plain program takes it (a key
// of MTRand::N words from /dev/urandom, else a hash of the time and clock),
// or the single word TARNWICK_SEED gives. Every process seeds its generator
// with it, so all draw the same stream.
bool share_seed() {
    std::vector<unsigned long> key(MTRand::N, 0);
    long long words = 0;  // 1: a single-word seed, N: a key, -1: a refused TARNWICK_SEED
    if (mpi::rank() == 0) {
        if (const char* fixed = std::getenv("TARNWICK_SEED")) {
            char* end = nullptr;
            errno = 0;
            key[0] = std::strtoul(fixed, &end, 10);
            words = (end != fixed && *end == '\0' && errno == 0) ? 1 : -1;
            if (words < 0) std::fprintf(stderr, "TARNWICK_SEED must be a whole number, not \"%s\"\n", fixed);
        } else if (std::FILE* device = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(key.data(), sizeof key[0], key.size(), device) == key.size()) words = MTRand::N;
            std::fclose(device);
        }
        if (words == 0) {
            key[0] = MTRand::hash(static_cast<unsigned long>(std::time(nullptr)),
                                  static_cast<unsigned long>(std::clock()));
            words = 1;
        }
    }
    mpi::check(MPI_Bcast(&words, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD), "sharing the seed");
    if (words < 0) return false;
    mpi::check(MPI_Bcast(key.data(), static_cast<int>(words), MPI_UNSIGNED_LONG, 0, MPI_COMM_WORLD),
               "sharing the seed");
    if (words == 1) {
        randgen.seed(key[0]);
    } else {
        randgen.seed(key.data(), MTRand::N);
    }
    return true;
}

// What one process of the job keeps of its run.
struct Job {
    int rank = 0;
    std::string check_file;                                  // the check file, as rank 0 writes it
    std::vector<std::pair<std::string, std::string>> partial;  // rank 0: partial name, final name
    std::vector<std::string> copies;                         // the temporary copies of the inputs
    std::unique_ptr<SharedSweeps> sweeps;
    bool ready_agreed = false;   // took part in the agreement that the chain starts
    bool chain_started = false;  // every process agreed

    ~Job() {
        for (const std::string& copy : copies) std::remove(copy.c_str());
    }
};

// Rank 0 reads `name` whole; false (with the plain program's message) when
// it cannot. The outcome and the bytes go to every process.
bool share_file(const std::string& name, std::string& bytes) {
    long long readable = 1;
    if (mpi::rank() == 0) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream os;
        if (in) os << in.rdbuf();
        readable = in && !in.bad() ? 1 : 0;
        if (!readable) std::fprintf(stderr, "Could not open file %s\n", name.c_str());
        bytes = os.str();
    }
    mpi::check(MPI_Bcast(&readable, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD), "sharing whether the input was read");
    if (!readable) return false;
    mpi::broadcast_bytes(bytes);
    return true;
}

// A process other than 0 keeps rank 0's bytes of an input in a temporary
// file of its own, and reads that.
std::string keep_copy(Job& job, const std::string& bytes, const std::string& of) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnwick-mpi-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) mpi::fail("could not make a temporary copy of " + of + " (" + name + "): " + std::strerror(errno));
    job.copies.push_back(name);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            std::remove(name.c_str());
            mpi::fail("could not write its copy of " + of + " to " + name + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) mpi::fail("could not write its copy of " + of + " to " + name);
    return name;
}

bool share_inputs(Job& job, RunOptions& o) {
    job.check_file = o.output_name("_Verif.txt");
    std::string bytes;
    if (!share_file(o.input_file, bytes)) return false;
    if (job.rank != 0) o.input_file = keep_copy(job, bytes, o.input_file);
    if (o.has_discard_list) {
        if (!share_file(o.discard_file, bytes)) return false;
        if (job.rank != 0) o.discard_file = keep_copy(job, bytes, o.discard_file);
    }
    return true;
}

// Rank 0 writes each result file under a partial name (and removes what an
// earlier run left under the final one, as the plain program empties it);
// the other processes write nowhere.
std::string written_name(Job& job, const std::string& name) {
    if (job.rank != 0) return "/dev/null";
    if (name == job.check_file) return name;
    std::remove(name.c_str());
    job.partial.emplace_back(name + ".partial", name);
    return job.partial.back().first;
}

// Every process says whether its run reached the chain; the chain starts
// only when all did. Each process takes part exactly once: here, or after
// its run ended before the chain.
bool agree_to_start(Job& job, bool ready) {
    job.ready_agreed = true;
    int mine = ready ? 1 : 0, all = 0;
    mpi::check(MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "agreeing to start the chain");
    return all == 1;
}

bool start_chain(Job& job, const ChainState& s, Engine& e) {
    if (!agree_to_start(job, true)) return false;
    job.chain_started = true;
    job.sweeps = std::make_unique<SharedSweeps>(s, job.rank, mpi::ranks());
    e.distribute(job.sweeps.get());
    return true;
}

// With TARNWICK_MPI_TRAFFIC set (on rank 0) to a file name, rank 0 writes
// there one line per rank: "rank R bytes B exchanges E", what the rank sent
// to the others in the sweeps of the whole run. The benchmark reads it.
void report_traffic(const Job& job) {
    const char* file = job.rank == 0 ? std::getenv("TARNWICK_MPI_TRAFFIC") : nullptr;
    int wanted = file != nullptr && *file != '\0' ? 1 : 0;
    mpi::check(MPI_Bcast(&wanted, 1, MPI_INT, 0, MPI_COMM_WORLD), "sharing whether to report the traffic");
    if (!wanted) return;
    const long long mine[2] = {job.sweeps->bytes_sent(), job.sweeps->exchanges()};
    std::vector<long long> all(2 * static_cast<std::size_t>(mpi::ranks()));
    mpi::check(MPI_Gather(mine, 2, MPI_LONG_LONG, all.data(), 2, MPI_LONG_LONG, 0, MPI_COMM_WORLD),
               "gathering the traffic");
    if (job.rank != 0) return;
    std::ofstream out(file);
    for (std::size_t r = 0; 2 * r < all.size(); ++r)
        out << "rank " << r << " bytes " << all[2 * r] << " exchanges " << all[2 * r + 1] << "\n";
    if (!out) std::fprintf(stderr, "Could not write file %s\n", file);
}

// Rank 0 gives the result files their names once every process has ended
// the chain without fault.
int finish(Job& job, int status) {
    if (!job.ready_agreed) {
        agree_to_start(job, false);
        return status;
    }
    // Before the chain every process ends together; in it, a process whose
    // run fails ends the job, as the others cannot go on without it.
    if (!job.chain_started) return status;
    if (status != 0) mpi::fail("the run ended with status " + std::to_string(status));
    report_traffic(job);
    mpi::check(MPI_Barrier(MPI_COMM_WORLD), "waiting for every process to end the chain");
    if (job.rank != 0) return 0;
    for (const auto& [partial, final_name] : job.partial) {
        if (std::rename(partial.c_str(), final_name.c_str()) != 0) {
            std::fprintf(stderr, "Could not write file %s\n", final_name.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int tarnwick_mpi_main(int argc, char** argv) {
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        std::fprintf(stderr, "tarnwick-mpi: could not start MPI\n");
        return 1;
    }
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    int status = 1;
    {
        Job job;
        job.rank = mpi::rank();
        // Only rank 0 speaks: the others would repeat its every line.
        if (job.rank != 0) {
            std::cout.rdbuf(nullptr);
            std::cerr.rdbuf(nullptr);
        }
        if (share_seed()) {
            Launch launch;
            launch.inputs = [&](RunOptions& o) { return share_inputs(job, o); };
            launch.written_name = [&](const std::string& name) { return written_name(job, name); };
            launch.chain_ready = [&](const ChainState& s, Engine& e) { return start_chain(job, s, e); };
            status = finish(job, tarnwick_main(argc, argv, launch));
        }
    }
    MPI_Finalize();
    return status;
}

}  // namespace tarnwick
