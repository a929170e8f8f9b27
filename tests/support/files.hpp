#ifndef TESTS_SUPPORT_FILES_HPP
#define TESTS_SUPPORT_FILES_HPP

// Whole-file reads and writes for the tests that check what lands on disk.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace test_support {

/** The file's whole contents; empty when it cannot be opened. */
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/** Replaces the file's contents by `text`. */
inline void write_file(const std::filesystem::path& path,
                       const std::string& text) {
  std::ofstream out(path);
  out << text;
}

/** Every regular file directly in `dir`, by name, with its contents: two
    snapshots are equal when no file was made, removed or changed. */
inline std::map<std::string, std::string> folder_snapshot(
    const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

}  // namespace test_support

#endif
