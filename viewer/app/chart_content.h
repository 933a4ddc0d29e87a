#pragma once
// Puts a loaded file into a chart the same way for the window and for the export: series with
// their stored or default colours, the background, the title, the alarm bands and the zoom.
#include "viewer/app/chart_data.h"
#include "viewer/app/viewer_settings.h"
#include "viewer/csv/csv_types.h"

namespace qlx {

class TrendPlot;

// Table position of the check-list item of a column ("Paper" and "Events" come first).
inline int color_slot_of_column(int column) {
  return column + 2;
}

void apply_chart_color(TrendPlot& plot, const ViewerSettings& settings);
// The colour of a column's series: the stored one for its item position, else the default.
QColor series_color(const ViewerSettings& settings, int column);
// Housekeeping channels ("HK-...") start hidden when the file has measurement channels, so a
// counter at 150000 does not flatten the temperatures.
void hide_housekeeping(std::vector<ChannelStats>& channels);
void show_loaded(TrendPlot& plot, ChartData&& data, const CsvResult& result,
                 const ViewerSettings& settings, bool events_visible = false);

}  // namespace qlx
