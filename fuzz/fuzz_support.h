// Helpers shared by the fuzz targets: a scratch folder for the files they feed the system, a
// tape that turns the fuzzer's bytes into decisions, and a check that stops on a difference.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Prints what differs and aborts, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, ...)                                                              \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                        \
      std::fprintf(stderr, "\n");                                                               \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

// The files a fuzz target writes, in a folder of the process's own (in memory when /dev/shm
// exists); all of it is removed when the process exits.
struct ScratchFolder {
  std::string path;
  std::vector<std::string> files;
};

inline ScratchFolder& scratch() {
  // Never destroyed, so that the exit handler still finds it.
  static ScratchFolder* const folder = [] {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/qxfuzz-XXXXXX" : "/tmp/qxfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new ScratchFolder{pattern, {}};
    std::atexit([] {
      for (const std::string& file : scratch().files) unlink(file.c_str());
      rmdir(scratch().path.c_str());
    });
    return made;
  }();
  return *folder;
}

inline const std::string& scratchFolder() { return scratch().path; }

// Writes `bytes` to `path`, replacing it; any failure stops the fuzzer (it is not the system's).
inline void writeWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) {
      std::perror("write");
      std::abort();
    }
    done += static_cast<size_t>(written);
  }
  if (close(fd) != 0) {
    std::perror("close");
    std::abort();
  }
}

// A file of `name` in the scratch folder holding `bytes`; returns its path.
inline std::string writeScratchFile(std::string_view name, std::string_view bytes) {
  const std::string path = scratchFolder() + "/" + std::string(name);
  bool known = false;
  for (const std::string& file : scratch().files) known = known || file == path;
  if (!known) scratch().files.push_back(path);
  writeWholeFile(path, bytes);
  return path;
}

// The fuzzer's bytes read front to back; past the end every read gives 0.
class Tape {
 public:
  Tape(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data), size) {}

  uint8_t byte() {
    if (at_ >= data_.size()) return 0;
    return static_cast<uint8_t>(data_[at_++]);
  }
  uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  std::string_view take(size_t count) {
    const std::string_view part = data_.substr(std::min(at_, data_.size()), count);
    at_ += part.size();
    return part;
  }
  std::string_view rest() { return take(data_.size()); }
  bool empty() const { return at_ >= data_.size(); }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

// A small deterministic generator for choices that need not come from the input itself.
struct Choices {
  uint64_t state;
  uint64_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
};

// Bytes put before the fuzzer's own so that they meet a block boundary or the longest line:
// kind 0 nothing, 1 and 2 lines ending `offset` bytes before 64 KiB and 256 KiB, 3 one line a
// little shorter than the longest line the reader takes.
inline std::string fillerBefore(unsigned kind, unsigned offset) {
  // Built once: every filler of lines is a prefix of the longest one.
  static const std::string longest = [] {
    std::string filler;
    filler.reserve(262144 + 64);
    while (filler.size() < 262144) filler += "a filler line with a marker (area 12) in it\r\n";
    filler.resize(262144);
    return filler;
  }();
  switch (kind % 4) {
    case 1:
      return longest.substr(0, 65536 - offset);
    case 2:
      return longest.substr(0, 262144 - offset);
    case 3:
      return std::string(32766 - 128 + offset, 'y');
    default:
      return {};
  }
}

// How many of the process's descriptors refer to `path`. A count taken against the lowest free
// descriptor would not do: libFuzzer opens and closes files of its own between the inputs.
inline int descriptorsOn(const std::string& path) {
  DIR* folder = opendir("/proc/self/fd");
  FUZZ_CHECK(folder != nullptr, "cannot list /proc/self/fd");
  int count = 0;
  char target[PATH_MAX];
  while (const dirent* entry = readdir(folder)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length > 0 && std::string_view(target, static_cast<size_t>(length)) == path) ++count;
  }
  closedir(folder);
  return count;
}

}  // namespace fuzz
