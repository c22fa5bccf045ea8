#include "run/run_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "run/board_check.h"
#include "run/import_board.h"
#include "run/message_line.h"
#include "run/run_analysis.h"
#include "run/show_bulletin.h"
#include "run/signals.h"
#include "text/program_name.h"
#include "text/run_error.h"

namespace run {
namespace {

console::OutputForm outputForm(Options::Format format) {
  switch (format) {
    case Options::Format::text:
      return console::OutputForm::text;
    case Options::Format::terminal:
      return console::OutputForm::terminal;
    case Options::Format::ansi:
      return console::OutputForm::ansi;
    case Options::Format::html:
      return console::OutputForm::html;
    case Options::Format::automatic:
    case Options::Format::json:
      break;
  }
  return console::OutputForm::automatic;
}

}  // namespace

int runCommand(const Options& options) {
  prepareStandardStreams();
  std::string text;
  std::FILE* stream = stdout;
  switch (options.action) {
    case Options::Action::run:
      return runAnalysis(options.directories);
    case Options::Action::show:
      return showBulletin(options.showPath, options.directories, options.colour,
                          outputForm(options.format));
    case Options::Action::check:
      return checkBoard(options.directories, options.format == Options::Format::json
                                                 ? CheckForm::json
                                                 : CheckForm::lines);
    case Options::Action::import:
      return importBoard(options.directories, {.platform = options.importPlatform,
                                               .folder = options.importFolder,
                                               .checkOnly = options.check});
    case Options::Action::help:
      text = usageText();
      break;
    case Options::Action::version:
      text = versionText();
      break;
    case Options::Action::misuse:
      text = misuseText(options, environmentUsesUtf8());
      stream = stderr;
      break;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if ((std::fflush(stream) != 0 || !written) && stream == stdout) {
    // A complaint that cannot be written still ends in its status; lost help is a failure.
    std::fprintf(stderr, "%s%s: %s\n", text::kProgramPrefix, text::kStandardOutput,
                 std::strerror(errno));
    return 1;
  }
  return options.action == Options::Action::misuse ? kMisuseStatus : 0;
}

}  // namespace run
