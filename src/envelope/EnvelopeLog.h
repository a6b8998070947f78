#pragma once

#include <QLoggingCategory>

namespace quorlet {

// What the envelope session swallows rather than tells the user: the office's hiccups while closing,
// placing its window, and the like.
Q_DECLARE_LOGGING_CATEGORY(lcEnvelope)

} // namespace quorlet
