#pragma once

#include <clocale>
#include <string>

namespace tavlo {

// Switches the C library's numeric locale to one that writes a decimal comma, as a German or French
// desktop does for a Qt program, and restores the previous one when it goes. `isActive()` is false
// when no such locale is installed (./test generates de_DE.UTF-8). Not thread-safe: tests only.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale &) = delete;
    DecimalCommaLocale &operator=(const DecimalCommaLocale &) = delete;

    [[nodiscard]] bool isActive() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace tavlo
