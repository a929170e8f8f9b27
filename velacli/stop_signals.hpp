#ifndef VELACLI_STOP_SIGNALS_HPP
#define VELACLI_STOP_SIGNALS_HPP

#include <string>
#include <vector>

namespace velacli {

/**
 * Lets every signal that ends the process without a core by default
 * (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, the timers, SIGPIPE, the
 * real-time signals and the like) end it only between two writes, so that
 * a run stopped by one of them leaves every output file complete up to its
 * last line; and makes the file-size limit a write error instead of a
 * silent kill.
 *
 * A signal whose default action is to end the process without a core ends
 * it in the middle of a write to a file: the kernel checks for such a
 * signal before each page it copies and returns early, which cuts any line
 * longer than the rest of a page (a row of draws at D = 1000 is about three
 * pages). A signal with a handler of its own, or one that dumps a core, is
 * taken only once the write has finished. The handler installed here then
 * ends the process by the signal's default action, so the exit status
 * still names the signal and nothing else changes. A signal the parent set
 * to be ignored (nohup), or that has a handler already (a sanitizer's), is
 * left as it is.
 *
 * SIGXFSZ, at its default action, is set to be ignored: a write past the
 * file-size limit then fails with EFBIG ("File too large") and the run
 * reports it as it reports a full disk.
 */
void end_stop_signals_between_writes();

/**
 * The files this run made for its outputs, which a stop signal removes
 * before it ends the process as long as the run has written nothing of its
 * own (until `keep_made_files_on_stop`): a run stopped at its start, like
 * one that fails there, leaves no file behind. Call before
 * `end_stop_signals_between_writes`; the names are kept for the rest of
 * the process.
 */
void remove_made_files_on_stop(const std::vector<std::string>& paths);

/** From now on a stop signal leaves every file in place. Safe to call
    from anywhere, a signal handler included. */
void keep_made_files_on_stop() noexcept;

}  // namespace velacli

#endif
