#include "velacli/stop_signals.hpp"

#include <signal.h>

#include <initializer_list>

namespace velacli {

namespace {

// Installed with SA_RESETHAND and SA_NODEFER: on entry the action is the
// default one again and the signal is not blocked, so raising it ends the
// process here, after the write it arrived in.
extern "C" void end_by_default_action(int signal_number) {
  ::raise(signal_number);
}

}  // namespace

void end_stop_signals_between_writes() {
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0
        || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction ending = {};
    ending.sa_handler = end_by_default_action;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal_number, &ending, nullptr);
  }
}

}  // namespace velacli
