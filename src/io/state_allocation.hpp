// Creating the chain state's arrays once the readers know the sizes.
//
// Every array the state holds per locus or per population is listed once,
// with the data kinds that use it and the message a shortage of memory
// writes. A shortage gives that message, unchanged, and status 1.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "model/chain_state.hpp"
#include "io/reader_message.hpp"

namespace tarnwick {

// Runs `create`; a shortage of memory is reported with `message` (with or
// without a newline, as that message is written) and gives false. The
// message may be a function that builds it, for creations made once a line.
template <typename Message, typename Create>
[[nodiscard]] bool guarded(const Message& message, Create&& create, bool newline = true) {
    try {
        create();
        return true;
    } catch (const std::bad_alloc&) {
        std::string text;
        if constexpr (std::is_invocable_v<const Message&>)
            text = message();
        else
            text = message;
        if (newline)
            report_input_fault(text);
        else
            report_input_fault_unterminated(text);
        return false;
    }
}

// `n` default values in place of what the vector held.
template <typename T>
void sized(std::vector<T>& v, std::size_t n) {
    v.assign(n, T{});
}

// The arrays of s.I entries the data kind uses, in the table's order; false
// after the message of the first that cannot be had.
[[nodiscard]] bool create_locus_arrays(ChainState& s);

// The same for the arrays of s.J entries (s.pop included).
[[nodiscard]] bool create_population_arrays(ChainState& s);

// acc_freq and e_freq: s.I rows of s.J, indexed locus first.
[[nodiscard]] bool create_locus_population_tables(ChainState& s);

}  // namespace tarnwick
