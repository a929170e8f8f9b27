#ifndef VELACLI_ARGUMENTS_ARG_METRIC_HPP
#define VELACLI_ARGUMENTS_ARG_METRIC_HPP

#include "velacli/arguments/list_argument.hpp"

namespace velacli {

/** The Euclidean metric: unit, diagonal (the default) or dense. */
class arg_metric : public list_argument {
 public:
  arg_metric();
};

}  // namespace velacli

#endif
