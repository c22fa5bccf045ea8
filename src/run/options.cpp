#include "run/options.h"

#include <getopt.h>

#include <string_view>
#include <utility>
#include <vector>

#include "run/message_line.h"
#include "text/program_name.h"

namespace run {
namespace {

// "+": the first argument that is no option ends the options, and argv is never reordered;
// ":": a missing argument is told apart from an unknown option. A long option without a short
// one takes a value above 255, so that it is never taken for an unknown short option.
constexpr char kShortOptions[] = "+:C:hV";
constexpr int kShowOption = 256;
constexpr int kCheckOption = 257;
constexpr int kColorOption = 258;
constexpr int kImportOption = 259;
constexpr int kFormatOption = 260;
constexpr option kLongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"show", required_argument, nullptr, kShowOption},
    {"check", no_argument, nullptr, kCheckOption},
    {"color", required_argument, nullptr, kColorOption},
    {"import", required_argument, nullptr, kImportOption},
    {"format", required_argument, nullptr, kFormatOption},
    {nullptr, 0, nullptr, 0},
};

constexpr char kUsage[] =
    "Usage: qxvorn [-C DIR] [--check | --show FILE [--color=WHEN]]\n"
    "       qxvorn [-C DIR] --show FILE --format=text|terminal|ansi|html\n"
    "       qxvorn [-C DIR] --check --format=text|json\n"
    "       qxvorn [-C DIR] [--check] --import=PLATFORM DIR\n"
    "       qxvorn --help | --version\n"
    "Counts the downloads a bulletin board's log records per file area and writes\n"
    "two bulletins for the board's callers. Reads qxvorn.cfg (CR LF lines) in the\n"
    "current directory: the log's path, the paths of the two bulletins, then the\n"
    "file areas, one per line.\n"
    "\n"
    "  -C, --directory=DIR  change to DIR first (the board's directory)\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the name and version and exit\n"
    "      --check          read qxvorn.cfg and the log as a run does, write\n"
    "                       nothing, and tell what is wrong in them\n"
    "      --show=FILE      show the bulletin FILE (- for standard input) as the\n"
    "                       board's callers see it, and exit\n"
    "      --color=WHEN     colours for --show: auto (on a terminal), always, never\n"
    "      --format=FORMAT  for --show: text, terminal (the default on a\n"
    "                       terminal), ansi (an ANSI art file) or html (a web\n"
    "                       page); for --check: text or json (one JSON object)\n"
    "      --import=PLATFORM DIR\n"
    "                       write the log, qxvorn.map and (where new) qxvorn.cfg\n"
    "                       from what the board platform in DIR records: synchronet\n"
    "                       or enigma; with --check, read it and tell what was not\n"
    "                       counted, write nothing\n"
    "\n"
    "Exit status: 0 after a complete run, the error number after a failure,\n"
    "128 + the signal after a stop; --check: 0 for a clean board, 1 for warnings\n"
    "only, else the run's error number. The full reference: man qxvorn\n";

struct FormatName {
  const char* name;
  Options::Format format;
  bool forShow;
  bool forCheck;
};
constexpr FormatName kFormats[] = {
    {"text", Options::Format::text, true, true},
    {"terminal", Options::Format::terminal, true, false},
    {"ansi", Options::Format::ansi, true, false},
    {"html", Options::Format::html, true, false},
    {"json", Options::Format::json, false, true},
};

// The argument getopt_long consumed last: after any long option, the one it looked at.
std::string_view lastConsumed(int argc, char* const argv[]) {
  return optind >= 1 && optind <= argc ? std::string_view(argv[optind - 1]) : std::string_view();
}

// The long option whose value is `value`, which getopt_long reports in optopt when the option
// is given an argument it takes none of; null for none. No unknown short option has the value
// of a long one: those are -C, -h, -V and values above 255.
const option* longOptionOf(int value) {
  for (const option& entry : kLongOptions) {
    if (entry.name != nullptr && entry.val == value) return &entry;
  }
  return nullptr;
}

// The long options that `typed` ("--c", "--c=x") is a start of, in the table's order; empty for
// a name that is one of them exactly, which is never ambiguous.
std::vector<std::string_view> candidatesOf(std::string_view typed) {
  if (!typed.starts_with("--")) return {};
  std::string_view name = typed.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string_view> candidates;
  for (const option& entry : kLongOptions) {
    if (entry.name == nullptr) continue;
    const std::string_view full = entry.name;
    if (full == name) return {};
    if (full.starts_with(name)) candidates.push_back(full);
  }
  return candidates;
}

// What getopt_long's "?" stands for, in the words of GNU getopt's own messages. An unknown short
// option is named alone, since it may stand in a cluster such as "-hx"; a long option as typed.
std::string unknownOption(int argc, char* const argv[]) {
  if (const option* entry = longOptionOf(optopt)) {
    return "option '--" + std::string(entry->name) + "' doesn't allow an argument";
  }
  if (optopt != 0) return "invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'";
  const std::string_view typed = lastConsumed(argc, argv);
  const std::vector<std::string_view> candidates = candidatesOf(typed);
  if (candidates.size() < 2) return "unrecognized option '" + std::string(typed) + "'";
  std::string complaint = "option '" + std::string(typed) + "' is ambiguous; possibilities:";
  for (const std::string_view candidate : candidates)
    complaint += " '--" + std::string(candidate) + "'";
  return complaint;
}

std::string shortOption(int value) { return std::string("-") + static_cast<char>(value); }

void complain(Options* options, std::string complaint) {
  // The first complaint is the one shown.
  if (options->action == Options::Action::misuse) return;
  options->action = Options::Action::misuse;
  options->complaint = std::move(complaint);
}

// A format given without --show or --check, or for the one it does not fit, is a misuse.
void formatFits(bool show, bool check, Options* options) {
  if (!show && !check) {
    complain(options, "option '--format' goes with '--show' or '--check'");
    return;
  }
  for (const FormatName& entry : kFormats) {
    if (entry.format != options->format) continue;
    if (show && !entry.forShow) {
      complain(options, "invalid argument '" + std::string(entry.name) +
                            "' for '--format' with '--show' (text, terminal, ansi or html)");
    }
    if (check && !entry.forCheck) {
      complain(options, "invalid argument '" + std::string(entry.name) +
                            "' for '--format' with '--check' (text or json)");
    }
  }
}

}  // namespace

Options parseOptions(int argc, char* const argv[]) {
  Options options;
  bool help = false;
  bool version = false;
  bool show = false;
  bool check = false;
  bool colour = false;
  bool import = false;
  opterr = 0;  // the complaints are the program's own
  optind = 0;  // a fresh scan, whatever an earlier one left behind
  for (;;) {
    const int found = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (found == -1) {
      // The first argument that is no option is --import's folder, after which options may
      // follow again ("--import=synchronet /sbbs -C /srv/bbs"); with "--" before it they may not.
      const bool endedByDashes = optind > 1 && std::string_view(argv[optind - 1]) == "--";
      if (!import || !options.importFolder.empty() || optind >= argc || endedByDashes) break;
      options.importFolder = argv[optind++];
      continue;
    }
    switch (found) {
      case 'C':
        options.directories.emplace_back(optarg);
        break;
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case kShowOption:
        show = true;
        options.showPath = optarg;
        break;
      case kCheckOption:
        check = true;
        break;
      case kColorOption: {
        colour = true;
        const std::string_view when = optarg;
        if (when == "auto") {
          options.colour = console::ColourChoice::automatic;
        } else if (when == "always") {
          options.colour = console::ColourChoice::always;
        } else if (when == "never") {
          options.colour = console::ColourChoice::never;
        } else {
          complain(&options, "invalid argument '" + std::string(when) +
                                 "' for '--color' (auto, always or never)");
        }
        break;
      }
      case kImportOption: {
        const std::string_view platform = optarg;
        if (platform == "synchronet" || platform == "enigma") {
          import = true;
          options.importPlatform = platform;
        } else {
          complain(&options, "invalid argument '" + std::string(platform) +
                                 "' for '--import' (synchronet or enigma)");
        }
        break;
      }
      case kFormatOption: {
        const std::string_view name = optarg;
        bool known = false;
        for (const FormatName& entry : kFormats) {
          if (name == entry.name) {
            options.format = entry.format;
            known = true;
          }
        }
        if (!known) {
          complain(&options, "invalid argument '" + std::string(name) +
                                 "' for '--format' (text, terminal, ansi, html or json)");
        }
        break;
      }
      case ':': {
        const std::string_view typed = lastConsumed(argc, argv);
        // "--help=yes": an argument for an option that takes none. glibc reports it as "?";
        // the BSD getopt_long of other hosts (mingw-w64's) as a missing argument, which a long
        // option typed with "=" cannot lack. Both set optopt to the option.
        if (typed.starts_with("--") && typed.find('=') != std::string_view::npos) {
          complain(&options, unknownOption(argc, argv));
          break;
        }
        complain(&options,
                 "option '" + (typed.starts_with("--") ? std::string(typed) : shortOption(optopt)) +
                     "' requires an argument");
        break;
      }
      default:
        complain(&options, unknownOption(argc, argv));
        break;
    }
  }
  if (import && options.importFolder.empty() && optind < argc) {
    options.importFolder = argv[optind++];
  }
  if (optind < argc)
    complain(&options, "unrecognized argument '" + std::string(argv[optind]) + "'");
  if (import && options.importFolder.empty()) {
    complain(&options,
             "option '--import' requires the platform's directory (--import=PLATFORM DIR)");
  }
  if (show && check) complain(&options, "options '--check' and '--show' do not go together");
  if (colour && !show) complain(&options, "option '--color' goes with '--show' alone");
  if (show && import) complain(&options, "options '--import' and '--show' do not go together");
  options.check = check;
  if (options.format != Options::Format::automatic && import) {
    complain(&options, "options '--format' and '--import' do not go together");
  }
  if (options.format != Options::Format::automatic) formatFits(show, check, &options);
  if (options.action == Options::Action::misuse) return options;
  if (help) {
    options.action = Options::Action::help;
  } else if (version) {
    options.action = Options::Action::version;
  } else if (show) {
    options.action = Options::Action::show;
  } else if (import) {
    options.action = Options::Action::import;
  } else if (check) {
    options.action = Options::Action::check;
  }
  return options;
}

std::string usageText() { return kUsage; }

std::string versionText() {
  return std::string(kProgramName) + " " + std::string(text::kProgramVersion) + "\n" + kCopyright +
         "\n" +
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string misuseText(const Options& options, bool utf8) {
  return std::string(kProgramName) + ": " + shownText(options.complaint, utf8) + "\n" +
         "Try 'qxvorn --help' for more information.\n";
}

}  // namespace run
