/*
 * Builds a JSON array with one object per excursion, in the order given, joining the excursion's
 * own fields with the name and unit found for it.
 */
#include "tools/qlx_ctl/excursion_json.h"

#include "store/store_queries.h"

namespace qlx::ctl {

nlohmann::json excursions_json(const std::vector<store::FoundExcursion>& found) {
  // Created as an array up front, so no excursions gives [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const store::FoundExcursion& f : found) {
    const store::Excursion& e = f.e;
    list.push_back({{"channel", e.channel},
                    {"name", f.name},
                    {"unit", f.unit},
                    {"kind", e.side},
                    {"limit", e.limit},
                    {"start", store::iso_utc(e.start)},
                    {"end", e.end ? nlohmann::json(store::iso_utc(*e.end)) : nlohmann::json()},
                    {"extreme", e.extreme}});
  }
  return list;
}

}  // namespace qlx::ctl
