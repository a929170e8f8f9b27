/*
 * Checks vela::lang::rethrow_located, which takes an exception and a location and throws a new
 * exception whose text is a prefix, the old text and the location. The helper relocate catches the
 * result and reduces it to its dynamic type and text, so one table can cover many exception types.
 * Types that can carry a message come back as standard types, the others as located_exception
 * wrappers that name their origin. Further tests cover catching a wrapper by its base, an empty
 * location and locating an exception twice.
 */
#include "vela/lang/rethrow_located.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

// Starts with a space because the location is joined directly to the old text.
const char* const kLoc = " (in 'pair_demo.vela', line 22, column 2 to column 44)";

// Derives from none of the more specific types in the table, so it must end up in the most general
// case.
struct plain_exception : std::exception {
  const char* what() const noexcept override { return "plain"; }
};

// Adds nothing but a new type, to show that matching goes by base class and that the subclass
// itself is not kept.
struct derived_domain_error : std::domain_error {
  using std::domain_error::domain_error;
};

// Runs rethrow_located on e and returns the dynamic type and message of
// what it threw.
template <typename E>
std::pair<std::type_index, std::string> relocate(const E& e,
                                                 const std::string& loc) {
  try {
    vela::lang::rethrow_located(e, loc);
  } catch (const std::exception& out) {
    // typeid on a reference to a polymorphic object gives the type actually thrown, not
    // std::exception. The text is copied into the pair, as the exception is gone once the handler
    // ends.
    return {std::type_index(typeid(out)), out.what()};
  }
  ADD_FAILURE() << "rethrow_located returned";
  // void matches none of the expected types, so the caller's comparison fails as well.
  return {std::type_index(typeid(void)), ""};
}

// One row of the table. The call sits in a function object because relocate is a template and each
// row passes it a different type.
struct typed_case {
  const char* label;
  std::function<std::pair<std::type_index, std::string>()> run;
  std::type_index expected_type;
  std::string expected_tail;  // after "Exception: " + old text + location
  std::string old_text;
};

}  // namespace

// Several listed types derive from others: out_of_range from logic_error, and overflow_error from
// runtime_error. The exact comparison of types therefore shows that the more specific type wins
// over its base.
TEST(RethrowLocated, KeepsStandardTypesAndWrapsTheRest) {
  const std::string loc = kLoc;
  // The lambdas refer to loc, which outlives them. Where the library decides the text, as for
  // bad_alloc or ios_base::failure, the expected text is taken from a like object instead of being
  // spelled out.
  const std::vector<typed_case> cases = {
      {"domain_error", [&] { return relocate(std::domain_error("d"), loc); },
       typeid(std::domain_error), "", "d"},
      {"invalid_argument",
       [&] { return relocate(std::invalid_argument("i"), loc); },
       typeid(std::invalid_argument), "", "i"},
      {"length_error", [&] { return relocate(std::length_error("l"), loc); },
       typeid(std::length_error), "", "l"},
      {"out_of_range", [&] { return relocate(std::out_of_range("o"), loc); },
       typeid(std::out_of_range), "", "o"},
      {"logic_error", [&] { return relocate(std::logic_error("g"), loc); },
       typeid(std::logic_error), "", "g"},
      {"overflow_error",
       [&] { return relocate(std::overflow_error("v"), loc); },
       typeid(std::overflow_error), "", "v"},
      {"range_error", [&] { return relocate(std::range_error("r"), loc); },
       typeid(std::range_error), "", "r"},
      {"underflow_error",
       [&] { return relocate(std::underflow_error("u"), loc); },
       typeid(std::underflow_error), "", "u"},
      {"runtime_error", [&] { return relocate(std::runtime_error("t"), loc); },
       typeid(std::runtime_error), "", "t"},
      // Subclasses of listed types become the listed type.
      {"ios_base::failure",
       [&] { return relocate(std::ios_base::failure("f"), loc); },
       typeid(std::runtime_error), "", std::ios_base::failure("f").what()},
      {"domain_error subclass",
       [&] { return relocate(derived_domain_error("s"), loc); },
       typeid(std::domain_error), "", "s"},
      // Types that cannot carry a message are wrapped and named.
      {"bad_alloc", [&] { return relocate(std::bad_alloc(), loc); },
       typeid(vela::lang::located_exception<std::bad_alloc>),
       " [origin: bad_alloc]", std::bad_alloc().what()},
      {"bad_cast", [&] { return relocate(std::bad_cast(), loc); },
       typeid(vela::lang::located_exception<std::bad_cast>),
       " [origin: bad_cast]", std::bad_cast().what()},
      {"bad_exception", [&] { return relocate(std::bad_exception(), loc); },
       typeid(vela::lang::located_exception<std::bad_exception>),
       " [origin: bad_exception]", std::bad_exception().what()},
      {"bad_typeid", [&] { return relocate(std::bad_typeid(), loc); },
       typeid(vela::lang::located_exception<std::bad_typeid>),
       " [origin: bad_typeid]", std::bad_typeid().what()},
      {"plain std::exception subclass",
       [&] { return relocate(plain_exception(), loc); },
       typeid(vela::lang::located_exception<std::exception>),
       " [origin: unknown original type]", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = c.run();
    EXPECT_EQ(got.first, c.expected_type);
    // For the first row this gives "Exception: d" followed directly by the location; for a wrapped
    // type the origin note comes after the location.
    EXPECT_EQ(got.second, "Exception: " + c.old_text + loc + c.expected_tail);
  }
}

// A handler written for the plain standard type must keep working, so the wrapper has to derive
// from the type it wraps.
TEST(RethrowLocated, WrappedTypesAreCaughtByTheirStandardBase) {
  EXPECT_THROW(vela::lang::rethrow_located(std::bad_alloc(), ""),
               std::bad_alloc);
  EXPECT_THROW(vela::lang::rethrow_located(std::bad_cast(), ""),
               std::bad_cast);
}

// No separator is put in before the location, so an empty one leaves no trailing space, and a
// non-empty one brings its own.
TEST(RethrowLocated, EmptyLocationAddsNothingButThePrefix) {
  EXPECT_EQ(relocate(std::domain_error("T"), "").second, "Exception: T");
  EXPECT_EQ(relocate(std::domain_error("T"), " (found before start of program)")
                .second,
            "Exception: T (found before start of program)");
}

TEST(RethrowLocated, RelocatingALocatedExceptionLocatesItAgain) {
  const std::string loc = " (L)";
  // Wrapped bad_alloc: found again by its base, wrapped a second time.
  const vela::lang::located_exception<std::bad_alloc> once("Exception: m (L)",
                                                           "bad_alloc");
  // The text of once is its message plus the origin note. The second pass treats that whole text
  // as the old one, so prefix, location and note each appear twice.
  const auto twice = relocate(once, loc);
  EXPECT_EQ(twice.first,
            std::type_index(typeid(vela::lang::located_exception<std::bad_alloc>)));
  EXPECT_EQ(twice.second,
            "Exception: Exception: m (L) [origin: bad_alloc] (L) [origin: "
            "bad_alloc]");
  // The std::exception instance falls through to the last row.
  const vela::lang::located_exception<std::exception> other("x",
                                                            "unknown original type");
  EXPECT_EQ(relocate(other, loc).second,
            "Exception: x [origin: unknown original type] (L) [origin: unknown "
            "original type]");
}
