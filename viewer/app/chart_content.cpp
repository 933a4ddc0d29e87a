/*
 * Turns a load result and the settings into calls on the chart. Colours are looked up by
 * check-list position, with the default palette behind them, and the visible flags of the channels
 * decide which series show.
 */
#include "viewer/app/chart_content.h"

#include "qtside/file_text.h"
#include "viewer/app/chart_colors.h"
#include "viewer/app/trend_plot.h"

namespace qlx {

void apply_chart_color(TrendPlot& plot, const ViewerSettings& settings) {
  int stored = settings.colors[COLOR_PAPER];
  plot.set_chart_color(stored == COLOR_UNSET ? QColor(Qt::white) : color_from_stored(stored));
}

QColor series_color(const ViewerSettings& settings, int column) {
  int slot = color_slot_of_column(column);
  if (slot < int(settings.colors.size()) && settings.colors[size_t(slot)] != COLOR_UNSET)
    return color_from_stored(settings.colors[size_t(slot)]);
  return default_series_color(column);
}

void hide_housekeeping(std::vector<ChannelStats>& channels) {
  // rfind with position 0 tests only the start of the name. A first pass looks for a present
  // channel that is not housekeeping; a file with nothing but "HK-" channels keeps them all as
  // they were.
  auto housekeeping = [](const ChannelStats& c) { return c.name.rfind("HK-", 0) == 0; };
  bool measured = false;
  for (const ChannelStats& c : channels) measured = measured || (c.present && !housekeeping(c));
  if (!measured) return;
  for (ChannelStats& c : channels)
    if (housekeeping(c)) c.visible = false;
}

void show_loaded(TrendPlot& plot, ChartData&& data, const CsvResult& result,
                 const ViewerSettings& settings, bool events_visible) {
  plot.ensure_series(int(data.series.size()));
  for (int i = 0; i < int(data.series.size()); ++i)
    plot.set_series_color(i, series_color(settings, i));
  plot.set_time_axis(settings.time_axis);
  // The points are moved out here, so the series count has to be read from data before this line.
  plot.set_content(std::move(data), result.channels);
  std::vector<std::string> units;
  // Absent channels get an entry too, so the index of a unit stays the column number.
  for (const ChannelStats& c : result.channels) units.push_back(c.stated_unit());
  plot.set_axes_per_unit(settings.axes_per_unit, units);
  for (int i = 0; i < int(result.channels.size()) && i < plot.series_count(); ++i) {
    if (result.channels[size_t(i)].present)
      plot.set_series_visible(i, result.channels[size_t(i)].visible);
  }
  plot.set_events_visible(events_visible);
  plot.set_title(file_text(result.title));
  apply_chart_color(plot, settings);
  plot.zoom_reset();
}

}  // namespace qlx
