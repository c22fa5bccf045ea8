#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "run/test_support.h"

namespace text {
namespace {

using run::errorNumberOf;

TEST(RenderInt, BlankOrMinusThenDigits) {
  struct Case {
    int64_t value;
    std::string_view text;
  };
  const Case cases[] = {
      {0, " 0"},
      {7, " 7"},
      {100, " 100"},
      {-5, "-5"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {10, " 10"},
      {-1, "-1"},
      {std::numeric_limits<int64_t>::max(), " 9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, renderInt(c.value)) << "value: " << c.value;
}

}  // namespace
}  // namespace text
