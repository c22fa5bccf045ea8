#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/operator_screens.h"
#include "support/fake_clock.h"
#include "support/recording_screen.h"

namespace run {
namespace {

// parseOptions over "qxvorn" and `arguments`, from copies it may reorder.
Options parsed(const std::vector<std::string>& arguments) {
  // The strings must all be in place before their addresses are taken, since a growing vector
  // moves them. The closing null pointer is not counted in argc: {"-C", "x"} gives argc 3 and
  // argv[3] null. The result may outlive these words because Options keeps its own strings.
  std::vector<std::string> words = {"qxvorn"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(words.size()), argv.data());
}

using Action = Options::Action;

// The action follows a fixed precedence, not the order typed: parseOptions collects flags during
// the scan and picks one afterwards. The directories are compared in every row, so a -C beside
// --help must still be recorded.
TEST(ParseOptions, WhatEachCommandLineAsksFor) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> directories;
  };
  // In "-Vh" both flags are set in one cluster, and help wins because it is tested first. In "--
  // -C x" the scan ends after "--" with optind at 2 of 4, so "-C" is a leftover argument and no
  // directory is stored.
  const Case cases[] = {
      {{}, Action::run, {}},
      {{"-h"}, Action::help, {}},
      {{"--help"}, Action::help, {}},
      {{"--he"}, Action::help, {}},  // an unambiguous start of a long option
      {{"-V"}, Action::version, {}},
      {{"--version"}, Action::version, {}},
      {{"--version", "--help"}, Action::help, {}},
      {{"-Vh"}, Action::help, {}},
      {{"-C", "boards/main"}, Action::run, {"boards/main"}},
      {{"-Cboards"}, Action::run, {"boards"}},
      {{"--directory=/srv/bbs"}, Action::run, {"/srv/bbs"}},
      {{"--directory", "/srv/bbs"}, Action::run, {"/srv/bbs"}},
      {{"-C", "/srv", "-C", "bbs"}, Action::run, {"/srv", "bbs"}},
      {{"-C", "--help"}, Action::run, {"--help"}},  // the folder's name, not an option
      {{"-C", "x", "--help"}, Action::help, {"x"}},
      {{"--", "-C", "x"}, Action::misuse, {}},
      {{"--show", "ranked.bbs"}, Action::show, {}},
      {{"--show=areas.bbs"}, Action::show, {}},
      {{"-C", "board", "--show", "x.bbs"}, Action::show, {"board"}},
      {{"--show", "x.bbs", "--version"}, Action::version, {}},
      {{"--show", "x.bbs", "--help"}, Action::help, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.arguments) shown += " " + word;
    const Options options = parsed(c.arguments);
    EXPECT_EQ(c.action, options.action) << "qxvorn" << shown;
    EXPECT_EQ(c.directories, options.directories) << "qxvorn" << shown;
  }
}

TEST(ParseOptions, MisusesSayWhatWasWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string complaint;
  };
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"--help", "-xV"}, "invalid option -- 'x'"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--check=yes"}, "option '--check' doesn't allow an argument"},
      {{"--che=yes"}, "option '--check' doesn't allow an argument"},
      {{"--c"}, "option '--c' is ambiguous; possibilities: '--check' '--color'"},
      {{"--c=x"}, "option '--c=x' is ambiguous; possibilities: '--check' '--color'"},
      {{"--color=always"}, "option '--color' goes with '--show' alone"},
      {{"--check", "--color=never"}, "option '--color' goes with '--show' alone"},
      {{"-C"}, "option '-C' requires an argument"},
      {{"-hC"}, "option '-C' requires an argument"},
      {{"--directory"}, "option '--directory' requires an argument"},
      {{"--dir"}, "option '--dir' requires an argument"},
      {{"--show"}, "option '--show' requires an argument"},
      {{"--show=a", "b"}, "unrecognized argument 'b'"},
      {{"boards"}, "unrecognized argument 'boards'"},
      {{"--help", "boards"}, "unrecognized argument 'boards'"},
      {{"-"}, "unrecognized argument '-'"},
      {{"--", "--help"}, "unrecognized argument '--help'"},
      {{"--bogus", "--help", "extra"}, "unrecognized option '--bogus'"},  // the first one told
      {{"--show=a", "--format=pdf"},
       "invalid argument 'pdf' for '--format' (text, terminal, ansi, html or json)"},
      {{"--show=a", "--format="},
       "invalid argument '' for '--format' (text, terminal, ansi, html or json)"},
      {{"--show=a", "--format=HTML"},
       "invalid argument 'HTML' for '--format' (text, terminal, ansi, html or json)"},
      {{"--show=a", "--format"}, "option '--format' requires an argument"},
      {{"--format=html"}, "option '--format' goes with '--show' or '--check'"},
      {{"--format=json", "--help"}, "option '--format' goes with '--show' or '--check'"},
      {{"--show=a", "--format=json"},
       "invalid argument 'json' for '--format' with '--show' (text, terminal, ansi or html)"},
      {{"--check", "--format=html"},
       "invalid argument 'html' for '--format' with '--check' (text or json)"},
      {{"--check", "--format=json", "--import=enigma", "dir"},
       "options '--format' and '--import' do not go together"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.arguments) shown += " " + word;
    const Options options = parsed(c.arguments);
    EXPECT_EQ(Action::misuse, options.action) << "qxvorn" << shown;
    EXPECT_EQ(c.complaint, options.complaint) << "qxvorn" << shown;
  }
}

// A required argument takes the next word whatever it looks like, which is why "--help" ends up as
// a path and the action stays show. A repeated --show overwrites the path, so "b" replaces "a".
TEST(ParseOptions, TheBulletinToShow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string showPath;
  };
  const Case cases[] = {
      {{"--show", "ranked.bbs"}, "ranked.bbs"},
      {{"--show=areas.bbs"}, "areas.bbs"},
      {{"--sh", "x.bbs"}, "x.bbs"},
      {{"--show", "--help"}, "--help"},  // the file's name, not an option
      {{"--show", "a", "--show", "b"}, "b"},
  };
  for (const Case& c : cases) {
    const Options options = parsed(c.arguments);
    EXPECT_EQ(Action::show, options.action) << c.showPath;
    EXPECT_EQ(c.showPath, options.showPath) << c.showPath;
  }
}

TEST(ParseOptions, TheFormatOfShowAndOfCheck) {
  using Format = Options::Format;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    Format format;
  };
  const Case cases[] = {
      {{"--show", "x"}, Action::show, Format::automatic},
      {{"--check"}, Action::check, Format::automatic},
      {{"--show", "x", "--format=text"}, Action::show, Format::text},
      {{"--format", "terminal", "--show", "x"}, Action::show, Format::terminal},
      {{"--show", "x", "--format=ansi"}, Action::show, Format::ansi},
      {{"--show", "x", "--format=html"}, Action::show, Format::html},
      {{"--show", "x", "--format=ansi", "--format=html"}, Action::show, Format::html},
      {{"--show", "x", "--form=html"}, Action::show, Format::html},
      {{"--check", "--format=json"}, Action::check, Format::json},
      {{"--check", "--format=text"}, Action::check, Format::text},
      {{"--check", "--format=json", "--version"}, Action::version, Format::json},
  };
  for (const Case& c : cases) {
    const Options options = parsed(c.arguments);
    EXPECT_EQ(c.action, options.action) << c.arguments.back();
    EXPECT_EQ(c.format, options.format) << c.arguments.back();
  }
}

TEST(ParseOptions, TheImportTakesItsPlatformAndItsFolder) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string platform;
    std::string folder;
    bool check;
    std::vector<std::string> directories;
    std::string complaint;
  };
  const Case cases[] = {
      {{"--import=synchronet", "/sbbs"}, Action::import, "synchronet", "/sbbs", false, {}, ""},
      {{"--import", "enigma", "/opt/enigma"},
       Action::import,
       "enigma",
       "/opt/enigma",
       false,
       {},
       ""},
      {{"-C", "/srv/bbs", "--import=synchronet", "/sbbs"},
       Action::import,
       "synchronet",
       "/sbbs",
       false,
       {"/srv/bbs"},
       ""},
      {{"--import=synchronet", "/sbbs", "-C", "/srv/bbs", "--check"},
       Action::import,
       "synchronet",
       "/sbbs",
       true,
       {"/srv/bbs"},
       ""},
      {{"--check", "--import=enigma", "e"}, Action::import, "enigma", "e", true, {}, ""},
      {{"--import=synchronet", "--", "-odd"}, Action::import, "synchronet", "-odd", false, {}, ""},
      {{"--import=synchronet", "/sbbs", "--help"},
       Action::help,
       "synchronet",
       "/sbbs",
       false,
       {},
       ""},
      {{"--import=synchronet"},
       Action::misuse,
       "synchronet",
       "",
       false,
       {},
       "option '--import' requires the platform's directory (--import=PLATFORM DIR)"},
      {{"--import=wildcat", "/bbs"},
       Action::misuse,
       "",
       "",
       false,
       {},
       "invalid argument 'wildcat' for '--import' (synchronet or enigma)"},
      {{"--import=enigma", "a", "b"},
       Action::misuse,
       "enigma",
       "a",
       false,
       {},
       "unrecognized argument 'b'"},
      {{"--import=enigma", "a", "--", "-C", "x"},
       Action::misuse,
       "enigma",
       "a",
       false,
       {},
       "unrecognized argument '-C'"},
      {{"--import=enigma", "a", "--show", "x.bbs"},
       Action::misuse,
       "enigma",
       "a",
       false,
       {},
       "options '--import' and '--show' do not go together"},
      {{"/sbbs", "--import=enigma"},
       Action::misuse,
       "",
       "",
       false,
       {},
       "unrecognized argument '/sbbs'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.arguments) shown += " " + word;
    const Options options = parsed(c.arguments);
    EXPECT_EQ(c.action, options.action) << "qxvorn" << shown;
    EXPECT_EQ(c.complaint, options.complaint) << "qxvorn" << shown;
    if (c.action == Action::misuse) continue;
    EXPECT_EQ(c.platform, options.importPlatform) << "qxvorn" << shown;
    EXPECT_EQ(c.folder, options.importFolder) << "qxvorn" << shown;
    EXPECT_EQ(c.check, options.check) << "qxvorn" << shown;
    EXPECT_EQ(c.directories, options.directories) << "qxvorn" << shown;
  }
}

// By default GNU getopt_long moves words that are no options behind the options; the leading "+"
// in the short options stops that. With reordering, argv[1] would point to "--help" here. The
// checks compare addresses, not text, so they see a swap directly.
TEST(ParseOptions, TheArgumentsAreLeftInTheirOrder) {
  std::vector<std::string> words = {"qxvorn", "boards", "--help"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  parseOptions(3, argv.data());
  EXPECT_EQ(words[1].data(), argv[1]);
  EXPECT_EQ(words[2].data(), argv[2]);
}

TEST(OptionTexts, UsageVersionAndMisuse) {
  const std::string usage = usageText();
  EXPECT_TRUE(usage.starts_with("Usage: qxvorn [-C DIR] [--check | --show FILE [--color=WHEN]]\n"))
      << usage;
  for (const char* named :
       {"qxvorn.cfg", "-C, --directory=DIR", "-h, --help", "-V, --version", "--check",
        "--show=FILE", "--color=WHEN", "--format=FORMAT", "--format=text|terminal|ansi|html",
        "--format=text|json", "man qxvorn"}) {
    EXPECT_NE(std::string::npos, usage.find(named)) << named;
  }
  EXPECT_EQ('\n', usage.back());
  EXPECT_EQ(
      "qxvorn 1.0\n"
      "Copyright (C) 2026 the qxvorn authors\n"
      "License MIT: <https://opensource.org/licenses/MIT>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      versionText());

  Options misuse;
  misuse.action = Action::misuse;
  misuse.complaint = "unrecognized option '--b\xc3\xbcro\x1b[2J'";
  EXPECT_EQ(
      "qxvorn: unrecognized option '--b\\xc3\\xbcro\\x1b[2J'\n"
      "Try 'qxvorn --help' for more information.\n",
      misuseText(misuse, /*utf8=*/false));
  EXPECT_EQ(
      "qxvorn: unrecognized option '--b\xc3\xbcro\\x1b[2J'\n"
      "Try 'qxvorn --help' for more information.\n",
      misuseText(misuse, /*utf8=*/true));
}

// Ties kProgramVersion to the drawn screen. Four columns are read from row 6, column 38, which
// fits "v1.0"; a version such as 1.10 needs five, so the width here must change with it.
TEST(OptionTexts, TheVersionIsTheOneTheWelcomeScreenShows) {
  support::RecordingScreen screen;
  screen.selectPages(1, 1);
  const support::FakeClock clock(text::ClockReading{2026, 12, 9, 12, 0, 0, 0});
  console::showWelcomeScreen(&screen, clock);
  EXPECT_EQ(std::string("v") + kProgramVersion, screen.model().textAt(6, 38, 4));
}

}  // namespace
}  // namespace run
