#ifndef VELACLI_WRITE_VERSION_HPP
#define VELACLI_WRITE_VERSION_HPP

// The library version and build flags that every run header and the answer
// to `info` print. Apart from the run headers, so that the argument parser
// can print them without depending on the headers, which print the parser.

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
