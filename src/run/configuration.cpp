#include "run/configuration.h"

#include <algorithm>

namespace run {

namespace {

constexpr int kChannel = 1;
constexpr int64_t kNameLength = 24;

// Row areaCount + 1 must exist too: the ranking and the scan look one row past the areas.
void ensureRows(analysis::AreaTable* areas) {
  const auto wanted =
      static_cast<size_t>(std::max(analysis::AreaTable::kMinimumRows, areas->areaCount + 2));
  if (areas->rows.size() < wanted) areas->rows.resize(wanted);
}

}  // namespace

void loadConfiguration(analysis::RunState* state) {
  text::ChannelTable* channels = &state->channels;
  analysis::RunConfig* config = &state->config;
  analysis::AreaTable* areas = &state->areas;

  text::openForReading(channels, kConfigurationFile, kChannel);
  config->logPath = text::readLine(channels, kChannel);
  config->areaReportPath = text::readLine(channels, kChannel);
  config->rankedReportPath = text::readLine(channels, kChannel);
  do {
    areas->areaCount += 1;
    ensureRows(areas);
    text::Text* name = &areas->rows[static_cast<size_t>(areas->areaCount)].name;
    *name = text::readLine(channels, kChannel);
    // An empty line names no area; the next line goes into the same row.
    if (text::textEquals(*name, "")) areas->areaCount -= 1;
  } while (text::atEndOfFile(channels, kChannel) == 0);
  text::closeAllChannels(channels);

  for (text::Text* path : {&config->logPath, &config->areaReportPath, &config->rankedReportPath}) {
    *path = text::trimTrailing(text::trimLeading(*path));
  }
  for (int64_t k = 1; k <= areas->areaCount; ++k) {
    text::Text* name = &areas->rows[static_cast<size_t>(k)].name;
    *name = text::leftPart(*name, kNameLength);
  }
}

}  // namespace run
