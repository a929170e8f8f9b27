#ifndef VELACLI_METHODS_METHOD_HPP
#define VELACLI_METHODS_METHOD_HPP

// One inference method as the driver sees it. The driver runs the same
// sequence for every method and asks the method object, in this order:
//
//   configure(group)      read the settings of the method's argument group
//                         into the method's settings struct, and refuse what
//                         the arguments alone make invalid (right after
//                         parsing, before the output names are checked and
//                         the argument tree is printed);
//   check_outputs()       refuse outputs asked for that the settings cannot
//                         give (once the data are read and the model built,
//                         before the initial values are read);
//   read_inputs(inputs)   check the settings against the model, read the
//                         method's own input files, recording each in
//                         inputs() so that no output of the run overwrites
//                         it, and check what the run would refuse in them
//                         and in the initial values without evaluating the
//                         density (laplace alone evaluates it once, at its
//                         mode, silently: a mode where it is not finite is
//                         a fault of that file) (after the initial values
//                         are read, before any output exists);
//   layout(request)       name the output files and say how many writers of
//                         each kind the run gets;
//   run(context)          call the method's service with the writers made
//                         from the layout and return its status.
//
// A method is one file under velacli/methods/ that defines its class and
// its factory, plus the factory's declaration in method_table.hpp and one
// row of the table in method_table.cpp. A run may keep what read_inputs read
// in members of its class; a method object serves one run.

#include "vela/callbacks/interrupt.hpp"
#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/logger.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"
#include "vela/callbacks/writer.hpp"
#include "vela/io/var_context.hpp"
#include "vela/model/model_base.hpp"
#include "velacli/arguments/argument.hpp"

#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velacli {
namespace methods {

using csv_writer = vela::callbacks::unique_stream_writer<std::ofstream>;
using json_file_writer = vela::callbacks::json_writer<std::ofstream>;
using context_ptr = std::shared_ptr<vela::io::var_context>;

/** What a method may check and read before any output exists. */
struct input_context {
  vela::model::model_base& model;
  unsigned int chains;
  unsigned int id;
  vela::callbacks::logger& logger;
  /** Each chain's initial values, and the files they came from: one per
      chain, one shared by all, or none. */
  const std::vector<context_ptr>& inits;
  const std::vector<std::string>& init_files;
};

/** The names from which a method's output files are made. */
struct output_request {
  std::string output_file;
  std::string diagnostic_file;
  unsigned int chains;
  unsigned int id;
};

/**
 * The output files of a run, named before any is created. Each vector of
 * writers gets one file writer per name, then writers without a stream up
 * to its count.
 */
struct output_layout {
  std::vector<std::string> sample;
  std::vector<std::string> diagnostic_csv;
  std::vector<std::string> diagnostic_json;
  std::vector<std::string> metric;
  std::size_t num_sample = 0;
  std::size_t num_diagnostic_csv = 0;
  std::size_t num_diagnostic_json = 0;
  std::size_t num_metric = 0;
  /** Files the method's run writes through streams of its own rather than
      through the writers above (the pooled Pathfinder draws). */
  std::vector<std::string> extra;
};

/** Everything a method's service call needs once the outputs exist. */
struct run_context {
  vela::model::model_base& model;
  unsigned int chains;
  unsigned int seed;
  unsigned int id;
  double init_radius;
  std::vector<context_ptr>& inits;
  vela::callbacks::interrupt& interrupt;
  vela::callbacks::logger& logger;
  vela::callbacks::writer& null_writer;
  std::vector<vela::callbacks::writer>& init_writers;
  std::vector<csv_writer>& sample_writers;
  std::vector<csv_writer>& diagnostic_writers;
  std::vector<json_file_writer>& diagnostic_json_writers;
  std::vector<json_file_writer>& metric_writers;
  int refresh;
  /** Writes the run's header block, as at the top of each draws file, into
      an output the method creates itself (the pooled Pathfinder draws). */
  std::function<void(vela::callbacks::writer&)> write_header;
  /** Flushes a stream the method made and, when not every byte reached its
      file, reports the failure unless it was logged already and makes a
      `status` of 0 a failure. */
  std::function<void(std::ostream&, int& status)> check_written;
  /** The streams of the layout's extra outputs, in its order: open, empty
      and locked like every output, before the method runs. */
  std::vector<std::unique_ptr<std::ofstream>>& extra_streams;
};

/** An input file of the method, with the argument that named it. */
using input_file = std::pair<std::string, std::string>;

class method {
 public:
  virtual ~method() = default;

  /** Reads the settings of the method's argument group and checks them. */
  virtual void configure(argument& group) = 0;

  /** Refuses outputs asked for that the settings cannot give. */
  virtual void check_outputs();

  /** Checks the settings against the model and reads the input files. */
  virtual void read_inputs(const input_context& context);

  /** The input files read by read_inputs. */
  const std::vector<input_file>& inputs() const { return inputs_; }

  /**
   * The output files. The default: one draws file per chain on the output
   * name, and one diagnostic CSV file per chain when a diagnostic file is
   * named; no diagnostic JSON or metric files.
   */
  virtual output_layout layout(const output_request& request);

  /** Calls the service; its status is the run's. */
  virtual int run(run_context& context) = 0;

 protected:
  std::vector<input_file> inputs_;
};

}  // namespace methods
}  // namespace velacli

#endif
