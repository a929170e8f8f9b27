/*
 * Turns a termination code into a fixed English sentence through one stateless switch.
 */
#include "vela/optimization/step_status.hpp"

namespace vela {
namespace optimization {

std::string step_status_message(int status) {
  switch (status) {
    case TERM_ABSX:
      return "Convergence detected: absolute parameter change was below "
             "tolerance";
    case TERM_ABSF:
      return "Convergence detected: absolute change in objective function "
             "was below tolerance";
    case TERM_RELF:
      return "Convergence detected: relative change in objective function "
             "was below tolerance";
    case TERM_ABSGRAD:
      return "Convergence detected: gradient norm is below tolerance";
    case TERM_RELGRAD:
      return "Convergence detected: relative gradient magnitude is below "
             "tolerance";
    // The one positive code here that does not mean convergence, so a test for status > 0 cannot
    // stand for converged.
    case TERM_MAXIT:
      return "Maximum number of iterations hit, may not be at an optima";
    case TERM_LSFAIL:
      return "Line search failed to achieve a sufficient decrease, no more "
             "progress can be made";
    // Because status is a plain int, a new enumerator without its own case compiles and ends up
    // with this text.
    default:
      return "Unknown termination code";
  }
}

}  // namespace optimization
}  // namespace vela
