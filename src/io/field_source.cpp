/*
 * Hands out a stream's text from one block of 65536 bytes, which fill reloads once next has
 * reached end. Characters, fields and skipped lines all move the same next, so these calls can be
 * mixed and each goes on where the last one stopped. A newline raises line only when next_char or
 * skip_line consumes it; next_field stops in front of it, so reading on without skip_line gives
 * end_of_line again.
 */
#include "io/field_source.hpp"

#include <cstring>
#include <utility>

#include "io/reader_message.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t block_size = std::size_t{1} << 16;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// False at the end of the file.
bool fill(field_source& s) {
    if (s.next < s.end) return true;
    s.next = 0;
    s.end = 0;
    // Reading from the stream buffer directly sets no state flags on the stream. With no buffer or
    // nothing read, next and end both stay 0, which counts as the end of the file.
    if (std::streambuf* buffer = s.in.rdbuf()) {
        const std::streamsize got = buffer->sgetn(s.block.data(), static_cast<std::streamsize>(s.block.size()));
        if (got > 0) s.end = static_cast<std::size_t>(got);
    }
    return s.end > 0;
}

// The cast keeps byte 0xFF at 255, apart from the negative end-of-file value.
int peek(field_source& s) { return fill(s) ? static_cast<unsigned char>(s.block[s.next]) : std::char_traits<char>::eof(); }

}  // namespace

field_source::field_source(std::istream& input, std::string file_name)
    : in(input), file(std::move(file_name)), block(block_size) {}

int next_char(field_source& s) {
    const int c = peek(s);
    if (c == std::char_traits<char>::eof()) return c;
    ++s.next;
    if (c == '\n') ++s.line;
    return c;
}

bool at_end_of_file(field_source& s) { return !fill(s); }

void skip_line(field_source& s) {
    while (fill(s)) {
        const char* from = s.block.data() + s.next;
        const void* newline = std::memchr(from, '\n', s.end - s.next);
        if (newline != nullptr) {
            s.next += static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1;
            ++s.line;
            return;
        }
        s.next = s.end;
    }
}

field_step next_field(field_source& s, std::string& field) {
    field.clear();
    // The blanks before the field, then its characters, a block at a time.
    for (;;) {
        if (!fill(s)) return field_step::end_of_line;
        while (s.next < s.end && is_blank(s.block[s.next])) ++s.next;
        // A character left here is the field's first or the newline; otherwise the blanks ran to
        // the block's end and the next block is needed.
        if (s.next < s.end) break;
    }
    while (fill(s)) {
        const std::size_t start = s.next;
        std::size_t stop = start;
        while (stop < s.end && s.block[stop] != '\n' && !is_blank(s.block[stop])) ++stop;
        field.append(s.block.data() + start, stop - start);
        s.next = stop;
        // Tested after each append, so a refused field has grown by one block at most beyond the
        // limit.
        if (field.size() > max_field_length) {
            report_input_fault(reader_message(at_line(s.file, s.line),
                                              "a field of at most " + std::to_string(max_field_length) + " characters",
                                              quoted_excerpt(field)));
            return field_step::refused;
        }
        // Stopping short of end means a blank or newline was seen; at end itself the field may go
        // on in the next block.
        if (stop < s.end) break;
    }
    return field.empty() ? field_step::end_of_line : field_step::found;
}

bool read_fields(field_source& s, std::size_t count, std::vector<std::string>& fields) {
    fields.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const field_step step = next_field(s, fields[k]);
        if (step == field_step::refused) return false;
        if (step == field_step::end_of_line) {
            // Drops the slots not filled: with count 3 and the line "7 12", k is 2 here and two
            // fields remain.
            fields.resize(k);
            break;
        }
    }
    return true;
}

}  // namespace tarnwick
