#include "run/check_json.h"

#include <gtest/gtest.h>

#include <string>

namespace run {
namespace {

TEST(JsonName, EachByteAsItsCharacter) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"Games", "\"Games\""},
      {"", "\"\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      // Below 128 as themselves: control bytes are escapes, not the screen's glyphs.
      {"\x01\t\n\x1b\x7f", "\"\\u0001\\u0009\\u000a\\u001b\\u007f\""},
      // 128 to 255 by the code page's table.
      {"\x82t\xe9", "\"\xc3\xa9t\xce\x98\""},
      {"\xb3\xc4\xdb\xff", "\"\xe2\x94\x82\xe2\x94\x80\xe2\x96\x88\xc2\xa0\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, jsonName(c.bytes)) << c.json;
}

TEST(CheckJson, TheObjectOfABoardAndOfAnError) {
  analysis::RunState state;
  state.areas.areaCount = 2;
  state.areas.rows[1] = {"Games", 3, 75};
  state.areas.rows[2] = {"Docs\x82", 1, 25};
  state.lineCount = 5;
  state.totalDownloads = 4;
  CheckReport report;
  report.configurationFile = "board/qxvorn.cfg";
  report.logFile = "board/downloads.log";
  report.logRead = true;
  report.findings.push_back({"board/qxvorn.cfg", 4, "a \"finding\""});
  report.findings.push_back({"board/downloads.log", 0, "no line"});
  EXPECT_EQ(
      "{\n"
      "  \"files\": {\"configuration\": \"board/qxvorn.cfg\", \"log\": \"board/downloads.log\"},\n"
      "  \"lines\": 7,\n"
      "  \"totalDownloads\": 4,\n"
      "  \"areas\": [\n"
      "    {\"number\": 1, \"name\": \"Games\", \"downloads\": 3, \"share\": 75},\n"
      "    {\"number\": 2, \"name\": \"Docs\xc3\xa9\", \"downloads\": 1, \"share\": 25}\n"
      "  ],\n"
      "  \"unconfigured\": {\"markers\": 0, \"numbers\": [], \"withoutRow\": 0},\n"
      "  \"findings\": [\n"
      "    {\"file\": \"board/qxvorn.cfg\", \"line\": 4, \"text\": \"a \\\"finding\\\"\"},\n"
      "    {\"file\": \"board/downloads.log\", \"text\": \"no line\"}\n"
      "  ],\n"
      "  \"error\": null\n"
      "}\n",
      checkJson(state, report));

  analysis::RunState early;
  CheckReport failed;
  failed.configurationFile = "qxvorn.cfg";
  failed.error = text::makeError(text::kInputPastEnd, {.path = "qxvorn.cfg", .line = 3});
  failed.errorFile = "qxvorn.cfg";
  failed.errorWords = "ends too soon";
  failed.unconfigured.numbers = {0, 7};
  const std::string json = checkJson(early, failed);
  EXPECT_NE(std::string::npos, json.find("\"log\": null")) << json;
  EXPECT_NE(std::string::npos, json.find("\"lines\": null")) << json;
  EXPECT_NE(std::string::npos, json.find("\"numbers\": [0, 7]")) << json;
  EXPECT_NE(std::string::npos,
            json.find("\"error\": {\"number\": 62, \"file\": \"qxvorn.cfg\", \"line\": 3, "
                      "\"text\": \"ends too soon\"}"))
      << json;
}

}  // namespace
}  // namespace run
