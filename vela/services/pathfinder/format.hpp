#ifndef VELA_SERVICES_PATHFINDER_FORMAT_HPP
#define VELA_SERVICES_PATHFINDER_FORMAT_HPP

#include <string>

namespace vela {
namespace services {
namespace pathfinder {
namespace internal {

/** x as printf's "%f" writes it: fixed, six decimals ("inf", "nan",
    "-inf" for the non-finite values). Pathfinder's times and ELBO values
    in its messages use this form. */
std::string format_f(double x);

}  // namespace internal
}  // namespace pathfinder
}  // namespace services
}  // namespace vela

#endif
