#ifndef VELACLI_COMMAND_HPP
#define VELACLI_COMMAND_HPP

namespace velacli {

/**
 * The program: parses the command line, reads the data and every input
 * file, builds the model, creates the outputs with their headers and runs
 * the chosen method.
 *
 * Every check and every input file is dealt with before the first output
 * file is created, so a run that fails on its configuration leaves the
 * results of earlier runs untouched.
 *
 * Running out of memory anywhere is reported here, once, on the standard
 * error stream: which method ran out, at which dimension of the model.
 *
 * @return 0 after help, help-all and info, 1 after a failed parse, 70 after
 *   running out of memory, else the method's status (0 on success)
 * @throw std::invalid_argument on a bad configuration
 */
int command(int argc, const char* argv[]);

}  // namespace velacli

#endif
