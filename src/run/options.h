// The command line: qxvorn [-C DIR] [--help] [--version] [--check] [--show FILE [--color=WHEN]]
// [--format=FORMAT] [--import=PLATFORM DIR].
// Every option has one entry in the table of options.cpp, one field or action here, and one line of
// the usage text.
#pragma once

#include <string>
#include <vector>

#include "console/text_output.h"

namespace run {

inline constexpr char kProgramName[] = "qxvorn";
// The version the welcome screen and the bulletins show.
inline constexpr char kProgramVersion[] = "1.0";
// The copyright line of --version; LICENSE holds the licence it grants.
inline constexpr char kCopyright[] = "Copyright (C) 2026 the qxvorn authors";
// The exit status of a command line the program does not understand.
inline constexpr int kMisuseStatus = 2;

// What the command line asks for.
struct Options {
  enum class Action {
    run,      // the analysis, in the folder the directories lead to
    help,     // the usage text on standard output
    version,  // the name, version, copyright and licence on standard output
    show,     // the bulletin `showPath` on standard output, as the board's callers see it
    check,    // the board's files read as a run reads them, and what is wrong in them told
    import,   // a platform's records turned into the board's log (with --check: only read)
    misuse,   // `complaint` and a hint to --help on standard error
  };
  Action action = Action::run;
  // -C DIR, in the order given; each is entered from the one before, as with make -C.
  std::vector<std::string> directories;
  // --show FILE: the bulletin to show (the last one given); "-" is standard input.
  std::string showPath;
  // --color=WHEN for --show (the last one given).
  console::ColourChoice colour = console::ColourChoice::automatic;
  // --format=FORMAT for --show and --check (the last one given): `automatic` when not given.
  enum class Format { automatic, text, terminal, ansi, html, json };
  Format format = Format::automatic;
  // --import=PLATFORM DIR: the platform's word and its top folder.
  std::string importPlatform;
  std::string importFolder;
  // --check given: with --import it asks for the platform's records to be read alone.
  bool check = false;
  // For a misuse: what was wrong, as "unrecognized option '--bogus'".
  std::string complaint;
};

// Reads argv[1] to argv[argc - 1] with getopt_long and prints nothing. A misuse anywhere wins
// over --help, --help over --version, and --version over --show, --check and --import; --show
// with --check or --import is a misuse. --import takes the first argument that is no option as
// its folder, and options may follow it; without --import any argument is a misuse.
Options parseOptions(int argc, char* const argv[]);

// The text --help prints, and the lines --version prints (the name and version, then the
// copyright and the licence), each ending in a line feed.
std::string usageText();
std::string versionText();
// The lines a misuse prints on standard error, the complaint shown as shownText shows it.
std::string misuseText(const Options& options, bool utf8);

}  // namespace run
