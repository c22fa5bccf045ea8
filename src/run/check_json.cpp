#include "run/check_json.h"

#include <cstdio>

#include "text/code_page.h"

namespace run {
namespace {

std::string member(std::string_view name, std::string_view value) {
  return jsonString(name) + ": " + std::string(value);
}

std::string number(int64_t value) { return std::to_string(value); }

std::string findingObject(const CheckFinding& finding) {
  std::string object = "{" + member("file", jsonString(finding.file));
  if (finding.line > 0) object += ", " + member("line", number(finding.line));
  return object + ", " + member("text", jsonString(finding.text)) + "}";
}

std::string errorObject(const CheckReport& report) {
  if (!report.error.has_value()) return "null";
  const text::RunError& error = *report.error;
  std::string object =
      "{" + member("number", number(error.number)) + ", " +
      member("file", report.errorFile.empty() ? "null" : jsonString(report.errorFile));
  if (error.line > 0) object += ", " + member("line", number(error.line));
  return object + ", " + member("text", jsonString(report.errorWords)) + "}";
}

// The items, each on a line of its own, indented under their member.
std::string list(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t k = 0; k < items.size(); ++k) {
    out += "    " + items[k] + (k + 1 < items.size() ? ",\n" : "\n");
  }
  return out + "  ]";
}

}  // namespace

std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char byte : utf8) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += byte;
    } else if (code < 32 || code == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      out += escape;
    } else {
      out += byte;
    }
  }
  return out + "\"";
}

std::string jsonName(std::string_view cp437) {
  std::string utf8;
  for (const char byte : cp437) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 128) {
      utf8 += byte;
    } else {
      text::appendUtf8(code, &utf8);
    }
  }
  return jsonString(utf8);
}

std::string checkJson(const analysis::RunState& state, const CheckReport& report) {
  std::vector<std::string> areas;
  for (int64_t k = 1; k <= state.areas.areaCount; ++k) {
    const analysis::AreaEntry& row = state.areas.rows[static_cast<size_t>(k)];
    areas.push_back("{" + member("number", number(k)) + ", " + member("name", jsonName(row.name)) +
                    ", " + member("downloads", number(row.downloads)) + ", " +
                    member("share", number(row.share)) + "}");
  }
  std::string numbers;
  for (const int64_t area : report.unconfigured.numbers) {
    numbers += (numbers.empty() ? "" : ", ") + number(area);
  }
  std::vector<std::string> findings;
  for (const CheckFinding& finding : report.findings) findings.push_back(findingObject(finding));
  const std::string files =
      "{" + member("configuration", jsonString(report.configurationFile)) + ", " +
      member("log", report.logFile.has_value() ? jsonString(*report.logFile) : "null") + "}";
  const std::string unconfigured = "{" + member("markers", number(report.unconfigured.markers)) +
                                   ", " + member("numbers", "[" + numbers + "]") + ", " +
                                   member("withoutRow", number(report.unconfigured.withoutRow)) +
                                   "}";
  return "{\n  " + member("files", files) + ",\n  " +
         member("lines", report.logRead ? number(state.lineCount + 2) : "null") + ",\n  " +
         member("totalDownloads", number(state.totalDownloads)) + ",\n  " +
         member("areas", list(areas)) + ",\n  " + member("unconfigured", unconfigured) + ",\n  " +
         member("findings", list(findings)) + ",\n  " + member("error", errorObject(report)) +
         "\n}\n";
}

}  // namespace run
