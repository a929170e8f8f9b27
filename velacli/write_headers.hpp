#ifndef VELACLI_WRITE_HEADERS_HPP
#define VELACLI_WRITE_HEADERS_HPP

#include "vela/callbacks/structured_writer.hpp"
#include "vela/callbacks/writer.hpp"

namespace velacli {

/** The three library-version lines, one message each. */
void write_vela(vela::callbacks::writer& writer);

/** The three library-version members, as strings. */
void write_vela(vela::callbacks::structured_writer& writer);

/** The five build-flag lines, one message each. */
void write_vela_flags(vela::callbacks::writer& writer);

}  // namespace velacli

#endif
