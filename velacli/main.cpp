#include "velacli/command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>

namespace {

// Opens /dev/null on each of the standard descriptors that the program was
// started without (as by `2>&-`). Left closed, descriptor 2 would be taken
// by the first output file the run opens, and every message meant for the
// console would become lines of that file. False when one cannot be opened.
bool fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free descriptor is this one: the lower ones are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0)
        ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!fill_closed_standard_descriptors())
    return 1;
  try {
    return velacli::command(argc, const_cast<const char**>(argv)) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  } catch (...) {
    // Not a standard exception: still a failed run, not an abort.
    std::cerr << "Unknown error" << std::endl;
    return 1;
  }
}
