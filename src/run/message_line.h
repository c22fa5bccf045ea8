// The line the trap adds after its own: what failed and why, as "qxvorn: areas.bbs: No space
// left on device" or "qxvorn: downloads.log:1207: area number "1E9" out of range".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/host_words.h"
#include "text/run_error.h"

namespace run {

// The message line for `error`, which ended the run, without its line end, made from the error
// alone:
//   qxvorn: PATH: REASON   or   qxvorn: PATH:N: REASON   or   qxvorn: REASON
// PATH is error.path, N error.line. REASON is the raiser's reason when it gave one, else the
// host's words for error.hostError (as strerror gives them in the C locale), else words for the
// number. Path and reason are shown as shownText shows them.
std::string messageLine(const text::RunError& error, bool utf8);
// The REASON of that line alone.
std::string messageWords(const text::RunError& error, bool utf8);

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 for an ASCII byte),
// its code point in `code`; 0 for an ill-formed one (overlong, a surrogate, past U+10FFFF, cut
// short) or no bytes.
size_t utf8SequenceLength(std::string_view bytes, uint32_t* code);

// `bytes` fit for a terminal: printable ASCII as it is, every other byte as \xHH (lower-case
// hex); with `utf8`, well-formed UTF-8 sequences of printable characters stay as they are, save
// those that show nothing (a byte order mark, the other format characters), which are escaped
// as control bytes are.
std::string shownText(std::string_view bytes, bool utf8);

// `path` as the operator finds it from the folder the command was typed in, when the program
// works in `folder` (the -C folders joined, as typed): a relative path gets the folder in front.
std::string pathFrom(std::string_view folder, std::string_view path);

}  // namespace run
