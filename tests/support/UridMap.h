// SPDX-License-Identifier: MIT
// The URID map a host gives an LV2 plug-in: every URI its own number from 1 on, the same number for the
// same URI, for as long as the map lives. [test-thread]; the plug-in calls it on the thread it runs on.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace quillane::test {

class UridMap {
  public:
    UridMap() = default;
    UridMap(const UridMap&) = delete; // the feature points at this map
    UridMap& operator=(const UridMap&) = delete;
    LV2_URID_Map* map() { return &map_; }

  private:
    static LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) {
        auto& ids = static_cast<UridMap*>(h)->ids_;
        const auto it = ids.try_emplace(uri, LV2_URID(ids.size() + 1)).first;
        return it->second;
    }
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{this, &UridMap::mapUri};
};

} // namespace quillane::test
