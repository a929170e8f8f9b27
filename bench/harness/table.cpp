/*
 * Turns the kept run figures into aligned text tables. The builder calls run no benchmark: each
 * appends a header, a function of one row and a decimal count, and returns the table so that calls
 * chain. Printing then walks the sizes, makes a table_row for each and calls every column's
 * function on it, so a column reaches the figures only through that row. Absent figures travel as
 * NaN through any arithmetic until printing turns them into a dash. A floor has to be declared
 * before the columns that divide by it.
 */
#include "harness/table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace vela_bench {

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// Times are printed with three decimals and ratios with two, in columns no
// narrower than this; the sizes take the same width.
constexpr int time_decimals = 3;
constexpr int ratio_decimals = 2;
constexpr int min_width = 10;
constexpr int size_width = 8;

/** Sizes in numeric order of their first argument ("10" before "100"),
    then as text. */
bool size_before(const std::string& a, const std::string& b) {
  // strtod stops at the first character that is not part of a number, so "100/5" counts as 100 and
  // an empty size as 0. The text breaks ties; without it the set in print would drop one of "10/2"
  // and "10/5" as a duplicate.
  return std::make_pair(std::strtod(a.c_str(), nullptr), a)
         < std::make_pair(std::strtod(b.c_str(), nullptr), b);
}

}  // namespace

// Holds references to the runs and the size, so a row must not outlive either.
table_row::table_row(const run_results& runs, const std::string& size,
                     double per_second, bool cpu_time)
    : runs_(runs), size_(size), per_second_(per_second), cpu_time_(cpu_time) {}

const run_figures* table_row::find(const std::string& benchmark) const {
  const auto sizes = runs_.find(benchmark);
  if (sizes == runs_.end())
    return nullptr;
  const auto figures = sizes->second.find(size_);
  return figures == sizes->second.end() ? nullptr : &figures->second;
}

double table_row::time(const std::string& benchmark) const {
  const run_figures* f = find(benchmark);
  if (!f)
    return missing;
  // The figures are in seconds: at microseconds the factor is 1e6, and 2.5e-6 s becomes 2.5.
  return (cpu_time_ ? f->cpu_seconds : f->real_seconds) * per_second_;
}

double table_row::counter(const std::string& benchmark,
                          const std::string& name) const {
  const run_figures* f = find(benchmark);
  if (!f)
    return missing;
  const auto c = f->counters.find(name);
  return c == f->counters.end() ? missing : c->second;
}

table::table(benchmark::TimeUnit unit) : unit_(unit) {}

table& table::title(std::string text) {
  title_ = std::move(text);
  return *this;
}

// The flag is read only when printing, so it covers every time column wherever it stands in the
// chain.
table& table::cpu_time() {
  cpu_time_ = true;
  return *this;
}

table& table::add(std::string header, value number, int decimals) {
  columns_.push_back({std::move(header), std::move(number), decimals});
  return *this;
}

table& table::time(std::string header, std::string benchmark) {
  return add(header + " (" + benchmark::GetTimeUnitString(unit_) + ")",
             [benchmark](const table_row& r) { return r.time(benchmark); },
             time_decimals);
}

table& table::floor(std::string header, std::string benchmark) {
  return floor(std::move(header),
               [benchmark](const table_row& r) { return r.time(benchmark); });
}

table& table::floor(std::string header, value floor_time) {
  // Copied before the move below empties floor_time.
  floor_ = floor_time;
  return add(header + " (" + benchmark::GetTimeUnitString(unit_) + ")",
             std::move(floor_time), time_decimals);
}

table& table::versus(std::string header, std::string benchmark) {
  // An empty std::function tests false, so a missing floor is reported while the table is being
  // declared.
  if (!floor_)
    throw std::logic_error("versus(\"" + header + "\") before any floor");
  time(std::move(header), benchmark);
  // The lambda keeps its own copy of the current floor, so a later floor() changes only the ratios
  // declared after it and one table can hold several floors.
  return add("ratio",
             [benchmark, floor = floor_](const table_row& r) {
               return r.time(benchmark) / floor(r);
             },
             ratio_decimals);
}

table& table::ratio(std::string header, std::string numerator,
                    std::string denominator) {
  return add(std::move(header),
             [numerator, denominator](const table_row& r) {
               return r.time(numerator) / r.time(denominator);
             },
             ratio_decimals);
}

table& table::counter(std::string header, std::string benchmark,
                      std::string name, int decimals) {
  return add(std::move(header),
             [benchmark, name](const table_row& r) {
               return r.counter(benchmark, name);
             },
             decimals);
}

table& table::column(std::string header, value number, int decimals) {
  return add(std::move(header), std::move(number), decimals);
}

void table::print(std::ostream& out, const run_results& runs) const {
  // The sizes come from every benchmark in the binary, including those this table does not use;
  // rows left without a number are dropped below.
  std::set<std::string, decltype(&size_before)> sizes(&size_before);
  for (const auto& benchmark : runs)
    for (const auto& size : benchmark.second)
      sizes.insert(size.first);

  // The header's cells, then those of each size with a number.
  std::vector<std::vector<std::string>> grid{{"D"}};
  for (const column_spec& c : columns_)
    grid[0].push_back(c.header);
  bool sized = false;
  for (const std::string& size : sizes) {
    const table_row row(runs, size, benchmark::GetTimeUnitMultiplier(unit_),
                        cpu_time_);
    std::vector<std::string> cells{size};
    bool any = false;
    for (const column_spec& c : columns_) {
      const double x = c.number(row);
      char number[64] = "-";
      if (!std::isnan(x)) {
        any = true;
        std::snprintf(number, sizeof number, "%.*f", c.decimals, x);
      }
      cells.push_back(number);
    }
    if (any) {
      // A benchmark without arguments is stored under an empty size, which alone does not call for
      // the size column.
      sized = sized || !size.empty();
      grid.push_back(std::move(cells));
    }
  }
  if (grid.size() == 1)
    return;

  std::string text = "\n";
  if (!title_.empty())
    text += title_ + "\n";
  // The sizes' column only where some benchmark takes arguments.
  const std::size_t first = sized ? 0 : 1;
  for (const auto& cells : grid) {
    for (std::size_t i = first; i < cells.size(); ++i) {
      const int width
          = i == 0 ? size_width
                   : std::max(min_width, static_cast<int>(grid[0][i].size()));
      if (i > first)
        text += ' ';
      // A cell wider than its column gets no padding and is not cut; a negative count would
      // convert to a huge unsigned length.
      text.append(std::max(0, width - static_cast<int>(cells[i].size())), ' ');
      text += cells[i];
    }
    text += '\n';
  }
  out << text << std::flush;
}

}  // namespace vela_bench
