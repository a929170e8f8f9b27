#ifndef VELA_JSON_JSON_HANDLER_HPP
#define VELA_JSON_JSON_HANDLER_HPP

#include <cstdint>
#include <string>

namespace vela {
namespace json {

/**
 * The events of a JSON reader, in the order the text gives them. Errors
 * are reported by throwing. Handlers are never deleted through this
 * interface, hence the protected non-virtual destructor.
 */
class json_handler {
 public:
  virtual void start_text() = 0;
  virtual void end_text() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
  virtual void start_object() = 0;
  virtual void end_object() = 0;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void number_double(double value) = 0;
  virtual void number_int(std::int32_t value) = 0;
  virtual void number_unsigned_int(std::uint32_t value) = 0;
  virtual void number_int64(std::int64_t value) = 0;
  virtual void number_unsigned_int64(std::uint64_t value) = 0;
  virtual void string(const std::string& text) = 0;
  virtual void key(const std::string& text) = 0;

 protected:
  ~json_handler() = default;
};

}  // namespace json
}  // namespace vela

#endif
