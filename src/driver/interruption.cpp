#include "driver/interruption.hpp"

#include <signal.h>

#include <csignal>

namespace tarnwick {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void note_signal(int signal_number) { caught_signal = signal_number; }

struct sigaction previous_int;
struct sigaction previous_term;

}  // namespace

InterruptionGuard::InterruptionGuard() {
    caught_signal = 0;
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

int interrupting_signal() { return caught_signal; }

int interrupted_status() { return 128 + interrupting_signal(); }

}  // namespace tarnwick
