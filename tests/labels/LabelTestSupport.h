#pragma once

#include "labels/SheetCatalogue.h"

#include <QtGlobal>

// The built-in sheet of that name ("Avery L7160"); a test asking for one that does not exist is wrong.
inline quorlet::labels::LabelSheet builtInSheet(const QString& name)
{
    for (const auto& s : quorlet::labels::SheetCatalogue::builtInSheets()) {
        if (s.name() == name)
            return s;
    }
    qFatal("no built-in sheet %s", qPrintable(name));
}
