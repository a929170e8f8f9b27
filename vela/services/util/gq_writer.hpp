#ifndef VELA_SERVICES_UTIL_GQ_WRITER_HPP
#define VELA_SERVICES_UTIL_GQ_WRITER_HPP

#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"

#include <cstddef>
#include <exception>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vela {
namespace services {
namespace util {

/**
 * Writes the generated quantities of a model for one draw at a time: a
 * header of their names, then one line per draw. The model's constrained
 * output lists the parameters first, so both operations skip the first
 * `num_constrained_params` entries.
 */
class gq_writer {
 public:
  gq_writer(vela::callbacks::writer& sample_writer,
            vela::callbacks::logger& logger, int num_constrained_params)
      : sample_writer_(sample_writer),
        logger_(logger),
        num_constrained_params_(num_constrained_params) {}

  /** One line with the names of the generated quantities. */
  template <class Model>
  void write_gq_names(const Model& model) {
    std::vector<std::string> names;
    model.constrained_param_names(names, false, true);
    std::vector<std::string> gq_names;
    if (names.size() > static_cast<std::size_t>(num_constrained_params_))
      gq_names.assign(names.begin() + num_constrained_params_, names.end());
    sample_writer_(gq_names);
  }

  /**
   * One line with the generated quantities at an unconstrained draw. A
   * std::domain_error while generating is not an error: it is logged at
   * info and the line is still written, with the NaN that `write_array`
   * fills its output with before it computes. Any other exception is
   * logged at info and rethrown.
   */
  template <class Model, class RNG>
  void write_gq_values(const Model& model, RNG& rng,
                       std::vector<double>& draw) {
    std::stringstream ss;
    std::vector<int> params_i;
    std::vector<double> values;
    try {
      model.write_array(rng, draw, params_i, values, false, true, &ss);
      if (ss.str().length() > 0)
        logger_.info(ss);
    } catch (const std::domain_error& e) {
      if (ss.str().length() > 0)
        logger_.info(ss);
      logger_.info(e.what());
    } catch (const std::bad_alloc&) {
      throw;  // memory exhaustion passes to the caller unlogged
    } catch (const std::exception& e) {
      if (ss.str().length() > 0)
        logger_.info(ss);
      logger_.info(e.what());
      throw;
    }
    std::vector<double> gq_values;
    if (values.size() > static_cast<std::size_t>(num_constrained_params_))
      gq_values.assign(values.begin() + num_constrained_params_,
                       values.end());
    sample_writer_(gq_values);
  }

 private:
  vela::callbacks::writer& sample_writer_;
  vela::callbacks::logger& logger_;
  int num_constrained_params_;
};

}  // namespace util
}  // namespace services
}  // namespace vela

#endif
