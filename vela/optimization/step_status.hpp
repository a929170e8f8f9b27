#ifndef VELA_OPTIMIZATION_STEP_STATUS_HPP
#define VELA_OPTIMIZATION_STEP_STATUS_HPP

// The codes that one step of the quasi-Newton minimiser returns: 0 to go
// on, a positive code for a convergence test or the iteration limit that
// ended the run, -1 for a line search that could make no more progress.

#include <string>

namespace vela {
namespace optimization {

enum StepStatus : int {
  TERM_SUCCESS = 0,
  TERM_ABSX = 10,
  TERM_ABSF = 20,
  TERM_RELF = 21,
  TERM_ABSGRAD = 30,
  TERM_RELGRAD = 31,
  TERM_MAXIT = 40,
  TERM_LSFAIL = -1
};

/** The text that reports a code to users; "Unknown termination code" for
    a code without one (0 included). */
std::string step_status_message(int status);

}  // namespace optimization
}  // namespace vela

#endif
