#pragma once

#include "app/BatchRun.h"
#include "ui/MainWindow.h"

#include <functional>

namespace quorlet {

// What the program is made of; main() chooses the real sessions, the process tests' build fakes.
struct ProgramParts
{
    std::function<MainWindow::Sessions()> windowSessions;
    // For a run without a window; `appFilePath` names the settings file and the default template.
    std::function<BatchServices(const QString& appFilePath)> batchServices;
};

// The program from its arguments to its exit status: the help, a run without a window, handing a
// log to the instance that runs already, or the window.
int runProgram(int argc, char* argv[], const ProgramParts& parts);

} // namespace quorlet
