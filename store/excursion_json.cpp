/*
 * Turns excursions into a JSON array, one object each in the order given, with times as ISO text.
 * An empty input gives an empty array, not null, and an excursion that has not ended carries a
 * null end.
 */
#include "store/excursion_json.h"

#include "common/core/code_page.h"
#include "store/store_queries.h"

namespace qlx::store {

nlohmann::json excursions_json(const std::vector<FoundExcursion>& found) {
  nlohmann::json list = nlohmann::json::array();
  for (const FoundExcursion& f : found) {
    const Excursion& e = f.e;
    list.push_back({{"channel", e.channel},
                    {"name", f.name},
                    // The unit as the export writes it ("°C" for the device's "oC").
                    {"unit", unit_to_utf8(f.unit)},
                    {"kind", e.side},
                    {"limit", e.limit},
                    {"start", iso_utc(e.start)},
                    {"end", e.end ? nlohmann::json(iso_utc(*e.end)) : nlohmann::json()},
                    {"extreme", e.extreme}});
  }
  return list;
}

}  // namespace qlx::store
