#include "files/host_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace files {
namespace {

// A fresh folder under the temporary folder, removed with what it holds.
class Folder {
 public:
  Folder() {
    path_ =
        std::filesystem::temp_directory_path() /
        ("qxvorn-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next_++));
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }
  std::string write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file(name);
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static inline int next_ = 0;
  std::filesystem::path path_;
};

TEST(HostFiles, NamesByTheCodePageWhateverTheConsoleSays) {
  EXPECT_EQ(L"B\u00fcro & Finanzen.bbs", hostName("B\x81ro & Finanzen.bbs"));
  EXPECT_EQ(L"logs/\u2592\u00e9.log", hostName("logs/\xB1\x82.log"));
  EXPECT_EQ(L"C:\\bbs\\a.bbs", hostName("C:\\bbs\\a.bbs"));

  // A file made under a code page 437 name is the same file under its UTF-16 one.
  Folder folder;
  HostHandle made;
  // Joined as bytes: the C library would read them in the ANSI code page.
  ASSERT_EQ(0u, createNewHostFile(folder.file("") + "B\x81ro.bbs", &made));
  made.reset();
  const std::wstring wide = hostName(folder.file("")) + L"B\u00fcro.bbs";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wide.c_str()));
}

TEST(HostFiles, TheHostsDeviceNames) {
  struct Case {
    const char* path;
    bool device;
  };
  const Case cases[] = {
      {"CON", true},           {"con", true},
      {"nul.txt", true},       {"C:\\bbs\\AUX.bbs", true},
      {"bulletins/prn", true}, {"LPT1", true},
      {"com9.log", true},      {"NUL  ", true},
      {"conout$", true},       {"CONSOLE", false},
      {"LPT10", false},        {"COM0", false},
      {"xcon", false},         {"nul/areas.bbs", false},
      {"areas.bbs", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.device, namesHostDevice(c.path)) << c.path;
}

TEST(HostFiles, ReadsAtOffsetsSideBySide) {
  Folder folder;
  std::string bytes;
  for (int k = 0; k < 300000; ++k) bytes += static_cast<char>('a' + k % 23);
  const std::string path = folder.write("downloads.log", bytes);
  HostReadFile file;
  ASSERT_EQ(0u, openHostFileForReading(path, &file));
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), file.size);
  std::vector<std::thread> readers;
  std::vector<std::string> got(4);
  for (size_t r = 0; r < got.size(); ++r) {
    readers.emplace_back([&, r] {
      char block[1000];
      size_t count = 0;
      for (int64_t at = static_cast<int64_t>(r) * 1000; at < file.size; at += 4000) {
        if (readHostFileAt(file.handle, at, block, sizeof block, &count) != 0) return;
        got[r].append(block, count);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (size_t r = 0; r < got.size(); ++r) {
    std::string wanted;
    for (size_t at = r * 1000; at < bytes.size(); at += 4000) wanted += bytes.substr(at, 1000);
    EXPECT_EQ(wanted, got[r]) << r;
  }
  char past[8];
  size_t count = 99;
  EXPECT_EQ(0u, readHostFileAt(file.handle, file.size + 5, past, sizeof past, &count));
  EXPECT_EQ(0u, count);
}

TEST(HostFiles, OnlyARegularFileIsOpenedForReading) {
  Folder folder;
  HostReadFile file;
  EXPECT_EQ(static_cast<unsigned long>(ERROR_FILE_NOT_FOUND),
            openHostFileForReading(folder.file("missing.log"), &file));
  EXPECT_EQ(static_cast<unsigned long>(ERROR_PATH_NOT_FOUND),
            openHostFileForReading(folder.file("missing/downloads.log"), &file));
  EXPECT_EQ(static_cast<unsigned long>(ERROR_DIRECTORY),
            openHostFileForReading(folder.file(""), &file));
  EXPECT_EQ(static_cast<unsigned long>(ERROR_BAD_FILE_TYPE), openHostFileForReading("NUL", &file));
  EXPECT_FALSE(file.handle.valid());
}

TEST(HostFiles, OneFileKnownByItsIdentityWhateverThePath) {
  Folder folder;
  const std::string path = folder.write("qxvorn.cfg", "x");
  const std::string other = folder.write("areas.bbs", "y");
  ASSERT_NE(0, CreateHardLinkW(hostName(folder.file("linked.cfg")).c_str(), hostName(path).c_str(),
                               nullptr));
  HostReadFile a, b, c, d;
  ASSERT_EQ(0u, openHostFileForReading(path, &a));
  ASSERT_EQ(0u, openHostFileForReading(folder.file("QXVORN.CFG"), &b));
  ASSERT_EQ(0u, openHostFileForReading(folder.file("linked.cfg"), &c));
  ASSERT_EQ(0u, openHostFileForReading(other, &d));
  EXPECT_EQ(a.identity, b.identity);
  EXPECT_EQ(a.identity, c.identity);
  EXPECT_NE(a.identity, d.identity);
  EXPECT_NE(0u, a.identity.index);
}

TEST(HostFiles, ANewFileIsNewOrNothing) {
  Folder folder;
  folder.write(".areas.bbs.qxvorn-new", "someone else's");
  HostHandle handle;
  EXPECT_EQ(static_cast<unsigned long>(ERROR_FILE_EXISTS),
            createNewHostFile(folder.file(".areas.bbs.qxvorn-new"), &handle));
  EXPECT_EQ("someone else's", folder.read(".areas.bbs.qxvorn-new"));
}

// A new bulletin written, flushed and put in place over the old one or where there was none.
TEST(HostFiles, PutInPlaceWhole) {
  Folder folder;
  folder.write("areas.bbs", "old\r\n");
  for (const char* name : {"areas.bbs", "ranked.bbs"}) {
    const std::string fresh = folder.file(std::string(".") + name + ".qxvorn-new");
    HostHandle handle;
    ASSERT_EQ(0u, createNewHostFile(fresh, &handle));
    ASSERT_EQ(0u, writeHostFile(handle, "new\r\n"));
    ASSERT_EQ(0u, flushHostFile(handle));
    handle.reset();
    EXPECT_EQ(0u, putHostFileInPlace(fresh, folder.file(name))) << name;
    EXPECT_EQ("new\r\n", folder.read(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << name;
  }
}

// Another program (a caller's door) holding the old bulletin open without letting it be deleted:
// waited for, then refused with the old one whole; let go meanwhile, the new one goes in.
TEST(HostFiles, ABulletinHeldOpenIsWaitedForThenRefused) {
  Folder folder;
  const std::string bulletin = folder.write("areas.bbs", "old\r\n");
  const std::string fresh = folder.write(".areas.bbs.qxvorn-new", "new\r\n");
  HANDLE held = CreateFileW(hostName(bulletin).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(static_cast<unsigned long>(ERROR_SHARING_VIOLATION),
            putHostFileInPlace(fresh, bulletin, 200));
  EXPECT_EQ("old\r\n", folder.read("areas.bbs"));
  EXPECT_EQ("new\r\n", folder.read(".areas.bbs.qxvorn-new"));

  std::thread letGo([held] {
    Sleep(150);
    CloseHandle(held);
  });
  EXPECT_EQ(0u, putHostFileInPlace(fresh, bulletin, 3000));
  letGo.join();
  EXPECT_EQ("new\r\n", folder.read("areas.bbs"));
}

TEST(HostFiles, OneLockAtATime) {
  Folder folder;
  const std::string path = folder.write("qxvorn.cfg", "downloads.log\r\n");
  HostReadFile first, second;
  ASSERT_EQ(0u, openHostFileForReading(path, &first));
  ASSERT_EQ(0u, openHostFileForReading(path, &second));
  EXPECT_EQ(0u, lockHostFile(first.handle));
  EXPECT_EQ(static_cast<unsigned long>(ERROR_LOCK_VIOLATION), lockHostFile(second.handle));
  first.handle.reset();
  EXPECT_EQ(0u, lockHostFile(second.handle));
}

TEST(HostFiles, PlainPathsCrossNoReparsePoint) {
  Folder folder;
  std::filesystem::create_directories(folder.file("bulletins"));
  const std::string path = folder.write("bulletins/areas.bbs", "x");
  EXPECT_FALSE(crossesReparsePoint(path));
  EXPECT_FALSE(crossesReparsePoint(folder.file("bulletins/missing/areas.bbs")));
}

}  // namespace
}  // namespace files
