#pragma once

#include <QEvent>

namespace quorlet {

// Posted by a window to itself from its show event, so that its handler runs once the window is
// on screen.
inline constexpr QEvent::Type WM_AFTER_SHOW = static_cast<QEvent::Type>(QEvent::User + 1);

} // namespace quorlet
