/*
 * Turns one command line into an exit status: a refusal or a request for help or version leaves
 * early, and only a complete set of settings goes on to seed the generator, simulate and write.
 */
#include "simulate/simulate_run.hpp"

#include "random/mtrand.hpp"
#include "simulate/simulate.hpp"
#include "simulate/simulate_options.hpp"
#include "simulate/simulate_write.hpp"
#include "version.hpp"

namespace tarnwick {

int simulate_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    SimulationSettings settings;
    switch (parse_simulate_options(argc, argv, settings, err)) {
    case ParseOutcome::help:
        out << simulate_usage();
        // The flush brings a buffered write failure to light while the status can still be chosen;
        // without it a full disk could end in exit 0.
        out.flush();
        if (!out) {
            err << "tarnwick-simulate: cannot write the usage text to the standard output\n";
            return 1;
        }
        return 0;
    case ParseOutcome::version:
        out << version_line("tarnwick-simulate");
        out.flush();
        if (!out) {
            err << "tarnwick-simulate: cannot write the version to the standard output\n";
            return 1;
        }
        return 0;
    case ParseOutcome::usage_error:
        err << "\n" << simulate_usage();
        return 1;
    case ParseOutcome::value_error:
        return 1;
    case ParseOutcome::run:
        break;
    }
    randgen.seed(settings.seed);
    const SimulatedData data = simulate_data(settings);
    return write_simulation_files(data, settings.prefix, err, settings.write_frequencies, settings.write_vcf) ? 0 : 1;
}

}  // namespace tarnwick
