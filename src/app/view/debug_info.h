#pragma once

class QWidget;

namespace tavlo {

class AppModel;

// Opens the Debug Info sheet over `parent` (the About pane's "Show Debug Info…") with the program's
// snapshot provider and debug log; returns at once. Main thread.
void openDebugInfo(AppModel &model, QWidget *parent);

} // namespace tavlo
