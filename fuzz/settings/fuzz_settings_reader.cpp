// The settings file as another program or a hand edit may leave it: the store loads it or refuses
// it with its error, and every reader and structure operation answers or raises its error.
#include "SettingsProbe.h"

using namespace quorlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto ini = fuzz::load(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!ini)
        return 0;
    fuzz::readAsEveryType(*ini);
    QStringList names;
    ini->nodeNames(names);
    for (const QString& name : names) {
        ini->nodeExists(u'/' + name);
        if (ini->openNode(name, false)) {
            ini->hasChildNodes();
            for (int i = 0; i < ini->childNodesCount(); ++i)
                ini->childNodes(i);
            ini->openNode(QStringLiteral("/"), false);
        }
    }
    ini->saveToBytes();
    return 0;
}
