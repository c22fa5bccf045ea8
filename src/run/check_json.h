// What `qxvorn --check --format=json` writes: the board as the check read it, as one JSON
// object in UTF-8, for scripts and dashboards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_findings.h"
#include "analysis/run_state.h"
#include "text/run_error.h"

namespace run {

// One finding: the file as the findings name it, its line (0 for none) and its words.
struct CheckFinding {
  std::string file;
  int64_t line = 0;
  std::string text;
};

// What the object tells, besides the run state's areas and counters.
struct CheckReport {
  std::string configurationFile;       // as the findings name it
  std::optional<std::string> logFile;  // once qxvorn.cfg was read
  bool logRead = false;                // the log was counted and scanned
  analysis::UnconfiguredMarkers unconfigured;
  std::vector<CheckFinding> findings;
  std::optional<text::RunError> error;  // the error the check ended with
  std::string errorFile;                // that error's file as the message line names it
  std::string errorWords;               // and its words
};

// `utf8` (well-formed UTF-8) as a JSON string: the quote, the backslash and the characters
// below 32 and 127 escaped.
std::string jsonString(std::string_view utf8);
// A name's code page 437 bytes as a JSON string: bytes below 128 as themselves, 128 to 255 as
// the code page's characters, so that the name comes back byte for byte.
std::string jsonName(std::string_view cp437);

// The object: "files" (configuration, log: null before qxvorn.cfg is read), "lines" (null until
// the log is read), "totalDownloads", "areas" (number, name,
// downloads, share, in configuration order), "unconfigured" (markers, numbers, withoutRow),
// "findings" (file, line where there is one, text) and "error" (null, or number, file, line
// where there is one, and text), with a line end after it.
std::string checkJson(const analysis::RunState& state, const CheckReport& report);

}  // namespace run
