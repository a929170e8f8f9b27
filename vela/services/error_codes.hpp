#ifndef VELA_SERVICES_ERROR_CODES_HPP
#define VELA_SERVICES_ERROR_CODES_HPP

namespace vela {
namespace services {

/**
 * The int status that every service and the argument parser return,
 * numbered as the BSD sysexits codes so that scripts can tell the kinds of
 * failure apart. An unscoped enumeration, so that a value converts to the
 * plain int the services return; the values may be written either as
 * `return_code::CONFIG` or `CONFIG`.
 *
 * Running out of memory (std::bad_alloc, also as a model's located
 * exception) has no status: it is not a fault of the input or of the
 * algorithm, and its text says nothing, so every service lets it pass
 * unlogged and the driver reports it once with the method and the model's
 * dimension.
 */
enum return_code : int {
  /** Success. */
  OK = 0,
  /** Usage error (the argument parser only). */
  USAGE = 64,
  /** Bad input data (standalone generated quantities only). */
  DATAERR = 65,
  /** Internal software error: an exception or failure while running. */
  SOFTWARE = 70,
  /** Configuration or initialisation error: initial values, inverse metric,
      a model without generated quantities. */
  CONFIG = 78
};

}  // namespace services
}  // namespace vela

#endif
