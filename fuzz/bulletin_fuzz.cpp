// The bulletin's lines over arbitrary tables: 0 to 40 areas, names of any bytes and of 0 to 40 of
// them, counts, shares and totals from 0 to the ends of the 64-bit range, any moment of the
// clock. The lines must be built without an error and must equal, byte for byte, the layout
// built here from the layout's own steps, in which fills that would be negative are empty. Only
// the wording of the maker's credit (70 bytes of line 4) is the writer's own. (That the writer
// ends each line in CR LF and nothing more is the writer's test.)
//
// Input: one byte of area count, seven bytes of clock reading, one byte once choosing an old file
// (read and left unused, so that the corpus keeps its meaning), the total, then per row a name
// length, the name's bytes, the downloads and the share.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/run_state.h"
#include "fuzz_support.h"
#include "report/bulletin.h"
#include "support/fake_clock.h"
#include "text/clock.h"
#include "text/run_error.h"

namespace {

// A count from the tape: small, around the field widths, or any 64-bit value.
int64_t countFrom(fuzz::Tape* tape) {
  switch (tape->byte() % 4) {
    case 0:
      return tape->byte();
    case 1:
      return 9990 + tape->byte() % 20;  // 9999 fills the count field, 10000 overflows it
    case 2:
      return tape->word();
    default: {
      uint64_t bits = 0;
      for (int k = 0; k < 8; ++k) bits = bits << 8 | tape->byte();
      return static_cast<int64_t>(bits);
    }
  }
}

int64_t shareFrom(fuzz::Tape* tape) {
  const uint8_t kind = tape->byte();
  if (kind < 200) return kind % 101;  // 0 to 100, the shares a run computes
  if (kind < 250) return 100;
  return countFrom(tape);
}

// The layout's pieces, written from its description.
std::string blanks(int64_t count) { return std::string(count > 0 ? count : 0, ' '); }
std::string repeat(size_t count, int code) { return std::string(count, static_cast<char>(code)); }
std::string glyph(int code) { return std::string(1, static_cast<char>(code)); }

// A blank before a value of 0 or more, a minus before a negative one, then the digits.
std::string rendered(int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return (value < 0 ? "-" : " ") + digits;
}

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string dateText(const text::ClockReading& at) {
  return twoDigits(at.month) + "-" + twoDigits(at.day) + "-" + (at.year < 2000 ? "19" : "20") +
         twoDigits(at.year % 100);
}

// The second rounded by the hundredths, carried into the minute and the hour; the hour runs on
// to 24.
std::string timeText(const text::ClockReading& at) {
  int second = at.second + (at.hundredths >= 50 ? 1 : 0);
  int minute = at.minute;
  int hour = at.hour;
  if (second == 60) {
    second = 0;
    minute += 1;
  }
  if (minute == 60) {
    minute = 0;
    hour += 1;
  }
  return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

std::string entry(const analysis::AreaEntry& row, const std::string& close) {
  std::string text = row.name + blanks(25 - static_cast<int64_t>(row.name.size()));
  const std::string count = rendered(row.downloads);
  text += count + blanks(5 - static_cast<int64_t>(count.size())) + "(";
  const std::string share = rendered(row.share);
  text += share.substr(share.find_first_not_of(' ')) + close;
  return text;
}

std::vector<std::string> modelLines(const analysis::RunState& state, const text::ClockReading& at,
                                    const std::string& credit) {
  std::vector<std::string> lines;
  lines.push_back("@CLS@@1F@" + glyph(201) + repeat(77, 205) + glyph(187));
  lines.push_back("@1F@" + glyph(186) + blanks(77) + glyph(186));
  lines.push_back("@1F@" + glyph(186) + "@1E@" + blanks(25) + "Q X      V O R N      v 1.0" +
                  blanks(25) + "@1F@" + glyph(186));
  lines.push_back("@1F@" + glyph(186) + "@1E@" + blanks(4) + credit + blanks(3) + "@1F@" +
                  glyph(186));
  lines.push_back(glyph(186) + blanks(4) + "@10@" + repeat(70, 196) + blanks(3) + "@1F@" +
                  glyph(186));
  const std::string summary = "Total downloads logged: " + rendered(state.totalDownloads) +
                              "   Log processed " + dateText(at) + " at " + timeText(at);
  const auto length = static_cast<int64_t>(summary.size());
  const int64_t half = length / 2;
  lines.push_back(glyph(186) + blanks(38 - half) + "@17@" + summary + blanks(half - length + 39) +
                  "@1F@" + glyph(186));
  lines.push_back(glyph(186) + blanks(77) + glyph(186));
  lines.push_back(glyph(200) + repeat(77, 205) + glyph(188));
  lines.push_back("@01@" + glyph(218) + repeat(77, 196) + glyph(191));
  const int64_t count = state.areas.areaCount;
  const int64_t tableLines = count / 2 + (count % 2 != 0 ? 1 : 0);
  for (int64_t t = 1; t <= tableLines; ++t) {
    const analysis::AreaEntry& left = state.areas.rows[static_cast<size_t>(t)];
    const analysis::AreaEntry& right = state.areas.rows[static_cast<size_t>(tableLines + t)];
    std::string line = "@01@" + glyph(179) + "  @07@" + entry(left, "%)");
    line += blanks(46 - static_cast<int64_t>(line.size()));
    line += " @01@" + glyph(179) + "  " + "@07@";
    line +=
        right.name.empty() ? blanks(94 - static_cast<int64_t>(line.size())) : entry(right, "%)  ");
    lines.push_back(line + "@01@" + glyph(179));
  }
  lines.push_back("@01@" + glyph(192) + repeat(77, 196) + glyph(217));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Tape tape(data, size);
  analysis::RunState state;
  state.areas.areaCount = tape.byte() % 41;
  text::ClockReading at;
  at.year = 1980 + tape.byte() % 120;
  at.month = 1 + tape.byte() % 12;
  at.day = 1 + tape.byte() % 31;
  at.hour = tape.byte() % 24;
  at.minute = tape.byte() % 60;
  at.second = tape.byte() % 60;
  at.hundredths = tape.byte() % 100;
  (void)tape.byte();  // once the old file's choice
  state.totalDownloads = countFrom(&tape);
  // Row areaCount + 1 can stand in the right column; every row up to it gets an entry.
  for (int64_t row = 1; row <= state.areas.areaCount + 1; ++row) {
    analysis::AreaEntry& entry = state.areas.rows[static_cast<size_t>(row)];
    entry.name = std::string(tape.take(tape.byte() % 41));
    entry.downloads = countFrom(&tape);
    entry.share = shareFrom(&tape);
  }

  const support::FakeClock clock(at);
  std::vector<text::Text> built;
  int error = 0;
  try {
    const report::BulletinMoment moment{.date = text::dateStamp(clock),
                                        .time = text::timeStamp(clock)};
    built = report::bulletinLines(state.areas, state.totalDownloads, moment);
  } catch (const text::RunError& raised) {
    error = raised.number;
  }
  FUZZ_CHECK(error == 0, "bulletinLines raised %d", error);
  // The credit is the writer's own wording: 70 bytes after the 13 that open line 4.
  FUZZ_CHECK(built.size() >= 4 && built[3].size() >= 83, "the header is cut short");
  const std::string credit = built[3].substr(13, 70);
  for (const char c : credit) FUZZ_CHECK(c != '\r' && c != '\n', "the credit breaks its line");

  const std::vector<std::string> lines = modelLines(state, at, credit);
  FUZZ_CHECK(built.size() == lines.size(), "%zu lines, the layout %zu", built.size(), lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    FUZZ_CHECK(built[k] == lines[k], "line %zu of %zu differs from the layout (%zu bytes expected)",
               k + 1, lines.size(), lines[k].size());
  }
  return 0;
}
