#ifndef VELACLI_STOP_SIGNALS_HPP
#define VELACLI_STOP_SIGNALS_HPP

namespace velacli {

/**
 * Lets SIGHUP, SIGINT and SIGTERM end the process only between two writes,
 * so that a run stopped by one of them leaves every output file complete
 * up to its last line.
 *
 * A signal whose action is the default one ends the process in the middle
 * of a write to a file: the kernel checks for a fatal signal before each
 * page it copies and returns early, which cuts any line longer than the
 * rest of a page (a row of draws at D = 1000 is about three pages). A
 * signal with a handler of its own lets the write finish. The handler
 * installed here then ends the process by the signal's default action, so
 * the exit status still names the signal and nothing else changes. A
 * signal the parent set to be ignored (nohup) stays ignored.
 */
void end_stop_signals_between_writes();

}  // namespace velacli

#endif
