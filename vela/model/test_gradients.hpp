#ifndef VELA_MODEL_TEST_GRADIENTS_HPP
#define VELA_MODEL_TEST_GRADIENTS_HPP

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/model/finite_diff_grad.hpp"
#include "vela/model/log_prob_grad.hpp"

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace vela {
namespace model {

/**
 * Compares the model's reverse-mode gradient with a central
 * finite-difference gradient at one point, writes a table of both to the
 * writer and the logger, and counts the coordinates that fail.
 *
 * A coordinate passes only when |g - f| <= error; a difference that is not
 * a number (a NaN in either gradient) therefore fails, so a broken gradient
 * can never be reported as a success.
 *
 * @param epsilon finite-difference step
 * @param error tolerance on the absolute difference
 * @return the number of failing coordinates
 */
template <bool propto, bool jacobian_adjust_transform, class M>
int test_gradients(const M& model, std::vector<double>& params_r,
                   std::vector<int>& params_i, double epsilon, double error,
                   vela::callbacks::interrupt& interrupt,
                   vela::callbacks::logger& logger,
                   vela::callbacks::writer& parameter_writer) {
  std::stringstream msg;
  std::vector<double> grad;
  const double lp = log_prob_grad<propto, jacobian_adjust_transform>(
      model, params_r, params_i, grad, &msg);
  if (msg.str().length() > 0) {
    logger.info(msg);
    parameter_writer(msg.str());
  }

  // The finite differences need every term of the density (with propto the
  // double density is a constant), hence propto off here.
  std::vector<double> grad_fd;
  finite_diff_grad<false, jacobian_adjust_transform>(
      model, interrupt, params_r, params_i, grad_fd, epsilon, &msg);
  // msg is deliberately not emptied: the text passed now repeats what the
  // gradient evaluation printed, followed by the finite differences' text.
  if (msg.str().length() > 0) {
    logger.info(msg);
    parameter_writer(msg.str());
  }

  std::stringstream lp_msg;
  lp_msg << " Log probability=" << lp;
  parameter_writer();
  parameter_writer(lp_msg.str());
  parameter_writer();
  logger.info("");
  logger.info(lp_msg);
  logger.info("");

  // Field widths 10 and 16 make the 74-character header that scripts parse.
  std::stringstream header;
  header << std::setw(10) << "param idx" << std::setw(16) << "value"
         << std::setw(16) << "model" << std::setw(16) << "finite diff"
         << std::setw(16) << "error";
  parameter_writer(header.str());
  logger.info(header);

  int num_failed = 0;
  for (std::size_t k = 0; k < params_r.size(); ++k) {
    const double difference = grad[k] - grad_fd[k];
    std::stringstream line;
    line << std::setw(10) << k << std::setw(16) << params_r[k]
         << std::setw(16) << grad[k] << std::setw(16) << grad_fd[k]
         << std::setw(16) << difference;
    parameter_writer(line.str());
    logger.info(line);
    if (!(std::fabs(difference) <= error))
      ++num_failed;
  }
  return num_failed;
}

}  // namespace model
}  // namespace vela

#endif
