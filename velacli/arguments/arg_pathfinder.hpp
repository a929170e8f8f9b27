#ifndef VELACLI_ARGUMENTS_ARG_PATHFINDER_HPP
#define VELACLI_ARGUMENTS_ARG_PATHFINDER_HPP

#include "velacli/arguments/arg_lbfgs.hpp"

namespace velacli {

/**
 * Pathfinder: the L-BFGS settings, then the path, draw and resampling
 * settings.
 */
class arg_pathfinder : public arg_lbfgs {
 public:
  arg_pathfinder();
};

}  // namespace velacli

#endif
