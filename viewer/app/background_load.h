#pragma once
// Loads a CSV file on a worker thread while the GUI thread keeps handling events, so the
// window repaints and shows progress during a long load.
#include <QString>
#include <atomic>
#include <functional>
#include <string>

#include "viewer/app/chart_data.h"
#include "viewer/csv/csv_types.h"

namespace qlx {

struct LoadOutcome {
  CsvResult result;
  ChartData data;
};

// `progress` runs on the GUI thread with a percentage; `cancel` may be set meanwhile.
LoadOutcome load_in_background(const std::string& path, const std::string& work_path,
                               std::atomic<bool>& cancel, const std::function<void(int)>& progress);
// The same on the calling thread, for the export.
LoadOutcome load_here(const std::string& path, const std::string& work_path);

}  // namespace qlx
