#ifndef VELA_JSON_JSON_DATA_HANDLER_HPP
#define VELA_JSON_JSON_DATA_HANDLER_HPP

#include "vela/io/var_context.hpp"
#include "vela/json/json_error.hpp"
#include "vela/json/json_handler.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vela {
namespace json {

/** The shape of one array variable while its values stream in. */
struct array_dims {
  // Extent of each nesting level, outermost first; 0 while not yet known.
  std::vector<std::size_t> dims;
  // Elements counted so far in the open array of each level.
  std::vector<std::size_t> counts;
  // Number of this variable's arrays currently open.
  int level = 0;
};

/** The slot count of one array of tuples: every element must agree. */
struct tuple_slots {
  std::size_t slot_count = 0;     // keys of the first element
  std::size_t current_count = 0;  // keys of the current element
  bool is_first = true;           // until the first element closes
};

/**
 * Builds the variables of a JSON data context from the reader's events.
 * Root members with a valid name become variables; a tuple's slots are
 * stored under dotted names ("t.1"); arrays, read row-major, are stored
 * column-major with their dimensions.
 */
class json_data_handler : public json_handler {
 public:
  /**
   * Arrays and objects nested deeper than this are refused: the reader
   * descends one call per level, so an unbounded depth would overflow the
   * stack. Real data files use a handful of levels.
   */
  static constexpr int max_nesting = 256;

  /**
   * @param only_member when not empty, the one root member that is stored;
   *   the others are read for syntax only
   */
  json_data_handler(vela::io::internal::vars_r_map& vars_r,
                    vela::io::internal::vars_i_map& vars_i,
                    std::string only_member = "")
      : vars_r_(vars_r), vars_i_(vars_i),
        only_member_(std::move(only_member)) {}

  void start_text() override;
  void end_text() override;
  void start_array() override;
  void end_array() override;
  void start_object() override;
  void end_object() override;
  void null() override;
  void boolean(bool value) override;
  void number_double(double value) override;
  void number_int(std::int32_t value) override;
  void number_unsigned_int(std::uint32_t value) override;
  void number_int64(std::int64_t value) override;
  void number_unsigned_int64(std::uint64_t value) override;
  void string(const std::string& text) override;
  void key(const std::string& text) override;

  /** Maps a row-major offset within dims to the column-major one. */
  std::size_t convert_offset_rtl_2_ltr(const std::string& name,
                                       std::size_t offset,
                                       const std::vector<std::size_t>& dims);

 private:
  void promote_to_double();
  bool valid_varname(const std::string& name);
  [[noreturn]] void unexpected_error(const std::string& name,
                                     const std::string& message);
  void save_key_value_pair();
  void set_outer_dims(const array_dims& record);
  void update_array_dims();
  void check_sizes();

  void push_key(const std::string& key);
  void pop_key();
  std::string prefix_name(std::size_t n) const;
  bool current_is_int();
  void enter_nesting();
  template <typename T>
  void reorder(std::vector<T>& values, const std::vector<std::size_t>& dims);

  vela::io::internal::vars_r_map& vars_r_;
  vela::io::internal::vars_i_map& vars_i_;
  const std::string only_member_;
  std::vector<std::string> key_stack_;
  std::map<std::string, int> stored_types_;
  // 0 scalar so far, 1 array, 2 tuple, 3 array of tuples.
  std::map<std::string, int> var_types_;
  std::map<std::string, array_dims> var_dims_;
  std::map<std::string, tuple_slots> var_tuple_slots_;
  std::map<std::string, bool> var_is_int_;
  std::vector<double> values_r_;
  std::vector<int> values_i_;
  std::size_t array_start_i_ = 0;
  std::size_t array_start_r_ = 0;
  // 0 after start_object, 1 after end_object, 2 after key.
  int last_event_ = 0;
  bool skip_var_ = true;
  // The dotted name of key_stack_, kept in step with it, and the
  // var_is_int_ entry of that name once looked up: every number event
  // needs both, and a data file may hold millions of numbers.
  std::string name_;
  // The top-level member being read, named in errors of its structure.
  std::string member_;
  bool* name_is_int_ = nullptr;
  int depth_ = 0;
};

}  // namespace json
}  // namespace vela

#endif
