#pragma once

#include "WatchedPR.h"

#include <QDateTime>
#include <QList>

namespace DemoSamples {

// The three sample pull requests of demo mode, one per everyday state, dated
// relative to `now` so that their ages read naturally.
[[nodiscard]] QList<WatchedPR> at(const QDateTime &now);

} // namespace DemoSamples
