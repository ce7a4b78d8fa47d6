#pragma once

namespace WatcherApp {

// Tells assistive technology which of the window's controls are disabled.
// Qt 6.4 reports every Qt Quick item as enabled, sensitive and focusable
// whatever its `enabled`, so a screen reader offers a disabled button as
// one that works. Call once, before the window is loaded; later calls do
// nothing.
void exposeEnabledState();

} // namespace WatcherApp
