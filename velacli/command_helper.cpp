#include "velacli/command_helper.hpp"

#include "vela/io/dump.hpp"
#include "vela/io/read_all.hpp"
#include "vela/io/empty_var_context.hpp"
#include "vela/io/split_csv_line.hpp"
#include "vela/json/json_data.hpp"
#include "vela/services/util/initialize.hpp"
#include "vela/services/util/random_var_context.hpp"
#include "velacli/arguments/arg_method.hpp"
#include "velacli/arguments/arg_top_level.hpp"
#include "velacli/arguments/conversions.hpp"
#include "velacli/file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace velacli {

namespace {

void warn_rdump(const std::string& file) {
  std::cerr << "Warning: file '" << file
            << "' is being read as an 'RDump' file.\n"
               "\tThis format is deprecated and will not receive new "
               "features.\n"
               "\tConsider saving your data in JSON format instead."
            << std::endl;
}

// A stream already opened on a file whose suffix has been checked: ".json"
// is JSON, ".R" is R dump. The name goes into the R dump reader's errors.
std::shared_ptr<vela::io::var_context> read_context(
    std::istream& in, const std::string& suffix, const std::string& name,
    const std::string& json_member) {
  if (suffix == ".json")
    return json_member.empty()
               ? std::make_shared<vela::json::json_data>(in)
               : std::make_shared<vela::json::json_data>(in, json_member);
  return std::make_shared<vela::io::dump>(in, name);
}

// Whether a per-chain file can be opened; a directory is refused as
// safe_open refuses it, since it would read as a file without variables.
bool opens(const std::string& name, std::ifstream& stream) {
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec))
    throw std::invalid_argument("Can't open specified file, \"" + name
                                + "\": it is a directory\n");
  stream.open(name);
  return stream.is_open();
}

// The model's conversion failed: its reason, then ours, then whatever the
// model printed while it failed.
[[noreturn]] void throw_unconstrain_error(const std::exception& e,
                                          const std::stringstream& msg) {
  std::stringstream out;
  out << e.what() << "\n"
      << "Bad or missing parameter values, cannot unconstrain.";
  if (!msg.str().empty())
    out << "\n\t" << msg.str();
  out << "\n";
  throw std::invalid_argument(out.str());
}

// A CSV field that must be one number as a whole: 1.5abc is a damaged
// value, not 1.5. Blanks around the number are no damage (the optimizer's
// fields have none, a hand-edited file may), so they are skipped.
double whole_number(const std::string& field) {
  const char* blanks = " \t\n\v\f\r";
  const std::size_t begin = field.find_first_not_of(blanks);
  const std::size_t end = field.find_last_not_of(blanks);
  double value = 0;
  internal::from_string(
      begin == std::string::npos ? std::string()
                                 : field.substr(begin, end - begin + 1),
      value);
  return value;
}

// The number of the text's last line, counted from 1.
std::size_t last_line_number(const std::string& text) {
  return 1 + static_cast<std::size_t>(
             std::count(text.begin(), text.end(), '\n'));
}

// A file the program wrote ends every row with a line end; a last row
// without one was cut short, and its last field may read as another number.
std::string ends_inside_row(const std::string& what, const std::string& fname,
                            std::size_t line) {
  return "Error reading " + what + ", file \"" + fname + "\", line "
         + std::to_string(line)
         + ": the file ends inside a row (the line has no line end)";
}

bool ends_in_two_underscores(const std::string& name) {
  return name.size() >= 2 && name.compare(name.size() - 2, 2, "__") == 0;
}

// The number of leading names that end in "__" (lp__, accept_stat__, ...):
// the sampler's own columns in front of the parameters.
std::size_t count_leading_internal(const std::vector<std::string>& names) {
  std::size_t k = 0;
  while (k < names.size() && ends_in_two_underscores(names[k]))
    ++k;
  return k;
}

}  // namespace

std::shared_ptr<vela::io::var_context> get_var_context(
    const std::string& file, const std::string& json_member) {
  if (file.empty())
    return std::make_shared<vela::io::empty_var_context>();
  std::ifstream stream = file::safe_open(file);
  if (file::get_suffix(file) == ".json")
    return read_context(stream, ".json", file, json_member);
  warn_rdump(file);
  return read_context(stream, ".R", file, json_member);
}

std::vector<std::shared_ptr<vela::io::var_context>> get_vec_var_context(
    const std::string& file, std::size_t num_chains, unsigned int id,
    std::vector<std::string>* files_read, const std::string& json_member) {
  using context_ptr = std::shared_ptr<vela::io::var_context>;
  if (num_chains == 1) {
    if (files_read != nullptr && !file.empty())
      files_read->push_back(file);
    return {get_var_context(file, json_member)};
  }
  if (file.empty())
    return std::vector<context_ptr>(
        num_chains, std::make_shared<vela::io::empty_var_context>());

  std::size_t dot = file.find_last_of('.');
  if (dot == std::string::npos)
    throw std::invalid_argument("Found: \"" + file
                                + "\" but user specified files must end in "
                                  ".json or .R");
  std::string base = file.substr(0, dot);
  std::string suffix = file.substr(dot);
  if (suffix == ".R")
    warn_rdump(file);
  else if (suffix != ".json")
    throw std::invalid_argument("file ending of " + suffix
                                + " is not supported by velacli");

  std::vector<std::string> names = file::make_filenames(
      base, "", suffix, static_cast<unsigned int>(num_chains), id);
  std::ifstream first;
  if (!opens(names[0], first)) {
    std::ifstream shared;
    if (!opens(file, shared)) {
      std::string q = "\"" + names[0] + "\" and base file \"" + file + "\"";
      throw std::invalid_argument("Searching for  \"" + q + "\n"
                                  + "Can't open either of specified files,"
                                  + q + "\n");
    }
    context_ptr context = read_context(shared, suffix, file, json_member);
    if (files_read != nullptr)
      files_read->push_back(file);
    return std::vector<context_ptr>(num_chains, context);
  }
  std::vector<context_ptr> contexts;
  contexts.reserve(num_chains);
  contexts.push_back(read_context(first, suffix, names[0], json_member));
  for (std::size_t i = 1; i < num_chains; ++i) {
    std::ifstream next;
    if (!opens(names[i], next))
      throw std::invalid_argument("Found \"" + names[0]
                                  + "\" but cannot open \"" + names[i]
                                  + "\"\n");
    contexts.push_back(read_context(next, suffix, names[i], json_member));
  }
  if (files_read != nullptr)
    files_read->insert(files_read->end(), names.begin(), names.end());
  return contexts;
}

std::vector<std::string> get_constrained_param_names(
    const vela::model::model_base& model) {
  std::vector<std::string> names;
  model.constrained_param_names(names, false, false);
  if (names.empty())
    throw std::invalid_argument("Model " + model.model_name()
                                + " has no parameters, nothing to estimate.\n");
  return names;
}

void check_has_parameters(const vela::model::model_base& model) {
  get_constrained_param_names(model);
}

namespace {

// The initial-value file of chain i out of `chains`: its own, the one all
// chains share, or none.
std::string init_file_of(const std::vector<std::string>& files,
                         std::size_t chains, std::size_t i) {
  return files.size() == chains ? files[i]
         : files.empty()        ? std::string()
                                : files.front();
}

}  // namespace

void check_initial_values(
    const vela::model::model_base& model,
    const std::vector<std::shared_ptr<vela::io::var_context>>& inits,
    const std::vector<std::string>& files, vela::callbacks::logger& logger) {
  for (std::size_t i = 0; i < inits.size(); ++i) {
    // A file shared by all chains is one context, checked once.
    if (i > 0 && inits[i] == inits[i - 1])
      continue;
    std::vector<double> point;
    if (!vela::services::util::read_user_initial_values(model, *inits[i],
                                                        logger, point))
      continue;
    for (std::size_t k = 0; k < point.size(); ++k) {
      if (!std::isnan(point[k]))
        continue;
      const std::string file = init_file_of(files, inits.size(), i);
      std::stringstream msg;
      msg << "Initial values from file \"" << file
          << "\": unconstrained value " << k + 1 << " is " << point[k]
          << ", but must be a number.";
      throw std::invalid_argument(msg.str());
    }
  }
}

std::string describe_failed_start(
    const vela::model::model_base& model,
    const std::vector<std::shared_ptr<vela::io::var_context>>& inits,
    const std::vector<std::string>& files, double radius,
    const std::string& init_argument) {
  vela::callbacks::logger quiet;
  std::string first_file;
  for (std::size_t i = 0; i < inits.size(); ++i) {
    const std::string file = init_file_of(files, inits.size(), i);
    std::vector<double> point;
    if (file.empty()
        || !vela::services::util::read_user_initial_values(model, *inits[i],
                                                           quiet, point))
      continue;
    if (first_file.empty())
      first_file = file;
    for (std::size_t k = 0; k < point.size(); ++k) {
      if (std::isfinite(point[k]))
        continue;
      std::stringstream msg;
      msg << "Initial values from file \"" << file
          << "\": unconstrained value " << k + 1 << " is " << point[k]
          << ", but must be finite.";
      return msg.str();
    }
  }
  if (!first_file.empty())
    return "Initial values from file \"" + first_file
           + "\": every value is finite, but the log density or its "
             "gradient is not finite there.";
  if (radius == 0)
    return "";
  std::stringstream msg;
  msg << "Initial values drawn uniformly from (-" << radius << ", " << radius
      << ") on the unconstrained scale (init=" << init_argument
      << "): the log density or its gradient was not finite at any of them.";
  return msg.str();
}

void parse_vela_csv(const std::string& fname,
                    const vela::model::model_base& /* model */,
                    const std::vector<std::string>& param_names,
                    vela::io::vela_csv& fitted_params, std::size_t& col_offset,
                    std::size_t& num_rows, std::size_t& num_cols) {
  {
    // The whole file in memory: one read, and the line at which the draws
    // start is counted in the text the first three steps consumed.
    std::ifstream file_stream = file::safe_open(fname);
    std::istringstream stream(vela::io::read_all(file_stream));
    vela::io::vela_csv_reader::read_metadata(stream, fitted_params.metadata);
    if (!vela::io::vela_csv_reader::read_column_names(stream,
                                                      fitted_params.header))
      throw std::invalid_argument(
          "Error reading fitted param names from sample csv file \"" + fname
          + "\"\n");
    // The column-name line read up to the end of the text: the file was
    // cut inside it, as a cut row (read_draws) would be.
    if (stream.eof())
      throw std::invalid_argument(ends_inside_row(
          "column names", fname, last_line_number(stream.str())));
    vela::io::vela_csv_reader::read_adaptation(stream,
                                               fitted_params.adaptation);
    fitted_params.timing = vela::io::vela_csv_timing();
    vela::io::vela_csv_source source;
    source.file = fname;
    source.columns = fitted_params.header.size();
    std::streamoff consumed = stream.tellg();
    const std::string& text = stream.str();
    source.first_line
        = 1
          + static_cast<std::size_t>(std::count(
              text.begin(),
              text.begin()
                  + static_cast<std::ptrdiff_t>(
                      consumed < 0 ? text.size()
                                   : static_cast<std::size_t>(consumed)),
              '\n'));
    vela::io::vela_csv_reader::read_draws(stream, fitted_params.samples,
                                          fitted_params.timing, source);
  }
  const std::vector<std::string>& header = fitted_params.header;
  col_offset = count_leading_internal(header);
  num_rows = static_cast<std::size_t>(fitted_params.samples.rows());
  num_cols = param_names.size();

  bool matches = header.size() >= col_offset + num_cols;
  for (std::size_t i = 0; matches && i < num_cols; ++i)
    matches = param_names[i] == header[col_offset + i];
  // Every draw line has the header's width (the reader checks it), so the
  // window lies inside the matrix.
  if (!matches)
    throw std::invalid_argument(
        "Mismatch between model and fitted_parameters csv file \"" + fname
        + "\"\n");
}

std::vector<double> unconstrain_params(const vela::model::model_base& model,
                                       const std::vector<double>& cparams) {
  std::vector<double> uparams(model.num_unconstrained_params(), 0.0);
  std::stringstream msg;
  try {
    model.unconstrain_array(cparams, uparams, &msg);
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory says nothing of the values
  } catch (const std::exception& e) {
    throw_unconstrain_error(e, msg);
  }
  return uparams;
}

std::vector<std::vector<double>> unconstrain_params_csv(
    const vela::model::model_base& model, vela::io::vela_csv& fitted_params,
    std::size_t& col_offset, std::size_t& num_rows, std::size_t& num_cols) {
  std::vector<std::vector<double>> result;
  result.reserve(num_rows);
  const Eigen::MatrixXd& draws = fitted_params.samples;
  for (std::size_t r = 0; r < num_rows; ++r) {
    std::vector<double> row(num_cols);
    for (std::size_t c = 0; c < num_cols; ++c)
      row[c] = draws(static_cast<Eigen::Index>(r),
                     static_cast<Eigen::Index>(col_offset + c));
    result.push_back(unconstrain_params(model, row));
  }
  return result;
}

std::vector<double> unconstrain_params_var_context(
    const std::string& fname, const vela::model::model_base& model) {
  std::shared_ptr<vela::io::var_context> context = get_var_context(fname);
  std::vector<double> uparams(model.num_unconstrained_params(), 0.0);
  std::vector<int> iparams;
  std::stringstream msg;
  try {
    model.transform_inits(*context, iparams, uparams, &msg);
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory says nothing of the values
  } catch (const std::exception& e) {
    throw_unconstrain_error(e, msg);
  }
  return uparams;
}

Eigen::VectorXd get_laplace_mode(const std::string& fname,
                                 const vela::model::model_base& model) {
  std::string suffix = file::get_suffix(fname);
  if (suffix == ".csv")
    return get_laplace_mode_csv(fname, model);
  if (suffix == ".json") {
    std::vector<double> mode = unconstrain_params_var_context(fname, model);
    return Eigen::Map<Eigen::VectorXd>(mode.data(),
                                       static_cast<Eigen::Index>(mode.size()));
  }
  throw std::invalid_argument("Mode file must be CSV or JSON, found " + fname
                              + "\n");
}

Eigen::VectorXd get_laplace_mode_csv(const std::string& fname,
                                     const vela::model::model_base& model) {
  std::vector<std::string> names;
  model.constrained_param_names(names, true, true);

  bool is_optimize_output = false;
  std::string header_line;
  std::string values_line;
  bool has_row = false;
  // The file line of the values, for the message of a bad value.
  std::size_t values_line_number = 2;
  {
    std::ifstream in = file::safe_open(fname);
    std::string line;
    while (in.peek() == '#') {
      std::getline(in, line);
      ++values_line_number;
      if (line.find("method = optimize") != std::string::npos)
        is_optimize_output = true;
    }
    std::size_t line_number = values_line_number - 1;
    if (std::getline(in, header_line) && in.eof())
      throw std::invalid_argument(
          ends_inside_row("mode", fname, line_number));
    // The mode is the last row: with save_iterations the file holds the
    // start point and every iterate before it. Comment and empty lines
    // after the rows are not values.
    while (std::getline(in, line)) {
      ++line_number;
      if (!line.empty() && line[0] != '#') {
        if (in.eof())
          throw std::invalid_argument(
              ends_inside_row("mode", fname, line_number));
        values_line = line;
        has_row = true;
        values_line_number = line_number;
      }
    }
  }
  if (!is_optimize_output)
    throw std::invalid_argument(
        "CSV file is not output from Vela optimization\n");
  if (!has_row)
    throw std::invalid_argument(
        "CSV file \"" + fname
        + "\" holds no row of values, so it gives no mode.\n");

  std::vector<std::string> header = vela::io::split_csv_line(header_line);
  std::vector<std::string> values = vela::io::split_csv_line(values_line);
  std::size_t k = count_leading_internal(header);
  if (header.size() < k + names.size() || values.size() < k + names.size()
      || header.size() != values.size()) {
    std::stringstream msg;
    msg << "CSV file is incomplete, expecting at least " << names.size() + 1
        << " columns.\n";
    throw std::invalid_argument(msg.str());
  }

  std::vector<double> cparams;
  cparams.reserve(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (header[k + j] != names[j])
      throw std::invalid_argument(
          "Mismatch between model params and VelaCSV file \"" + fname
          + "\",  expecting param \"" + names[j] + "\", found \""
          + header[k + j] + "\"\n");
    double value = 0;
    try {
      value = whole_number(values[k + j]);
    } catch (const std::logic_error&) {
      std::stringstream msg;
      msg << "Error parsing CSV file, bad value for " << names[j] << ": \""
          << values[k + j] << "\" (file \"" << fname << "\", line "
          << values_line_number << ", column " << k + j + 1 << ")\n";
      throw std::invalid_argument(msg.str());
    }
    cparams.push_back(value);
  }
  std::vector<double> mode = unconstrain_params(model, cparams);
  return Eigen::Map<Eigen::VectorXd>(mode.data(),
                                     static_cast<Eigen::Index>(mode.size()));
}

std::vector<std::vector<double>> get_uparams_r(
    const std::string& fname, const vela::model::model_base& model) {
  std::shared_ptr<vela::io::var_context> context = get_var_context(fname);
  std::vector<double> values = context->vals_r("params_r");
  if (values.empty())
    throw std::invalid_argument(
        "Unconstrained parameters file has no variable 'params_r' with "
        "unconstrained parameter values!");
  std::vector<std::size_t> dims = context->dims_r("params_r");
  std::size_t num_params = model.num_unconstrained_params();
  // A scalar has no dimension to read a length from: it is refused rather
  // than guessed at.
  if (dims.empty()) {
    std::stringstream msg;
    msg << "Incorrect number of unconstrained parameters provided! Model has "
        << num_params
        << " parameters but params_r is a scalar; it must be a vector or an "
           "array of vectors.";
    throw std::invalid_argument(msg.str());
  }
  // Beyond two dimensions the layout of the points is a guess: refused.
  if (dims.size() > 2) {
    std::stringstream msg;
    msg << "Incorrect number of unconstrained parameters provided! Model has "
        << num_params << " parameters but params_r has " << dims.size()
        << " dimensions; it must be a vector or an array of vectors.";
    throw std::invalid_argument(msg.str());
  }
  std::size_t num_vectors = dims.size() == 2 ? dims[0] : 1;
  std::size_t n = dims.size() == 2 ? dims[1] : dims[0];
  if (n != num_params) {
    std::stringstream msg;
    msg << "Incorrect number of unconstrained parameters provided! Model has "
        << num_params << " parameters but " << n << " were found.";
    throw std::invalid_argument(msg.str());
  }
  std::vector<std::vector<double>> points(num_vectors,
                                          std::vector<double>(n));
  // Column-major storage: element (r, k) sits at r + num_vectors * k.
  for (std::size_t r = 0; r < num_vectors; ++r)
    for (std::size_t k = 0; k < n; ++k)
      points[r][k] = values[r + num_vectors * k];
  return points;
}

unsigned int get_num_chains(argument_parser& parser) {
  const arg_method& method = parser.method();
  if (method.selects(method.pathfinder))
    return static_cast<unsigned int>(method.pathfinder.num_paths.value());
  if (method.selects(method.generate_quantities))
    return static_cast<unsigned int>(
        method.generate_quantities.num_chains.value());
  if (method.selects(method.sample))
    return static_cast<unsigned int>(method.sample.num_chains.value());
  return 1;
}

void check_file_config(const arg_output& output_group,
                       const arg_method& method) {
  std::string output = output_group.file.value();
  std::string diagnostic = output_group.diagnostic_file.value();
  // An empty draws name would make the hidden file ".csv".
  if (output.empty())
    throw std::invalid_argument(
        "Ill-formed output filename, the name is empty\n");
  file::validate_output_filename(output);
  file::validate_output_filename(diagnostic);

  const string_argument* input = nullptr;
  if (method.selects(method.generate_quantities))
    input = &method.generate_quantities.fitted_params;
  else if (method.selects(method.laplace))
    input = &method.laplace.mode;
  else if (method.selects(method.log_prob))
    input = &method.log_prob.constrained_params;
  else
    return;
  if (file::check_approx_same_file(input->value(), output)) {
    std::stringstream msg;
    msg << "Filename conflict, " << input->name() << " file "
        << input->value()
        << " and output file names are identical, must be different.\n";
    throw std::invalid_argument(msg.str());
  }
}

void parse_init(const std::string& init, double& radius, std::string& file) {
  // A number only when the whole text reads as one: 2024_inits.json and
  // 1.json are file names, not the radii 2024 and 1.
  bool is_number = false;
  double value = 0.0;
  if (!init.empty() && !std::isspace(static_cast<unsigned char>(init[0]))) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(init.c_str(), &end);
    is_number = end == init.c_str() + init.size();
  }
  if (!is_number) {
    radius = 2.0;
    file = init;
    return;
  }
  // A radius bounds the uniform draws on (-radius, radius): the width
  // 2 * radius must be finite, else the search for initial values fails.
  // Refused here, before any output file is created, not by the service.
  if (!(value >= 0.0 && value <= vela::io::max_init_radius))
    throw std::invalid_argument(
        "Invalid init value " + init + ": a radius must be at least 0 and at "
        "most " + vela::io::shortest_decimal(vela::io::max_init_radius)
        + ", half the largest finite number, so that the width of (-radius, "
          "radius) is finite.\n");
  radius = value;
  file.clear();
}

namespace {

// A name's canonical form: the canonical form of its folder, links and
// relative parts resolved, then its last part. It needs no file of that
// name, so an output not yet created compares equal to every other
// spelling of it; a folder that does not exist yet is left as written,
// made absolute.
std::filesystem::path canonical_name(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(name), ec);
  if (ec)
    return fs::path(name).lexically_normal();
  fs::path leaf = absolute.filename();
  // "x/." and "x/.." name folders, not a file in them: resolve them whole.
  if (leaf.empty() || leaf == "." || leaf == "..") {
    fs::path whole = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : whole;
  }
  fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec)
    folder = absolute.parent_path().lexically_normal();
  return folder / leaf;
}

}  // namespace

void check_input_not_output(const std::string& arg_name,
                            const std::string& input,
                            const std::vector<std::string>& outputs) {
  if (input.empty())
    return;
  namespace fs = std::filesystem;
  fs::path in_path = canonical_name(input);
  for (const std::string& output : outputs) {
    if (output.empty())
      continue;
    fs::path out_path = canonical_name(output);
    std::error_code ec_eq;
    // The same name, or an existing file under another (a link).
    bool same = out_path == in_path
                || (fs::exists(output, ec_eq)
                    && fs::equivalent(fs::path(input), fs::path(output),
                                      ec_eq));
    if (same) {
      std::stringstream msg;
      msg << "Filename conflict, " << arg_name << " file " << input
          << " and output file names are identical, must be different.\n";
      throw std::invalid_argument(msg.str());
    }
  }
}

}  // namespace velacli
