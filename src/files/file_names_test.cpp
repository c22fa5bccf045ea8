#include "files/file_names.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <string>

namespace files {
namespace {

TEST(NameRules, RefusedCharactersAndOverlongComponents) {
  struct Case {
    std::string path;
    bool refusedCharacter;
    bool breaksRules;
  };
  const std::string longest(NAME_MAX, 'n');
  const Case cases[] = {
      {"areas.bbs", false, false},
      {"boards/main/areas.bbs", false, false},
      {"are*.bbs", true, true},
      {"areas?.bbs", true, true},
      {"areas\x01.bbs", true, true},
      {"\tareas.bbs", true, true},
      {"areas\x7f.bbs", true, true},
      {"areas \x82.bbs", false, false},  // code page 437 letters and blanks are names like others
      {longest, false, false},
      {longest + "n", false, true},
      {"boards/" + longest + "n/areas.bbs", false, true},
      {longest + "n/are*.bbs", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.refusedCharacter, holdsRefusedCharacter(c.path)) << "path: " << c.path;
    EXPECT_EQ(c.breaksRules, breaksNameRules(c.path)) << "path: " << c.path;
  }
}

}  // namespace
}  // namespace files
