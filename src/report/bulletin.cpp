#include "report/bulletin.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/channels.h"
#include "text/box_drawing.h"
#include "text/numbers.h"
#include "text/program_name.h"
#include "text/stop_request.h"
#include "text/text_ops.h"

namespace report {
namespace {

using text::Text;

// The maker's credit on line 4: exactly 70 characters.
constexpr char kCredit[] = "Download statistics by file area, compiled for the callers of this BBS";
static_assert(sizeof(kCredit) - 1 == 70);

Text code(unsigned char byte) { return text::charFromCode(byte); }
Text run(int64_t count, unsigned char byte) { return text::repeatChar(count, byte); }

// Blanks that pad `so_far` to `width`; none when it is already as wide or wider, so that an
// entry too wide for its column makes the line longer instead of failing.
Text fillTo(int64_t width, int64_t so_far) {
  return text::blanks(std::max<int64_t>(0, width - so_far));
}

Text concat(std::initializer_list<std::string_view> parts) {
  Text joined;
  for (const std::string_view part : parts) joined = text::concatText(joined, part);
  return joined;
}

Text summaryLine(int64_t totalDownloads, const BulletinMoment& moment) {
  const Text summary = concat({"Total downloads logged: ", text::renderInt(totalDownloads),
                               "   Log processed ", moment.date, " at ", moment.time});
  const int64_t length = text::textLength(summary);
  const int64_t half = length / 2;
  return concat({code(text::kDoubleVertical), text::blanks(std::max<int64_t>(0, 38 - half)), "@17@",
                 summary, text::blanks(std::max<int64_t>(0, half - length + 39)), "@1F@",
                 code(text::kDoubleVertical)});
}

// Name, count and share of one row: "Utilities" + blanks to 25, " 42" + blanks to 5, "(2%)".
Text rowEntry(const analysis::AreaEntry& row, std::string_view close) {
  const Text count = text::renderInt(row.downloads);
  return concat({row.name, fillTo(25, text::textLength(row.name)), count,
                 fillTo(5, text::textLength(count)), "(",
                 text::trimLeading(text::renderInt(row.share)), close});
}

Text tableLine(const analysis::AreaEntry& left, const analysis::AreaEntry& right) {
  Text line = concat({"@01@", code(text::kVertical), "  @07@", rowEntry(left, "%)")});
  line = concat(
      {line, fillTo(46, text::textLength(line)), " @01@", code(text::kVertical), "  ", "@07@"});
  if (right.name.empty()) {
    line = text::concatText(line, fillTo(94, text::textLength(line)));
  } else {
    line = text::concatText(line, rowEntry(right, "%)  "));
  }
  return concat({line, "@01@", code(text::kVertical)});
}

}  // namespace

std::vector<Text> bulletinLines(const analysis::AreaTable& areas, int64_t totalDownloads,
                                const BulletinMoment& moment) {
  const int64_t areaCount = areas.areaCount;
  const int64_t tableLineCount = areaCount / 2 + (areaCount % 2 != 0 ? 1 : 0);
  std::vector<Text> lines;
  lines.push_back(concat({"@CLS@@1F@", code(text::kDoubleTopLeft), run(77, text::kDoubleHorizontal),
                          code(text::kDoubleTopRight)}));
  lines.push_back(
      concat({"@1F@", code(text::kDoubleVertical), text::blanks(77), code(text::kDoubleVertical)}));
  lines.push_back(concat({"@1F@", code(text::kDoubleVertical), "@1E@", text::blanks(25),
                          "Q X      V O R N      v ", text::kProgramVersion, text::blanks(25),
                          "@1F@", code(text::kDoubleVertical)}));
  lines.push_back(concat({"@1F@", code(text::kDoubleVertical), "@1E@", text::blanks(4), kCredit,
                          text::blanks(3), "@1F@", code(text::kDoubleVertical)}));
  lines.push_back(
      concat({code(text::kDoubleVertical), text::blanks(4), "@10@", run(70, text::kHorizontal),
              text::blanks(3), "@1F@", code(text::kDoubleVertical)}));
  lines.push_back(summaryLine(totalDownloads, moment));
  lines.push_back(
      concat({code(text::kDoubleVertical), text::blanks(77), code(text::kDoubleVertical)}));
  lines.push_back(concat({code(text::kDoubleBottomLeft), run(77, text::kDoubleHorizontal),
                          code(text::kDoubleBottomRight)}));
  lines.push_back(
      concat({"@01@", code(text::kTopLeft), run(77, text::kHorizontal), code(text::kTopRight)}));
  const auto& rows = areas.rows;
  const analysis::AreaEntry nothing;
  for (int64_t t = 1; t <= tableLineCount; ++t) {
    const size_t right = static_cast<size_t>(tableLineCount + t);
    lines.push_back(
        tableLine(rows[static_cast<size_t>(t)], right < rows.size() ? rows[right] : nothing));
  }
  lines.push_back(concat(
      {"@01@", code(text::kBottomLeft), run(77, text::kHorizontal), code(text::kBottomRight)}));
  return lines;
}

void writeHeldBulletin(files::BulletinPair* pair, const analysis::RunState& state,
                       const text::Clock& clock, std::string_view path) {
  // A stop requested before the file is opened ends the run before a new file is made.
  text::raiseIfStopRequested();
  pair->open(path);
  const BulletinMoment moment{.date = text::dateStamp(clock), .time = text::timeStamp(clock)};
  for (const Text& line : bulletinLines(state.areas, state.totalDownloads, moment)) {
    // A stop request ends the report between two lines: the new file is dropped, and a file
    // that has to be written in place ends in a whole line.
    text::raiseIfStopRequested();
    pair->writeLine(line);
  }
  // The final flush and sync too end at a stop requested meanwhile.
  pair->hold();
  text::raiseIfStopRequested();
}

void writeBulletin(files::ChannelTable* board, const analysis::RunState& state,
                   const text::Clock& clock, std::string_view path) {
  files::BulletinPair alone(board);
  writeHeldBulletin(&alone, state, clock, path);
  alone.commit();
}

}  // namespace report
