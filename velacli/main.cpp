#include "velacli/command.hpp"

#include <exception>
#include <iostream>

int main(int argc, char* argv[]) {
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
