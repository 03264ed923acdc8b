#pragma once

namespace tavlo {

// How a settings row places its control: beside the title column, or below it. (`inline` is a C++
// keyword, hence the suffix on both cases.)
enum class SettingsRowLayout { inlineLayout, stackedLayout };

} // namespace tavlo
