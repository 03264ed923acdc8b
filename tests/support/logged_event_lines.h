#pragma once

#include <string>
#include <vector>

#include "debug_log/debug_log.h"

namespace tavlo {

// The log's events as "name key=value ...", one line each, in order.
inline std::vector<std::string> loggedEventLines(const DebugLog &log) {
    std::vector<std::string> out;
    for (const auto &event : log.snapshot()) {
        std::string line = event.name;
        for (const auto &field : event.fields) {
            line += " " + field.key + "=" + field.value;
        }
        out.push_back(line);
    }
    return out;
}

} // namespace tavlo
