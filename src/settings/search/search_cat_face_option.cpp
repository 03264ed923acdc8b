/*
 * Reads and writes one Boolean in the user defaults, keeping no copy of its own.
 */
#include "settings/search/search_cat_face_option.h"

#include "foundation/user_defaults.h"

namespace tavlo::SearchCatFaceOption {

bool isOn(const UserDefaults &defaults) { return defaults.boolValue(kKey).value_or(false); }

void setOn(UserDefaults &defaults, bool on) { defaults.set(kKey, on); }

} // namespace tavlo::SearchCatFaceOption
