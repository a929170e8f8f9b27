#include "velacli/output_files.hpp"

#include "velacli/file.hpp"
#include "velacli/output_file_stream.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace velacli {

namespace {

// "output" or "error" when `file` is the file that the standard output or
// error goes to, whose text would land between, or over, its lines; null
// otherwise.
const char* console_of(const struct stat& file) {
  struct console {
    int descriptor;
    const char* name;
  };
  for (const console c : {console{1, "output"}, console{2, "error"}}) {
    struct stat open_file;
    if (::fstat(c.descriptor, &open_file) == 0
        && open_file.st_dev == file.st_dev && open_file.st_ino == file.st_ino)
      return c.name;
  }
  return nullptr;
}

}  // namespace

output_files::output_files(const std::vector<std::string>& names)
    : hold_(std::make_shared<file::output_hold>()) {
  outputs_.reserve(names.size());
  try {
    for (const std::string& name : names)
      if (!name.empty())
        open(name);
  } catch (...) {
    // Removed while this run still holds their locks: once a lock is
    // released, another run may open the file and take it for its own.
    // A held stream removes the file it stands for as it goes.
    for (const output& out : outputs_)
      if (!out.made.empty() && out.stream == nullptr)
        ::unlink(out.made.c_str());
    close_all();
    throw;
  }
}

output_files::~output_files() { close_all(); }

void output_files::open(const std::string& name) {
  // A run that gives up removes the files it made while it holds their
  // locks. Another run that opened such a file a moment before takes the
  // lock only once the file has lost its name, and would write a whole run
  // into it: so a locked file that the name no longer leads to is let go
  // and the name opened again.
  for (int attempt = 0; attempt < max_open_attempts; ++attempt)
    if (open_and_lock(name))
      return;
  throw std::invalid_argument("output file \"" + name
                              + "\" is being written by another run\n");
}

bool output_files::open_and_lock(const std::string& name) {
  // Made here, or there already: only a file this run made is removed when
  // a later output fails or the run fails before it writes.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  std::string made = name;
  int descriptor = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0 && errno == EEXIST) {
    made.clear();
    descriptor = ::open(name.c_str(), flags);
    if (descriptor < 0 && errno == ENOENT) {
      // A symbolic link to a missing file (O_EXCL refuses any link): the
      // open makes its target, which is this run's file to remove.
      descriptor = ::open(name.c_str(), flags | O_CREAT, 0666);
      if (descriptor >= 0)
        if (char* target = ::realpath(name.c_str(), nullptr)) {
          made = target;
          std::free(target);
        }
    }
  }
  if (descriptor < 0)
    throw file::cannot_create_error(name, errno);
  outputs_.push_back(output{name, descriptor, made, false, false, nullptr});
  output& out = outputs_.back();

  struct stat file;
  if (::fstat(descriptor, &file) != 0)
    throw file::cannot_create_error(name, errno);
  out.regular = S_ISREG(file.st_mode);
  if (out.regular) {
    if (const char* console = console_of(file))
      throw std::invalid_argument("output file \"" + name
                                  + "\" is the file that the standard "
                                  + console
                                  + " goes to; the run would write over it\n");
    // A lock that the file system cannot give (EOPNOTSUPP, ENOLCK) does
    // not stop the run; only another run's lock does.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      // Even a file this run made a moment ago is now the output of the
      // run that holds it, which may have opened it in between: removing
      // it would leave that run writing into a file without a name.
      out.made.clear();
      throw std::invalid_argument("output file \"" + name
                                  + "\" is being written by another run\n");
    }
    struct stat named;
    if (::stat(name.c_str(), &named) != 0 || named.st_dev != file.st_dev
        || named.st_ino != file.st_ino) {
      // Removed, or replaced, by the run that held it before: not ours to
      // remove either.
      ::close(descriptor);
      outputs_.pop_back();
      return false;
    }
  }

  // The stream writes through the descriptor, from its start, which is
  // where the file begins once it is emptied; it then holds the lock for
  // as long as it is written, at the cost of one descriptor per output.
  auto stream = std::make_unique<file::output_file_stream>(descriptor, name);
  out.stream_owns_descriptor = true;
  stream->hold(hold_, out.regular && out.made.empty(), out.made);
  out.stream = std::move(stream);
  return true;
}

std::vector<std::string> output_files::made() const {
  std::vector<std::string> paths;
  for (const output& out : outputs_)
    if (!out.made.empty())
      paths.push_back(out.made);
  return paths;
}

std::unique_ptr<std::ofstream> output_files::take(const std::string& name,
                                                  int sig_figs) {
  for (output& out : outputs_) {
    if (out.name != name || out.stream == nullptr)
      continue;
    std::unique_ptr<std::ofstream> stream = std::move(out.stream);
    stream->exceptions(std::ios_base::badbit);
    if (sig_figs >= 0)
      stream->precision(sig_figs);
    return stream;
  }
  throw std::logic_error("No stream to take for output file \"" + name
                         + "\"");
}

void output_files::close_all() {
  for (output& out : outputs_) {
    // A stream closes its own descriptor when it goes, here or, once
    // taken, wherever it went.
    out.stream.reset();
    if (out.descriptor >= 0 && !out.stream_owns_descriptor)
      ::close(out.descriptor);
    out.descriptor = -1;
  }
}

}  // namespace velacli
