// What the host says in words: the reason for one of its error codes (errno on POSIX, the
// system's error code on Windows) and whether the operator's locale uses UTF-8. One platform side
// each (host_words_posix.cpp, host_words_windows.cpp).
#pragma once

#include <string>

namespace run {

// The host's words for `hostError`, in English whatever the locale: strerror's in the C locale
// on POSIX; on Windows a fixed table that gives each code the words the C library gives its
// errno counterpart on Linux ("No such file or directory" for ERROR_FILE_NOT_FOUND), so that a
// message line reads the same on both, and "Windows error N" for a code not in it.
std::string hostWords(int hostError);
// The host's words for a name too long for it.
std::string nameTooLongWords();

// Whether the locale the environment names (LC_ALL, LC_CTYPE, LANG) uses UTF-8; the process's
// own locale is left as it is. On Windows, where the console is given UTF-8, also when none of
// the three is set.
bool environmentUsesUtf8();

}  // namespace run
