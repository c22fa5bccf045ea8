// loadConfiguration over arbitrary qxvorn.cfg files, compared with the plain reading model:
// the error raised, or the three trimmed paths and every area name cut to 24 bytes, with the
// table grown to hold them. No descriptor may stay open after the load, whatever happened.
//
// Input: one byte choosing the filler put before the file's own bytes, one byte of filler
// offset, then the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference_reader.h"
#include "run/configuration.h"
#include "run/run_error.h"
#include "run/run_state.h"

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

// The lowest free descriptor: it grows when the system leaves a file open.
int lowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "cannot open /dev/null");
  close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int freeDescriptor = [] {
    FUZZ_CHECK(chdir(fuzz::scratchFolder().c_str()) == 0, "cannot enter the scratch folder");
    return lowestFreeDescriptor();
  }();
  fuzz::Tape tape(data, size);
  const uint8_t shape = tape.byte();
  const uint8_t offset = tape.byte();
  const std::string file = fuzz::fillerBefore(shape, offset) + std::string(tape.rest());
  fuzz::writeScratchFile(run::kConfigurationFile, file);
  const ModelConfiguration expected = modelLoad(file);

  {
    run::RunState state;
    int error = 0;
    try {
      run::loadConfiguration(&state);
    } catch (const run::RunError& raised) {
      error = raised.number;
    }
    FUZZ_CHECK(error == expected.error, "loadConfiguration raised %d, the model %d", error,
               expected.error);
    if (error == 0) {
      FUZZ_CHECK(state.channels.channels[1] == nullptr, "the configuration stays open");
      FUZZ_CHECK(state.config.logPath == expected.paths[0], "log path differs");
      FUZZ_CHECK(state.config.areaReportPath == expected.paths[1], "first report path differs");
      FUZZ_CHECK(state.config.rankedReportPath == expected.paths[2], "ranked path differs");
      const auto count = static_cast<int64_t>(expected.names.size());
      FUZZ_CHECK(state.areas.areaCount == count, "areaCount %lld, the model %lld",
                 static_cast<long long>(state.areas.areaCount), static_cast<long long>(count));
      FUZZ_CHECK(state.areas.rows.size() >= static_cast<size_t>(std::max<int64_t>(501, count + 2)),
                 "%zu rows for %lld areas", state.areas.rows.size(),
                 static_cast<long long>(count));
      FUZZ_CHECK(state.areas.rows[0].name.empty(), "row 0 has a name");
      for (size_t row = 1; row < state.areas.rows.size(); ++row) {
        const run::AreaEntry& entry = state.areas.rows[row];
        const std::string wanted = row <= expected.names.size() ? expected.names[row - 1] : "";
        FUZZ_CHECK(entry.name == wanted, "row %zu name differs", row);
        FUZZ_CHECK(entry.downloads == 0 && entry.share == 0, "row %zu has counts", row);
      }
    }
  }
  FUZZ_CHECK(lowestFreeDescriptor() == freeDescriptor, "a descriptor stays open");
  return 0;
}
