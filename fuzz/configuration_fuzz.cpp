// loadConfiguration over arbitrary qxvorn.cfg files, compared with the plain reading model:
// the error raised, or the three trimmed paths and every area name cut to 24 bytes, with the
// table grown to hold them. A load that succeeds leaves qxvorn.cfg closed; one that fails leaves
// it to the channel table, which closes it when it goes.
//
// Input: the file. Small inputs keep the target at thousands of runs a second; the reader at
// its block boundaries and the longest line is line_reader_fuzz's.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/run_state.h"
#include "fuzz_support.h"
#include "reference_reader.h"
#include "run/configuration.h"
#include "text/run_error.h"

namespace {

struct ModelConfiguration {
  int error = 0;
  std::string paths[3];
  std::vector<std::string> names;
};

std::string trimBlanks(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

ModelConfiguration modelLoad(std::string_view file) {
  ModelConfiguration model;
  fuzz::ReferenceReader reader(file);
  for (std::string& path : model.paths) {
    fuzz::ModelLine line = reader.readLine();
    if (line.error != 0) {
      model.error = line.error;
      return model;
    }
    path = trimBlanks(line.text);
  }
  do {
    fuzz::ModelLine line = reader.readLine();
    if (line.error != 0) {
      model.error = line.error;
      return model;
    }
    if (!line.text.empty()) model.names.push_back(line.text.substr(0, 24));
  } while (!reader.atEnd());
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The load reads qxvorn.cfg from the current folder, so each input is loaded inside the
  // scratch folder; the fuzzer's own folder is entered again afterwards, since libFuzzer reads
  // its corpus and writes what it finds relative to it.
  static const int fuzzerFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(fuzzerFolder >= 0, "cannot open the current folder");
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::writeScratchFile(run::kConfigurationFile, file);
  const ModelConfiguration expected = modelLoad(file);

  FUZZ_CHECK(chdir(fuzz::scratchFolder().c_str()) == 0, "cannot enter the scratch folder");
  {
    analysis::RunState state;
    files::ChannelTable board;
    int error = 0;
    try {
      run::loadConfiguration(&state, &board);
    } catch (const text::RunError& raised) {
      error = raised.number;
    }
    FUZZ_CHECK(fchdir(fuzzerFolder) == 0, "cannot go back to the fuzzer's folder");
    FUZZ_CHECK(error == expected.error, "loadConfiguration raised %d, the model %d", error,
               expected.error);
    if (error == 0) {
      FUZZ_CHECK(board.channels[1] == nullptr, "the configuration stays open");
      // The run's lock on the board's folder stays with the table; nothing keeps the file open.
      FUZZ_CHECK(board.heldLocks.size() == 1, "the lock on the board is not held");
      FUZZ_CHECK(fuzz::descriptorsOn(path) == 0, "channel 1 is closed but qxvorn.cfg is open");
      FUZZ_CHECK(state.config.logPath == expected.paths[0], "log path differs");
      FUZZ_CHECK(state.config.areaReportPath == expected.paths[1], "first report path differs");
      FUZZ_CHECK(state.config.rankedReportPath == expected.paths[2], "ranked path differs");
      const auto count = static_cast<int64_t>(expected.names.size());
      FUZZ_CHECK(state.areas.areaCount == count, "areaCount %lld, the model %lld",
                 static_cast<long long>(state.areas.areaCount), static_cast<long long>(count));
      FUZZ_CHECK(state.areas.rows.size() >= static_cast<size_t>(std::max<int64_t>(501, count + 2)),
                 "%zu rows for %lld areas", state.areas.rows.size(), static_cast<long long>(count));
      FUZZ_CHECK(state.areas.rows[0].name.empty(), "row 0 has a name");
      for (size_t row = 1; row < state.areas.rows.size(); ++row) {
        const analysis::AreaEntry& entry = state.areas.rows[row];
        const std::string wanted = row <= expected.names.size() ? expected.names[row - 1] : "";
        FUZZ_CHECK(entry.name == wanted, "row %zu name differs", row);
        FUZZ_CHECK(entry.downloads == 0 && entry.share == 0, "row %zu has counts", row);
      }
    }
  }
  // The run's channel table, going away, closes the file and lets its lock go, whether the load
  // failed or not.
  FUZZ_CHECK(fuzz::descriptorsOn(path) == 0, "qxvorn.cfg stays open");
  return 0;
}
