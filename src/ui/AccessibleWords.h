#pragma once

#include <QString>

class QLabel;
class QProgressBar;

namespace quorlet {

// Lets assistive technology (a screen reader) hear the changing words of a status label or a
// progress bar: the words are the widget's accessible name or description, and every change is
// announced with the matching accessibility event. `what` says what the widget is ("Status").
// One call when the window is built; the words follow the widget from then on.
//
// A label's accessible name is its text, announced as a name change whenever setText() changes
// it; its description is `what`.
void announceChanges(QLabel* label, const QString& what);
// A progress bar's accessible name is `what`; its description is the text it shows ("40%"),
// announced as a description change with each new value.
void announceChanges(QProgressBar* bar, const QString& what);

} // namespace quorlet
