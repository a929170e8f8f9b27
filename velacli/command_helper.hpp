#ifndef VELACLI_COMMAND_HELPER_HPP
#define VELACLI_COMMAND_HELPER_HPP

// The driver's input side: the loaders that turn file names into variable
// contexts, the loaders of fitted draws, modes and parameter values with
// their checks against the model, the checks of the model and the initial
// values that a run would otherwise make only once its outputs exist, and
// the checks of the command line that need nothing but the parsed
// arguments.

#include "vela/callbacks/logger.hpp"
#include "vela/io/var_context.hpp"
#include "vela/io/vela_csv_reader.hpp"
#include "vela/model/model_base.hpp"
#include "velacli/arguments/argument_parser.hpp"

#include <Eigen/Dense>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velacli {

class arg_method;
class arg_output;

/**
 * Reads one named-value file: JSON for the suffix ".json", R dump (with a
 * deprecation warning on the standard error stream) for anything else. An
 * empty name gives an empty context without touching the file system.
 *
 * @param json_member when not empty, a JSON file is read for this root
 *   member alone, its other members for syntax only
 */
std::shared_ptr<vela::io::var_context> get_var_context(
    const std::string& file, const std::string& json_member = "");

/**
 * One context per chain. With several chains it reads the per-chain files
 * (base, "_", chain id, suffix) when the first of them exists, else the
 * given file once for every chain.
 *
 * @param files_read when not null, receives the names of the files that were
 *   actually read, so the driver can check them against its outputs
 * @param json_member as for get_var_context
 */
std::vector<std::shared_ptr<vela::io::var_context>> get_vec_var_context(
    const std::string& file, std::size_t num_chains, unsigned int id,
    std::vector<std::string>* files_read = nullptr,
    const std::string& json_member = "");

/** The model's parameter names; throws when the model has none. */
std::vector<std::string> get_constrained_param_names(
    const vela::model::model_base& model);

/**
 * Refuses, with the message of get_constrained_param_names, a model without
 * parameters for a method that estimates them: with no parameter (D = 0)
 * this model's density cannot be evaluated anywhere, so such a run could
 * only fail once started.
 */
void check_has_parameters(const vela::model::model_base& model);

/**
 * Checks each chain's initial values before any output exists, as far as
 * that needs no evaluation of the density: values the model cannot read
 * fail as they would in the initial-value search (logged at error, then
 * thrown), and a value that is not a number is refused, naming its file.
 * Values the model reads but its density refuses are left to the search.
 *
 * @param files the files the contexts were read from: one per chain, or
 *   one shared by all, or none
 */
void check_initial_values(
    const vela::model::model_base& model,
    const std::vector<std::shared_ptr<vela::io::var_context>>& inits,
    const std::vector<std::string>& files, vela::callbacks::logger& logger);

/**
 * One line that says where the initial values of a run whose start failed
 * came from, for the end of the search's own messages: the file and the
 * first unconstrained value that is not finite, or that every value is
 * finite but the density there is not; or the radius of the random draws.
 * Empty when there is nothing to add (radius 0, which the search's
 * message names).
 *
 * @param files as for check_initial_values
 * @param init_argument the `init` value as the user gave it
 */
std::string describe_failed_start(
    const vela::model::model_base& model,
    const std::vector<std::shared_ptr<vela::io::var_context>>& inits,
    const std::vector<std::string>& files, double radius,
    const std::string& init_argument);

/**
 * Reads a CSV file of draws and checks its columns against the parameter
 * names. The window [offset, offset + num_cols) of the draws matrix holds
 * the parameters, one row per draw; every row is known to span the window.
 */
void parse_vela_csv(const std::string& fname,
                    const vela::model::model_base& model,
                    const std::vector<std::string>& param_names,
                    vela::io::vela_csv& fitted_params, std::size_t& col_offset,
                    std::size_t& num_rows, std::size_t& num_cols);

/** Constrained values (in the model's output order) to unconstrained. */
std::vector<double> unconstrain_params(const vela::model::model_base& model,
                                       const std::vector<double>& cparams);

/** Every row of the window of a parsed draws file, unconstrained. */
std::vector<std::vector<double>> unconstrain_params_csv(
    const vela::model::model_base& model, vela::io::vela_csv& fitted_params,
    std::size_t& col_offset, std::size_t& num_rows, std::size_t& num_cols);

/** The parameters of a JSON or R dump file, unconstrained. */
std::vector<double> unconstrain_params_var_context(
    const std::string& fname, const vela::model::model_base& model);

/** The mode for the Laplace approximation, from CSV or JSON, unconstrained. */
Eigen::VectorXd get_laplace_mode(const std::string& fname,
                                 const vela::model::model_base& model);

/** The mode from the last row of an optimization CSV output (the final
    point; with save_iterations the earlier rows are the path to it). */
Eigen::VectorXd get_laplace_mode_csv(const std::string& fname,
                                     const vela::model::model_base& model);

/** Unconstrained points given directly as the variable "params_r". */
std::vector<std::vector<double>> get_uparams_r(
    const std::string& fname, const vela::model::model_base& model);

/** The number of chains (or paths) of the run. */
unsigned int get_num_chains(argument_parser& parser);

/**
 * Checks the output names and that the method's input file is not the
 * output file (by the approximate comparison of their given texts).
 */
void check_file_config(const arg_output& output, const arg_method& method);

/**
 * Reads the `init` text: a radius when the whole text is a number, which
 * must then be finite and not negative; otherwise the name of a file of
 * initial values, with the default radius 2.
 */
void parse_init(const std::string& init, double& radius, std::string& file);

/**
 * Throws the "Filename conflict, " error when the input file is the same
 * file as one of the outputs: same path after resolving links and relative
 * parts, or the same file under another name (a hard link).
 */
void check_input_not_output(const std::string& arg_name,
                            const std::string& input,
                            const std::vector<std::string>& outputs);

}  // namespace velacli

#endif
