/*
 * Turns a stream of JSON events into named variables with their values and dimensions. A stack of
 * keys gives the dotted name being read, numbers collect in one of two buffers, and array events
 * work out the extents. A value is stored only when the next key arrives or the enclosing object
 * closes, which is also when its key is popped. Slots of arrays of tuples are appended to one
 * variable element by element, and end_text then joins the outer extents to theirs and checks the
 * sizes. The events must come in text order, between start_text and end_text.
 */
#include "vela/json/json_data_handler.hpp"

#include <boost/regex.hpp>

#include <limits>
#include <sstream>
#include <utility>

namespace vela {
namespace json {

using vela::io::internal::checked_product;

void json_data_handler::push_key(const std::string& key) {
  if (key_stack_.empty()) {
    name_ = key;
    member_ = key;
  }
  else
    name_.append(".").append(key);
  key_stack_.push_back(key);
  // The cached flag belongs to the name before the push; keeping it would let the new variable's
  // numbers change the old one's type.
  name_is_int_ = nullptr;
}

void json_data_handler::pop_key() {
  // Cuts by length instead of searching for a dot: with keys "t" and "1" the name "t.1" loses two
  // characters, while a lone root key has no dot to remove.
  std::size_t cut = key_stack_.back().size() + (key_stack_.size() > 1 ? 1 : 0);
  key_stack_.pop_back();
  name_.resize(name_.size() - cut);
  name_is_int_ = nullptr;
}

std::string json_data_handler::prefix_name(std::size_t n) const {
  std::string name;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0)
      name.push_back('.');
    name.append(key_stack_[i]);
  }
  return name;
}

// Read through the map's indexing, so an unregistered name reads false.
bool json_data_handler::current_is_int() {
  // The pointer stays valid while other names are added, since std::map does not move its entries.
  // It must be reset when the name changes or the map is cleared.
  if (name_is_int_ == nullptr)
    name_is_int_ = &var_is_int_[name_];
  return *name_is_int_;
}

void json_data_handler::enter_nesting() {
  // Skipped members count too, as the reader descends through them all the same. Level 256 is
  // accepted and level 257 refused; end_array and end_object lower the count before they test for
  // skipping.
  if (++depth_ > max_nesting) {
    std::stringstream msg;
    msg << "Variable: " << name_
        << ", error: arrays and objects nested deeper than " << max_nesting
        << " levels.";
    throw json_error(msg.str());
  }
}

void json_data_handler::start_text() {
  vars_r_.clear();
  vars_i_.clear();
  stored_types_.clear();
  var_types_.clear();
  var_dims_.clear();
  var_tuple_slots_.clear();
  var_is_int_.clear();
  name_is_int_ = nullptr;
  values_r_.clear();
  values_i_.clear();
  array_start_i_ = 0;
  array_start_r_ = 0;
  // Until a root key decides otherwise values are ignored, so a scalar at the root passes here
  // silently and is refused by the parser's filter.
  skip_var_ = true;
  depth_ = 0;
}

void json_data_handler::end_text() {
  // The extents of enclosing arrays must be joined first, because the size check compares the
  // value counts with the final dimensions.
  update_array_dims();
  check_sizes();
}

bool json_data_handler::valid_varname(const std::string& name) {
  // The whole name must match, so a root name cannot hold a dot, the character that separates slot
  // names.
  static const boost::regex re("[a-zA-Z][a-zA-Z0-9_]*");
  return boost::regex_match(name, re);
}

// A malformed nesting can unwind the key stack before the error is seen:
// the message then names the top-level member being read.
void json_data_handler::unexpected_error(const std::string& name,
                                         const std::string& message) {
  throw json_error("Variable " + (name.empty() ? member_ : name) + ", "
                   + message + ".");
}

void json_data_handler::key(const std::string& k) {
  // A key that follows a value or a closed object ends the previous sibling, which is stored and
  // popped before the new key goes on the stack. After start_object there is no sibling, and the
  // enclosing key must stay.
  if (last_event_ != 0)
    save_key_value_pair();
  last_event_ = 2;
  values_r_.clear();
  values_i_.clear();
  array_start_i_ = 0;
  array_start_r_ = 0;
  std::string parent = name_;
  push_key(k);
  if (key_stack_.size() == 1) {
    // Decided at root keys alone; nested keys inherit the decision, so everything below a skipped
    // member is skipped with it.
    skip_var_ = !valid_varname(k)
                || (!only_member_.empty() && k != only_member_);
    if (skip_var_)
      return;
    if (var_types_.count(k))
      throw json_error("Attempt to redefine variable: " + k + ".");
  } else {
    if (skip_var_)
      return;
    auto parent_type = var_types_.find(parent);
    // The parent is an array of tuples, so this key is one slot of the current element. The first
    // element sets the expected number and later ones are counted for comparison in end_object.
    if (parent_type != var_types_.end() && parent_type->second == 3) {
      tuple_slots& slots = var_tuple_slots_[parent];
      if (slots.is_first)
        ++slots.slot_count;
      else
        ++slots.current_count;
    }
  }
  // A slot met again in a later element keeps its entries, so once it has turned real it stays
  // real for the elements that follow.
  if (!var_types_.count(name_)) {
    var_types_[name_] = 0;
    var_is_int_[name_] = true;
  }
}

void json_data_handler::null() {
  if (skip_var_)
    return;
  throw json_error("Variable: " + name_ + ", error: null values not allowed.");
}

void json_data_handler::boolean(bool) {
  if (skip_var_)
    return;
  throw json_error("Variable: " + name_
                   + ", error: boolean values not allowed.");
}

void json_data_handler::string(const std::string& s) {
  if (skip_var_)
    return;
  double value;
  if (s == "-Inf" || s == "-Infinity")
    value = -std::numeric_limits<double>::infinity();
  else if (s == "Inf" || s == "Infinity")
    value = std::numeric_limits<double>::infinity();
  else if (s == "NaN")
    value = std::numeric_limits<double>::quiet_NaN();
  else
    throw json_error("Variable: " + name_
                     + ", error: string values not allowed.");
  promote_to_double();
  values_r_.push_back(value);
}

void json_data_handler::number_double(double d) {
  if (skip_var_)
    return;
  promote_to_double();
  values_r_.push_back(d);
}

void json_data_handler::number_int(std::int32_t i) {
  if (skip_var_)
    return;
  if (current_is_int())
    values_i_.push_back(i);
  else
    values_r_.push_back(i);
}

void json_data_handler::number_unsigned_int(std::uint32_t u) {
  if (skip_var_)
    return;
  // Values above the int range make the whole variable real: 2147483647 still fits, 2147483648
  // does not.
  if (u > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    promote_to_double();
  if (current_is_int())
    values_i_.push_back(static_cast<int>(u));
  else
    values_r_.push_back(u);
}

void json_data_handler::number_int64(std::int64_t i) {
  // Stored as real whatever the value; beyond 2^53 in magnitude a double cannot hold each integer,
  // so the value may be rounded.
  number_double(static_cast<double>(i));
}

void json_data_handler::number_unsigned_int64(std::uint64_t u) {
  number_double(static_cast<double>(u));
}

void json_data_handler::promote_to_double() {
  // This call also sets name_is_int_, which is written through next. While the flag is true
  // values_r_ is empty, so the integers read so far keep their places at its front.
  if (!current_is_int())
    return;
  *name_is_int_ = false;
  values_r_.insert(values_r_.end(), values_i_.begin(), values_i_.end());
  // The open array's start moves along with the values. In [[1, 2], [3, 4.5]] the second array
  // starts at 2 in the integer buffer and, after 4.5 arrives, at 2 in the real one, so its length
  // is still 2.
  array_start_r_ = array_start_i_;
  values_i_.clear();
  array_start_i_ = 0;
}

void json_data_handler::start_array() {
  if (key_stack_.empty())
    throw json_error("Expecting JSON object, found array.");
  enter_nesting();
  if (skip_var_)
    return;
  int& type = var_types_[name_];
  if (type == 0 && !values_r_.empty())
    throw json_error("Variable: " + name_
                     + ", error: non-scalar array value.");
  if (type == 0)
    type = 1;
  else if (type == 2)
    unexpected_error(name_, "ill-formed tuple");
  array_dims& record = var_dims_[name_];
  ++record.level;
  if (record.dims.size() < static_cast<std::size_t>(record.level)) {
    record.dims.push_back(0);
    record.counts.push_back(0);
  }
  // An array that opens inside another is one element of it; level counts from 1, hence the index
  // level - 2.
  if (record.level > 1)
    ++record.counts[record.level - 2];
  array_start_i_ = values_i_.size();
  array_start_r_ = values_r_.size();
}

void json_data_handler::end_array() {
  --depth_;
  if (skip_var_)
    return;
  auto found = var_dims_.find(name_);
  // A record with no open array (reachable only through malformed nesting
  // of tuples) must not be indexed at level -1.
  if (found == var_dims_.end() || found->second.level < 1
      || static_cast<std::size_t>(found->second.level)
             > found->second.dims.size())
    unexpected_error(name_, "ill-formed array");
  array_dims& record = found->second;
  bool is_int = current_is_int();
  std::size_t i = record.level - 1;
  const std::string non_rectangular
      = "Variable: " + name_ + ", error: non-rectangular array.";
  // Arrays of arrays and arrays of tuples take their length from the counted elements, the
  // innermost arrays from the numbers added since they opened. [[1, 2], [3, 4], [5, 6]] sets
  // dims[1] to 2 at the first inner close and dims[0] to 3 at the outer one; [[1, 2], [3]] fails
  // at the second inner close.
  if (var_types_[name_] == 3
      || static_cast<std::size_t>(record.level) != record.dims.size()) {
    if (record.dims[i] == 0)
      record.dims[i] = record.counts[i];
    else if (record.dims[i] != record.counts[i])
      throw json_error(non_rectangular);
  } else {
    std::size_t size = is_int ? values_i_.size() : values_r_.size();
    std::size_t start = is_int ? array_start_i_ : array_start_r_;
    if (start > size)
      throw json_error(non_rectangular);
    std::size_t n = size - start;
    if (record.dims[i] == 0)
      record.dims[i] = n;
    else if (record.dims[i] != n)
      throw json_error(non_rectangular);
  }
  // The next array at this level must start counting from zero.
  record.counts[i] = 0;
  --record.level;
}

void json_data_handler::start_object() {
  last_event_ = 0;
  bool untouched = key_stack_.empty() && stored_types_.empty()
                   && var_types_.empty() && var_dims_.empty()
                   && var_is_int_.empty() && values_r_.empty()
                   && values_i_.empty() && array_start_i_ == 0
                   && array_start_r_ == 0;
  // Comes before the early return so that the decrement in end_object always has its match.
  enter_nesting();
  if (untouched || skip_var_)
    return;
  int& type = var_types_[name_];
  // An object inside an array makes the variable an array of tuples, and one directly under a key
  // makes it a tuple. Types 2 and 3 stay as they are when later elements arrive.
  if (type == 1)
    type = 3;
  else if (type == 0)
    type = 2;
  if (type == 3) {
    auto slots = var_tuple_slots_.find(name_);
    if (slots != var_tuple_slots_.end()) {
      slots->second.is_first = false;
      slots->second.current_count = 0;
    } else {
      var_tuple_slots_[name_] = tuple_slots();
    }
  }
}

void json_data_handler::end_object() {
  --depth_;
  // An object that closes right after it opened pushed no slot key, so
  // there is nothing of its own to store or pop: popping would take the
  // key of the enclosing member, and the members after it would then be
  // read as members of the root.
  bool empty_object = last_event_ == 0;
  last_event_ = 1;
  if (skip_var_) {
    if (!key_stack_.empty() && !empty_object)
      pop_key();
    return;
  }
  if (empty_object && !key_stack_.empty()) {
    auto type = var_types_.find(name_);
    if (type != var_types_.end() && type->second == 2)
      return;
    // An array element that is an empty object is a tuple without slots:
    // nothing of it can be stored.
    if (type != var_types_.end() && type->second == 3)
      unexpected_error(name_, "ill-formed array");
  }
  if (key_stack_.size() > 1) {
    std::string parent = prefix_name(key_stack_.size() - 1);
    auto parent_type = var_types_.find(parent);
    if (parent_type != var_types_.end() && parent_type->second == 3) {
      const array_dims* record = nullptr;
      for (std::size_t n = key_stack_.size() - 1; n >= 1 && !record; --n) {
        auto found = var_dims_.find(prefix_name(n));
        if (found != var_dims_.end())
          record = &found->second;
      }
      if (!record) {
        auto found = var_dims_.find(name_);
        if (found == var_dims_.end())
          unexpected_error(name_, "not an array");
        record = &found->second;
      }
      if (!record->dims.empty()) {
        // The closed tuple is one more element of the innermost array around it. Its count is
        // raised in a copy, which set_outer_dims writes back to the nearest enclosing record.
        array_dims updated = *record;
        ++updated.counts.back();
        set_outer_dims(updated);
      }
      auto slots = var_tuple_slots_.find(parent);
      if (slots == var_tuple_slots_.end())
        unexpected_error(parent, "found close object, not a tuple var");
      // The first element to close fixes the slot count: after {"1": 1, "2": 2} an element {"1":
      // 3} has one slot against two and is refused.
      if (slots->second.is_first)
        slots->second.is_first = false;
      else if (slots->second.current_count != slots->second.slot_count)
        throw json_error("Variable " + parent
                         + ": size mismatch between tuple elements.");
    }
  }
  // The last slot has no following key to store it. Its own key is popped here, while the key of
  // the object itself stays until the next key or the enclosing close.
  save_key_value_pair();
}

void json_data_handler::set_outer_dims(const array_dims& record) {
  // Starts at the parent, since the record of the slot itself must not be overwritten. The stack
  // must hold at least one key, or the unsigned subtraction would wrap round.
  for (std::size_t n = key_stack_.size() - 1; n >= 1; --n) {
    auto found = var_dims_.find(prefix_name(n));
    if (found != var_dims_.end()) {
      found->second = record;
      return;
    }
  }
  unexpected_error(name_, "ill-formed array");
}

std::size_t json_data_handler::convert_offset_rtl_2_ltr(
    const std::string& name, std::size_t offset,
    const std::vector<std::size_t>& dims) {
  std::size_t size;
  // An offset below the size also proves that no extent is 0, so the remainders below never divide
  // by zero.
  if (!checked_product(dims, size) || offset >= size)
    throw json_error("Variable: " + name + ", ill-formed data.");
  if (dims.size() == 1)
    return offset;
  // Row-major digits, last index first; then weight index j by the
  // product of the extents before it.
  std::size_t result = 0;
  // With dims {3, 2} offset 3 gives index {1, 1}, which becomes 1 * 1 + 1 * 3 = 4.
  std::size_t rest = offset;
  std::vector<std::size_t> index(dims.size());
  for (std::size_t j = dims.size(); j-- > 0;) {
    index[j] = rest % dims[j];
    rest /= dims[j];
  }
  std::size_t weight = 1;
  for (std::size_t j = 0; j < dims.size(); ++j) {
    result += index[j] * weight;
    weight *= dims[j];
  }
  return result;
}

template <typename T>
void json_data_handler::reorder(std::vector<T>& values,
                                const std::vector<std::size_t>& dims) {
  std::size_t size;
  // Also catches a shape that end_array lets through: in [[], [1]] the inner extent 0 reads as
  // unknown and is then set to 1, giving dims {2, 1} for a single value.
  if (!checked_product(dims, size) || values.size() != size)
    throw json_error("Variable: " + name_ + ", error: ill-formed array.");
  std::vector<T> column_major(values.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    column_major[convert_offset_rtl_2_ltr(name_, k, dims)] = values[k];
  values.swap(column_major);
}

void json_data_handler::save_key_value_pair() {
  if (key_stack_.empty())
    return;
  if (skip_var_) {
    pop_key();
    return;
  }
  auto type = var_types_.find(name_);
  if (type == var_types_.end())
    unexpected_error(name_, "unknown variable");
  // Tuples hold no values of their own; their slots were stored under longer names, so only the
  // key is left to remove.
  if (type->second == 2 || type->second == 3) {
    pop_key();
    return;
  }
  bool is_new = !vars_r_.count(name_) && !vars_i_.count(name_);
  bool is_int = current_is_int();
  // Earlier elements were stored as integers and this one holds a real value, so the stored values
  // must change maps.
  bool promote_stored = !is_int && vars_i_.count(name_);
  std::vector<std::size_t> dims;
  auto record = var_dims_.find(name_);
  if (record != var_dims_.end())
    dims = record->second.dims;
  if (dims.size() >= 2) {
    if (is_int)
      reorder(values_i_, dims);
    else
      reorder(values_r_, dims);
  }
  if (is_new) {
    stored_types_[name_] = type->second;
    // The values move out: the next key clears them anyway.
    if (is_int)
      vars_i_[name_] = std::make_pair(std::move(values_i_), dims);
    else
      vars_r_[name_] = std::make_pair(std::move(values_r_), dims);
    // A vector that was moved from has no specified content; clearing makes both buffers empty for
    // certain.
    values_i_.clear();
    values_r_.clear();
  } else {
    // A slot of an array of tuples met again in a later element.
    bool in_array_of_tuples = false;
    for (std::size_t n = 1; n <= key_stack_.size() && !in_array_of_tuples;
         ++n) {
      auto prefix = var_types_.find(prefix_name(n));
      in_array_of_tuples
          = prefix != var_types_.end() && prefix->second == 3;
    }
    // A repeated key within a plain tuple, such as {"a": {"1": 1, "1": 2}}, ends here, as no
    // prefix of its name is an array of tuples.
    if (!in_array_of_tuples)
      unexpected_error(name_, "not array of tuples");
    // These are still the dimensions of a single element, so each new element must bring exactly
    // that many values. A true integer flag means the name was never promoted, so the indexing
    // finds an existing entry.
    const std::vector<std::size_t>& stored_dims
        = (is_int || promote_stored) ? vars_i_[name_].second
                                     : vars_r_[name_].second;
    std::size_t size;
    std::size_t count = is_int ? values_i_.size() : values_r_.size();
    if (!checked_product(stored_dims, size) || size != count)
      throw json_error("Variable " + name_
                       + ": size mismatch between tuple elements.");
    stored_types_[name_] = 1;
    if (is_int) {
      auto& stored = vars_i_[name_];
      stored.first.insert(stored.first.end(), values_i_.begin(),
                          values_i_.end());
      stored.second = dims;
    } else if (promote_stored) {
      // After {"1": 1} and {"1": 2.5} the slot holds {1, 2.5} as reals. The integer entry is
      // erased so that the name lives in one map only.
      auto stored = vars_i_.find(name_);
      std::vector<double> values(stored->second.first.begin(),
                                 stored->second.first.end());
      values.insert(values.end(), values_r_.begin(), values_r_.end());
      vars_r_[name_] = std::make_pair(std::move(values), dims);
      vars_i_.erase(stored);
    } else {
      auto& stored = vars_r_[name_];
      stored.first.insert(stored.first.end(), values_r_.begin(),
                          values_r_.end());
      stored.second = dims;
    }
  }
  pop_key();
}

void json_data_handler::update_array_dims() {
  for (const auto& entry : stored_types_) {
    // Type 1 marks arrays and slots that were appended to; other stored values keep their
    // dimensions.
    if (entry.second != 1)
      continue;
    const std::string& name = entry.first;
    std::vector<std::size_t> new_dims;
    std::string prefix;
    std::size_t start = 0;
    // Walks the prefixes of the dotted name, outermost first. For "t.1" with records {2} for "t"
    // and {3} for "t.1" the result is {2, 3}.
    while (true) {
      std::size_t dot = name.find('.', start);
      prefix = name.substr(0, dot);
      auto record = var_dims_.find(prefix);
      if (record != var_dims_.end())
        new_dims.insert(new_dims.end(), record->second.dims.begin(),
                        record->second.dims.end());
      if (dot == std::string::npos)
        break;
      start = dot + 1;
    }
    auto int_var = vars_i_.find(name);
    auto real_var = vars_r_.find(name);
    if (int_var != vars_i_.end()) {
      // An equal number of dimensions means that no enclosing array added any.
      if (new_dims.size() != int_var->second.second.size())
        int_var->second.second = new_dims;
    } else if (real_var != vars_r_.end()) {
      if (new_dims.size() != real_var->second.second.size())
        real_var->second.second = new_dims;
    } else {
      throw json_error("Variable: " + name + ", ill-formed JSON.");
    }
  }
}

// Every reader of a context takes the product of the dimensions as the
// number of values. Elements of an array of tuples that lack a slot, or
// that stand at different levels, leave fewer values than that: refuse
// them rather than let readers index past the end.
void json_data_handler::check_sizes() {
  auto check = [](const std::string& name, std::size_t count,
                  const std::vector<std::size_t>& dims) {
    std::size_t size;
    // A scalar has no dimensions and one value, so this relies on an empty product being 1.
    if (!checked_product(dims, size) || size != count)
      throw json_error("Variable " + name
                       + ": size mismatch between tuple elements.");
  };
  for (const auto& v : vars_r_)
    check(v.first, v.second.first.size(), v.second.second);
  for (const auto& v : vars_i_)
    check(v.first, v.second.first.size(), v.second.second);
}

}  // namespace json
}  // namespace vela
