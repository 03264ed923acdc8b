/*
 * Stores only the latest introduced version, so after 1.1, version 1.2 answers true once, then
 * false.
 */
#include "picker_ui/picker_update_offer.h"

#include "foundation/user_defaults.h"

namespace tavlo {

bool PickerUpdateOffer::introduceIfNew(const std::string &version) {
    if (userDefaults_.string(kIntroducedVersionKey) == version) {
        return false;
    }
    userDefaults_.set(kIntroducedVersionKey, DefaultsValue{version});
    return true;
}

} // namespace tavlo
