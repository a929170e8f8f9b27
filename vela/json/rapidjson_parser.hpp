#ifndef VELA_JSON_RAPIDJSON_PARSER_HPP
#define VELA_JSON_RAPIDJSON_PARSER_HPP

#include "vela/json/block_read_stream.hpp"
#include "vela/json/json_error.hpp"

#include <rapidjson/reader.h>

#include <cstdint>
#include <istream>
#include <sstream>
#include <string>

namespace vela {
namespace json {

/**
 * Passes RapidJSON's SAX events on to a json_handler. Scalars and keys
 * before the first object or array are refused after the handler has seen
 * them, which stops the reader with its handler-error code.
 */
template <typename Handler>
class RapidJSONHandler {
 public:
  explicit RapidJSONHandler(Handler& handler) : handler_(handler) {}

  bool Null() {
    handler_.null();
    return accept_scalar();
  }
  bool Bool(bool b) {
    handler_.boolean(b);
    return accept_scalar();
  }
  bool Int(int i) {
    handler_.number_int(i);
    return accept_scalar();
  }
  bool Uint(unsigned u) {
    handler_.number_unsigned_int(u);
    return accept_scalar();
  }
  bool Int64(std::int64_t i) {
    handler_.number_int64(i);
    return accept_scalar();
  }
  bool Uint64(std::uint64_t u) {
    handler_.number_unsigned_int64(u);
    return accept_scalar();
  }
  bool Double(double d) {
    handler_.number_double(d);
    return accept_scalar();
  }
  // Only called when numbers are parsed as strings, which is not asked for.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }
  // Texts end at their first NUL character.
  bool String(const char* text, rapidjson::SizeType, bool) {
    handler_.string(std::string(text));
    return accept_scalar();
  }
  bool Key(const char* text, rapidjson::SizeType, bool) {
    handler_.key(std::string(text));
    return accept_scalar();
  }
  bool StartObject() {
    started_ = 1;
    error_message_.clear();
    handler_.start_object();
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    handler_.end_object();
    return true;
  }
  bool StartArray() {
    started_ = 1;
    error_message_.clear();
    handler_.start_array();
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    handler_.end_array();
    return started_ == 1;
  }

  const std::string& error_message() const { return error_message_; }

 private:
  bool accept_scalar() {
    if (started_ == 0) {
      error_message_ = "expecting start of object ({) or array ([)";
      return false;
    }
    return true;
  }

  Handler& handler_;
  int started_ = 0;
  std::string error_message_;
};

/** The English text of a RapidJSON parse error code. */
inline const char* rapidjson_error_text(int code) {
  static const char* const texts[] = {
      "No error.",
      "The document is empty.",
      "The document root must not be followed by other values.",
      "Invalid value.",
      "Missing a name for object member.",
      "Missing a colon after a name of object member.",
      "Missing a comma or '}' after an object member.",
      ("Missing a comma or ']' after an array element or found a zero "
       "padded number."),
      "Incorrect hex digit after \\u escape in string.",
      "The surrogate pair in string is invalid.",
      "Invalid escape character in string.",
      "Missing a closing quotation mark in string.",
      "Invalid encoding in string.",
      "Number too big to be stored in double.",
      "Missing fraction part in number.",
      "Missing exponent in number.",
      "Terminate parsing due to Handler error.",
      "Unspecific syntax error."};
  if (code < 0 || code > 17)
    return "Unknown error.";
  return texts[code];
}

/**
 * Parses one JSON text from the stream into the handler, in one pass and
 * without building a document. The stream is read in large blocks, not a
 * character at a time; a NUL byte is an error at its offset.
 *
 * @throw json_error with the offset and text of a syntax error; the
 *   handler's own exceptions pass unchanged
 */
template <typename Handler>
void rapidjson_parse(std::istream& in, Handler& handler) {
  // UTF-8 validation, full-precision numbers, NaN and infinity literals.
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag
                             | rapidjson::kParseFullPrecisionFlag
                             | rapidjson::kParseNanAndInfFlag;
  rapidjson::Reader reader;
  RapidJSONHandler<Handler> filter(handler);
  block_read_stream stream(in.rdbuf());
  handler.start_text();
  rapidjson::ParseResult result = reader.Parse<flags>(stream, filter);
  // A literal with a tail cuts the input there: whatever error the parser
  // then met, this is its cause.
  if (stream.literal_tail()) {
    std::stringstream msg;
    msg << "Error in JSON parsing " << std::endl
        << "at offset " << stream.literal_tail_offset() << ": " << std::endl
        << "A NaN or infinity literal is followed by a fraction or an "
           "exponent."
        << std::endl;
    throw json_error(msg.str());
  }
  // A NUL byte ends the parser's input: unless the parser failed before
  // it, the byte is the fault, also after a whole root object.
  if (stream.nul_byte()
      && (!result.IsError() || result.Offset() >= stream.nul_byte_offset())) {
    std::stringstream msg;
    msg << "Error in JSON parsing " << std::endl
        << "at offset " << stream.nul_byte_offset() << ": " << std::endl
        << "The document holds a NUL byte." << std::endl;
    throw json_error(msg.str());
  }
  if (result.IsError()) {
    std::stringstream msg;
    msg << "Error in JSON parsing " << std::endl
        << "at offset " << result.Offset() << ": " << std::endl
        << (filter.error_message().empty()
                ? rapidjson_error_text(static_cast<int>(result.Code()))
                : filter.error_message().c_str())
        << std::endl;
    throw json_error(msg.str());
  }
  handler.end_text();
}

}  // namespace json
}  // namespace vela

#endif
