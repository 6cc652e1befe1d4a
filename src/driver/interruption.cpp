#include "driver/interruption.hpp"

#include <signal.h>

#include <atomic>

namespace tarnwick {

namespace {

// A lock-free atomic may be written by a handler on any thread and read by
// the chain's thread.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

extern "C" void note_signal(int signal_number) { caught_signal.store(signal_number, std::memory_order_relaxed); }

struct sigaction previous_int;
struct sigaction previous_term;

}  // namespace

InterruptionGuard::InterruptionGuard() {
    caught_signal.store(0, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes in progress go on
    sigaction(SIGINT, &action, &previous_int);
    sigaction(SIGTERM, &action, &previous_term);
}

InterruptionGuard::~InterruptionGuard() {
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
}

int interrupting_signal() { return caught_signal.load(std::memory_order_relaxed); }

int interrupted_status() { return 128 + interrupting_signal(); }

void adopt_signal(int signal) {
    if (signal != 0) caught_signal.store(signal, std::memory_order_relaxed);
}

}  // namespace tarnwick
