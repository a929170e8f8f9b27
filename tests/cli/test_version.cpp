/*
 * Checks the exact text that write_vela and write_vela_flags send through three kinds of writer:
 * one with a comment prefix, one plain and one that produces JSON. Where the writer owns its
 * stream, a raw pointer is taken before the move, and the text is read through it while the writer
 * is still alive.
 */
#include "velacli/write_headers.hpp"

#include "vela/callbacks/json_writer.hpp"
#include "vela/callbacks/stream_writer.hpp"
#include "vela/callbacks/unique_stream_writer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

TEST(VersionLines, CarryTheCommentPrefixOnCsvFiles) {
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  vela::callbacks::unique_stream_writer<std::ostringstream> writer(
      std::move(stream), "# ");
  velacli::write_vela(writer);
  EXPECT_EQ(
      "# vela_version_major = 2\n"
      "# vela_version_minor = 36\n"
      "# vela_version_patch = 0\n",
      out->str());
}

TEST(VersionLines, InfoAnswerIsEightLines) {
  std::ostringstream out;
  vela::callbacks::stream_writer writer(out);
  velacli::write_vela(writer);
  velacli::write_vela_flags(writer);
  EXPECT_EQ(
      "vela_version_major = 2\n"
      "vela_version_minor = 36\n"
      "vela_version_patch = 0\n"
      "VELA_THREADS=false\n"
      "VELA_MPI=false\n"
      "VELA_OPENCL=false\n"
      "VELA_NO_RANGE_CHECKS=false\n"
      "VELA_CPP_OPTIMS=false\n",
      out.str());
}

TEST(VersionLines, StructuredFormPutsVersionBeforeTheWordVersion) {
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* out = stream.get();
  vela::callbacks::json_writer<std::ostream> writer(std::move(stream));
  // The caller opens and closes the record; write_vela only adds members between the two calls,
  // and the last one carries no trailing comma.
  writer.begin_record();
  velacli::write_vela(writer);
  writer.end_record();
  EXPECT_EQ(
      "\n{\n"
      "  \"vela_major_version\" : \"2\",\n"
      "  \"vela_minor_version\" : \"36\",\n"
      "  \"vela_patch_version\" : \"0\"\n"
      "}\n",
      out->str());
}

}  // namespace
