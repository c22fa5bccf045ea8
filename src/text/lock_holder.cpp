#include "text/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace text {
namespace {

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// Reads the whole number `text` in `base`; false when it is not one.
template <typename Number>
bool readNumber(std::string_view text, int base, Number* value) {
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return failed == std::errc() && end == text.data() + text.size();
}

// Whether "MAJOR:MINOR:INODE" (the numbers of the device in hexadecimal) names the file.
bool namesFile(std::string_view field, dev_t device, ino_t inode) {
  const size_t first = field.find(':');
  const size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned int deviceMajor = 0;
  unsigned int deviceMinor = 0;
  unsigned long long number = 0;
  return readNumber(field.substr(0, first), 16, &deviceMajor) &&
         readNumber(field.substr(first + 1, second - first - 1), 16, &deviceMinor) &&
         readNumber(field.substr(second + 1), 10, &number) && deviceMajor == major(device) &&
         deviceMinor == minor(device) && number == inode;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

pid_t flockHolderIn(std::string_view locks, dev_t device, ino_t inode) {
  size_t at = 0;
  while (at < locks.size()) {
    const size_t end = std::min(locks.find('\n', at), locks.size());
    const std::vector<std::string_view> words = wordsOf(locks.substr(at, end - at));
    at = end + 1;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a waiter's line has "->" after its
    // number.
    if (words.size() < 6 || words[1] != "FLOCK") continue;
    pid_t holder = 0;
    if (readNumber(words[4], 10, &holder) && holder > 0 && namesFile(words[5], device, inode)) {
      return holder;
    }
  }
  return 0;
}

std::string flockHolderOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {};
  const pid_t holder = flockHolderIn(readWhole("/proc/locks"), info.st_dev, info.st_ino);
  if (holder == 0) return {};
  std::string name = readWhole("/proc/" + std::to_string(holder) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  std::string described = "process " + std::to_string(holder);
  if (!name.empty()) described += ", " + name;
  return described;
}

}  // namespace text
