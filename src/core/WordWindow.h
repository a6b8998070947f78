#pragma once

#include <QtGlobal>

namespace quorlet {

// The word processor's window state and placement, as kept in the settings; the defaults are
// those of a first run.
struct WordWindow
{
    enum State : quint32 { Normal = 0, Maximized = 1, Minimized = 2 };
    quint32 state = Normal;
    int top = 0;
    int left = 0;
    int height = 550;
    int width = 1000;
};

} // namespace quorlet
