// Helpers shared by the unit tests of every layer; only tests link them.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Runs `action` in a forked child and returns its exit code (-1 when it did not exit). With
// `asNobody` the child first becomes user nobody when the tests run as root, so that refused
// access is refused to root as well. Signal handlers and stop requests stay in the child.
inline int inChild(const std::function<int()>& action, bool asNobody = false) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (asNobody && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
    }
    _exit(action() & 0xff);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A fresh folder under the system's temporary folder, readable by every user (tests that drop
// to user nobody look into it), removed with everything in it when the test is done.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxvorn-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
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
