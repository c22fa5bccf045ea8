#include "files/file_names.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "text/text_ops.h"

namespace files {

bool isDeviceName(std::string_view path) {
  static constexpr std::string_view kDevices[] = {
      "KYBD:", "SCRN:", "CONS:", "COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:", "PIPE:"};
  if (path.size() < 5) return false;
  const text::Text prefix = text::upperCase(path.substr(0, 5));
  return std::find(std::begin(kDevices), std::end(kDevices), prefix) != std::end(kDevices);
}

bool holdsRefusedCharacter(std::string_view path) {
  for (const char c : path) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '*' || c == '?' || code < 32 || code == 127) return true;
  }
  return false;
}

bool breaksNameRules(std::string_view path) {
  if (holdsRefusedCharacter(path)) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool parentDirectoryExists(const std::string& path) {
  if (path.find('/') == std::string::npos) return true;
  struct stat info {};
  return stat(folderOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace files
