// Styled text written to standard output as it comes, in one of the forms of --format: for the
// terminal when standard output is one (the locale's characters; colours unless NO_COLOR holds
// a value), plain UTF-8 without colour otherwise, or as the operator chose (--color); or as an
// ANSI art file or an HTML page.
#pragma once

#include <memory>
#include <string>

#include "console/html_page.h"
#include "console/styled_text.h"

namespace console {

// Whether the text gets colours: `automatic` on a terminal unless NO_COLOR holds a value;
// `always` in the terminal's form wherever standard output goes (a pager that takes colours),
// whatever NO_COLOR holds; `never` in the terminal's form without colours on a terminal, plain
// otherwise.
enum class ColourChoice { automatic, always, never };

// The form the text is written in: `automatic` as the colour choice says (the terminal's form on
// a terminal, plain text elsewhere); `text` plain UTF-8 whatever the colour choice; `terminal`
// the terminal's form wherever standard output goes, in colours unless the choice is `never` or
// (for `automatic`) NO_COLOR holds a value; `ansi` an ANSI art file; `html` an HTML page.
enum class OutputForm { automatic, text, terminal, ansi, html };

// What the ANSI file and the HTML page say of the text besides the text: its title (the file's
// name), the date of the SAUCE record ("CCYYMMDD"), and the colours the page's style gives.
struct OutputDetails {
  std::string title;
  std::string date;
  PageColours colours = PageColours::all();
};

// Writes pieces to standard output a line at a time, and a line that runs on without end in
// pieces of bounded size, so that memory stays bounded whatever comes. A write that fails
// raises its error number; a stop request raises the stop at the next line, or in a write it
// interrupts, the terminal's colours reset first.
class StyledOutput {
 public:
  StyledOutput(OutputForm form, ColourChoice choice, OutputDetails details = {});
  ~StyledOutput();
  StyledOutput(const StyledOutput&) = delete;
  StyledOutput& operator=(const StyledOutput&) = delete;

  void write(const StyledPiece& piece);
  // The rest of the text and the form's ending (the SAUCE record, the end of the page).
  void finish();

 private:
  struct Form;
  void writeLine();

  std::unique_ptr<Form> form_;
  StyledText line_;       // the pieces of the line not yet written
  size_t lineCodes_ = 0;  // the codes of those pieces
};

// Writes the whole text as StyledOutput writes it in the automatic form.
void writeStyledText(const StyledText& text, ColourChoice choice = ColourChoice::automatic);

}  // namespace console
