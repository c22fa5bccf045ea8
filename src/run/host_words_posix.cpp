#include "run/host_words.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

namespace run {

std::string hostWords(int hostError) {
  const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (plain == static_cast<locale_t>(0)) return std::strerror(hostError);
  std::string words = strerror_l(hostError, plain);
  freelocale(plain);
  return words;
}

std::string nameTooLongWords() { return hostWords(ENAMETOOLONG); }

bool environmentUsesUtf8() {
  const locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (chosen == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, chosen), "UTF-8") == 0;
  freelocale(chosen);
  return utf8;
}

}  // namespace run
