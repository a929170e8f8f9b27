#ifndef VELACLI_ARGUMENTS_CONVERSIONS_HPP
#define VELACLI_ARGUMENTS_CONVERSIONS_HPP

#include <string>

namespace velacli {
namespace internal {

/**
 * Token text to a leaf's value. A number is accepted only when the whole
 * text is one number of the target type within its range: a typo such as
 * "12abc", "1e3" for a count or "-1" for an unsigned width must fail, not
 * run silently with another setting. No blank is accepted anywhere.
 *
 * Errors: std::invalid_argument for text that is not such a number (message
 * "stoi", "stoul", "stoll" or "stod"; "invalid boolean value " and the text
 * for booleans), std::out_of_range for a number outside the type's range.
 */
void from_string(const std::string& text, int& out);
void from_string(const std::string& text, unsigned int& out);
void from_string(const std::string& text, long long& out);
/** Decimal or hexadecimal forms, "inf", "infinity" and "nan" in any case. */
void from_string(const std::string& text, double& out);
/** Exactly "true", "1", "false" or "0". */
void from_string(const std::string& text, bool& out);
void from_string(const std::string& text, std::string& out);

/** Six significant digits, the stream's default notation: 0.05, 1e+07. */
std::string to_string(double x);
std::string to_string(bool x);
std::string to_string(const std::string& x);
std::string to_string(int x);
std::string to_string(unsigned int x);
std::string to_string(long long x);

}  // namespace internal
}  // namespace velacli

#endif
