#include "velacli/write_version.hpp"

#include "vela/version.hpp"

#include <string>

namespace velacli {

void write_vela(vela::callbacks::writer& writer) {
  writer("vela_version_major = " + vela::MAJOR_VERSION);
  writer("vela_version_minor = " + vela::MINOR_VERSION);
  writer("vela_version_patch = " + vela::PATCH_VERSION);
}

void write_vela(vela::callbacks::structured_writer& writer) {
  writer.write("vela_major_version", vela::MAJOR_VERSION);
  writer.write("vela_minor_version", vela::MINOR_VERSION);
  writer.write("vela_patch_version", vela::PATCH_VERSION);
}

void write_vela_flags(vela::callbacks::writer& writer) {
  // This build runs one thread, without MPI or OpenCL, with range checks
  // and without the C++ optimisations of the model compiler.
  writer(std::string("VELA_THREADS=false"));
  writer(std::string("VELA_MPI=false"));
  writer(std::string("VELA_OPENCL=false"));
  writer(std::string("VELA_NO_RANGE_CHECKS=false"));
  writer(std::string("VELA_CPP_OPTIMS=false"));
}

}  // namespace velacli
