#include "console/text_output.h"

#include <clocale>
#include <string>
#include <string_view>
#include <utility>

#include "console/ansi_art.h"
#include "console/standard_streams.h"
#include "console/terminal_strings.h"
#include "text/stop_request.h"

namespace console {
namespace {

// A line longer than this goes out in pieces of about this many codes.
constexpr size_t kLongestPiece = 64 * 1024;

}  // namespace

struct StyledOutput::Form {
  OutputForm form = OutputForm::text;
  TerminalStrings strings;  // the terminal's form
  OutputDetails details;
  AnsiArt ansi;
  HtmlPage html;
  std::string bytes;  // what goes out next
};

StyledOutput::StyledOutput(OutputForm form, ColourChoice choice, OutputDetails details)
    : form_(std::make_unique<Form>()) {
  form_->details = std::move(details);
  // On a terminal that terminfo does not know, colours asked for come in the ANSI terminal's form.
  const bool anyTerminal =
      form == OutputForm::terminal ? choice != ColourChoice::never : choice == ColourChoice::always;
  if (form == OutputForm::automatic) {
    form = choice == ColourChoice::always || standardOutputIsTerminal() ? OutputForm::terminal
                                                                        : OutputForm::text;
  }
  form_->form = form;
  if (form == OutputForm::terminal) {
    if (std::setlocale(LC_ALL, "") == nullptr) (void)std::setlocale(LC_ALL, "C");
    const bool colours =
        choice == ColourChoice::automatic ? coloursWanted() : choice == ColourChoice::always;
    // Into a pipe (a pager) the colours come as SGR sequences alone, whatever TERM names: the
    // terminal's sgr0, clear and line drawing may hold other controls (SI, a clear, motion).
    if (!standardOutputIsTerminal()) {
      form_->strings = sgrStrings(localeIsUtf8(), colours);
    } else if (lookUpTerminal() || (anyTerminal && lookUpAnsiTerminal())) {
      form_->strings = terminalStrings(localeIsUtf8(), colours);
    }
    form_->strings.utf8 = localeIsUtf8();
  }
  if (form == OutputForm::html) {
    form_->bytes = HtmlPage::begin(form_->details.title, form_->details.colours);
  }
}

StyledOutput::~StyledOutput() = default;

void StyledOutput::write(const StyledPiece& piece) {
  line_.push_back(piece);
  lineCodes_ += piece.codes.size();
  if (piece.kind != StyledPiece::Kind::text || lineCodes_ >= kLongestPiece) writeLine();
}

void StyledOutput::writeLine() {
  text::raiseIfStopRequested();
  Form& form = *form_;
  switch (form.form) {
    case OutputForm::automatic:
    case OutputForm::text:
      form.bytes += plainText(line_);
      break;
    case OutputForm::terminal:
      // Each line goes out whole in the terminal's own colours at its end (terminalText resets
      // them), so that a stop between two lines leaves nothing to put right.
      form.bytes += terminalText(line_, form.strings);
      break;
    case OutputForm::ansi:
      form.ansi.add(line_, &form.bytes);
      break;
    case OutputForm::html:
      form.html.add(line_, &form.bytes);
      break;
  }
  line_.clear();
  lineCodes_ = 0;
  const bool written = writeStandardOutput(form.bytes);
  form.bytes.clear();
  if (written) return;
  // A stop in the middle of a line: the colours it set go first.
  (void)writeStandardOutput(form.strings.reset);
  text::raiseIfStopRequested();
}

void StyledOutput::finish() {
  if (!line_.empty()) writeLine();
  Form& form = *form_;
  if (form.form == OutputForm::ansi)
    form.ansi.finish(form.details.title, form.details.date, &form.bytes);
  if (form.form == OutputForm::html) form.bytes += form.html.finish();
  if (form.bytes.empty()) return;
  const bool written = writeStandardOutput(form.bytes);
  form.bytes.clear();
  if (!written) text::raiseIfStopRequested();
}

void writeStyledText(const StyledText& text, ColourChoice choice) {
  StyledOutput output(OutputForm::automatic, choice);
  for (const StyledPiece& piece : text) output.write(piece);
  output.finish();
}

}  // namespace console
