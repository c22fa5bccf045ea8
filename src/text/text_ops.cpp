/*
 * Builds new byte strings from views, leaving the input as it was. Where an argument has a limit
 * it is checked first, so error 5 is raised before anything is allocated. The building then runs
 * inside buildText, which turns a failed allocation into error 14.
 */
#include "text/text_ops.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "text/run_error.h"

namespace text {
namespace {

// Builds a text, turning an exhausted heap into error 14.
template <typename Build>
Text buildText(Build build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    text::raiseError(text::kOutOfStringSpace);
  } catch (const std::length_error&) {
    text::raiseError(text::kOutOfStringSpace);
  }
}

}  // namespace

int64_t textLength(std::string_view s) { return static_cast<int64_t>(s.size()); }

Text concatText(std::string_view a, std::string_view b) {
  if (textLength(a) + textLength(b) > kMaxTextLength) text::raiseError(text::kIllegalFunctionCall);
  return buildText([&] {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  });
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

Text leftPart(std::string_view s, int64_t n) {
  if (n < 0) text::raiseError(text::kIllegalFunctionCall);
  // Negatives are gone by now, so the cast to unsigned keeps the value: for "abc" and 24, 24 is
  // not below 3 and all 3 bytes stay.
  const size_t keep = static_cast<uint64_t>(n) < s.size() ? static_cast<size_t>(n) : s.size();
  return buildText([&] { return Text(s.substr(0, keep)); });
}

Text upperCase(std::string_view s) {
  return buildText([&] {
    Text upper(s);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
  });
}

Text trimLeading(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  // With blanks alone, first is npos, and substr(npos) would throw out_of_range, which buildText
  // does not catch.
  return buildText(
      [&] { return first == std::string_view::npos ? Text() : Text(s.substr(first)); });
}

Text trimTrailing(std::string_view s) {
  const size_t last = s.find_last_not_of(' ');
  // last is an index, so last + 1 is the count to keep: "  a  " gives 2 and keeps 3 bytes.
  return buildText(
      [&] { return last == std::string_view::npos ? Text() : Text(s.substr(0, last + 1)); });
}

Text charFromCode(int64_t code) {
  if (code < 0 || code > 255) text::raiseError(text::kIllegalFunctionCall);
  return buildText([&] { return Text(1, static_cast<char>(static_cast<unsigned char>(code))); });
}

Text repeatChar(int64_t count, unsigned char code) {
  if (count < 0 || count > kMaxTextLength) text::raiseError(text::kIllegalFunctionCall);
  return buildText([&] { return Text(static_cast<size_t>(count), static_cast<char>(code)); });
}

Text blanks(int64_t count) { return repeatChar(count, ' '); }

}  // namespace text
