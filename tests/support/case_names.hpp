#ifndef TESTS_SUPPORT_CASE_NAMES_HPP
#define TESTS_SUPPORT_CASE_NAMES_HPP

#include <cctype>
#include <string>

namespace test_support {

/** The description of a table row as a test name that GoogleTest and
    ctest accept: its words run together, each capitalised, so that
    "size match, mixed signedness" names the case SizeMatchMixedSignedness.
    The few symbols that tell rows apart are spelt out ("+=" is PlusEquals,
    "1e-7" is 1eMinus7); any other punctuation only separates words. */
inline std::string case_name(const char* what) {
  std::string name;
  bool word_start = true;
  for (const char* p = what; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c)) {
      name += word_start ? static_cast<char>(std::toupper(c))
                         : static_cast<char>(c);
      word_start = false;
      continue;
    }
    if (c == '+') {
      name += "Plus";
    } else if (c == '/') {
      name += "Slash";
    } else if (c == '=') {
      name += "Equals";
    } else if (c == '-' && !word_start
               && std::isdigit(static_cast<unsigned char>(p[1]))) {
      // A minus inside a number, as in an exponent.
      name += "Minus";
      continue;
    }
    word_start = true;
  }
  return name;
}

}  // namespace test_support

#endif
