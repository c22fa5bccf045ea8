// Helpers shared by the unit tests of every layer, on every host; only tests link them. What
// needs POSIX is in in_child.h.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/run_error.h"

namespace support {

// Where two long byte strings first differ, so that a failure does not print them whole.
inline std::string firstDifference(std::string_view expected, std::string_view actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "none";
  return "at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
         " expected, " + std::to_string(actual.size()) + " actual";
}

// The number of the RunError that `action` raises, or -1 when it raises none.
inline int errorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const text::RunError& error) {
    return error.number;
  }
  return -1;
}

// The RunError that `action` raises; one with number -1 when it raises none.
inline text::RunError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const text::RunError& error) {
    return error;
  }
  return text::makeError(-1);
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `folder`, sorted: what a test expects to find there and nothing more.
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder under the system's temporary folder, readable by every user (tests that drop
// to user nobody look into it), removed with everything in it when the test is done.
class TempFolder {
 public:
  TempFolder() {
    // A name nobody has: made, or tried again under another (as mkdtemp does).
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
      if (attempt == 100) std::abort();
      char name[32];
      std::snprintf(name, sizeof name, "qxvorn-test-%08x", static_cast<unsigned>(random()));
      std::error_code failed;
      if (std::filesystem::create_directory(base / name, failed)) {
        path_ = base / name;
        break;
      }
    }
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

  // Writes `bytes` to the file `name` in the folder and returns its path; aborts when it cannot.
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::abort();
    return path;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace support
