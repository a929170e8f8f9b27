#include "velacli/stop_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace velacli {

namespace {

// The files that a stop signal removes while the run has written nothing
// of its own. Set before any handler is installed and never changed after,
// so the handler reads them as they are.
std::vector<std::string>* made_files = nullptr;
volatile std::sig_atomic_t keep_made_files = 0;

// Installed with SA_RESETHAND and SA_NODEFER: on entry the action is the
// default one again and the signal is not blocked, so raising it ends the
// process here, after the write it arrived in. unlink is safe in a
// handler; the files are still locked by this process.
extern "C" void end_by_default_action(int signal_number) {
  if (made_files != nullptr && keep_made_files == 0)
    for (const std::string& path : *made_files)
      ::unlink(path.c_str());
  ::raise(signal_number);
}

// The signals whose default action ends the process without a core and
// that a program can catch: the shell's and the terminal's, a batch
// scheduler's warnings before its kill (SIGUSR1, SIGUSR2), the timers,
// SIGPIPE, SIGIO (which is SIGPOLL), SIGPWR, SIGSTKFLT and, below, the
// real-time signals. Only these cut a write short: the kernel ends the
// process at once for them, as for SIGKILL. A signal whose default action
// dumps a core (SIGQUIT, SIGXCPU, SIGSYS, SIGABRT and the faults SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP) is taken on the way back from the write,
// like a caught one, so it already ends the process between two writes;
// it keeps its default action, and its core shows the process as it was
// when the signal came (with a fault's address and cause), not the
// handler's raise.
const int stop_signals[] = {
    SIGHUP,    SIGINT,  SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT,
};

bool has_default_action(int signal_number) {
  struct sigaction current;
  return ::sigaction(signal_number, nullptr, &current) == 0
         && current.sa_handler == SIG_DFL;
}

void end_between_writes(int signal_number) {
  if (!has_default_action(signal_number))
    return;
  struct sigaction ending = {};
  ending.sa_handler = end_by_default_action;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigaction(signal_number, &ending, nullptr);
}

}  // namespace

void remove_made_files_on_stop(const std::vector<std::string>& paths) {
  if (made_files == nullptr)
    made_files = new std::vector<std::string>(paths);  // kept to the end
}

void keep_made_files_on_stop() noexcept { keep_made_files = 1; }

void end_stop_signals_between_writes() {
  for (const int signal_number : stop_signals)
    end_between_writes(signal_number);
  // SIGRTMIN is a call: the C library keeps the lowest few for itself.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
       ++signal_number)
    end_between_writes(signal_number);
  // A file that reaches the size limit then fails the write with EFBIG,
  // which is reported like a full disk, instead of the process being
  // killed without a word.
  if (has_default_action(SIGXFSZ))
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace velacli
