/*
 * Both write paths hand bytes to the file's buffer first and sum only those it accepted, so failed
 * writes never enter the checksum.
 */
#include "driver/result_stream.hpp"

namespace tarnwick {

ChecksumBuffer::int_type ChecksumBuffer::overflow(int_type c) {
    // An eof argument carries no byte: nothing is written or summed, and not_eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    if (traits_type::eq_int_type(file_->sputc(byte), traits_type::eof())) return traits_type::eof();
    checksum.add(&byte, 1);
    return c;
}

std::streamsize ChecksumBuffer::xsputn(const char* data, std::streamsize n) {
    const std::streamsize written = file_->sputn(data, n);
    // After a short write, say 3 of 5 bytes, only the first 3 are summed.
    if (written > 0) checksum.add(data, static_cast<std::size_t>(written));
    return written;
}

}  // namespace tarnwick
