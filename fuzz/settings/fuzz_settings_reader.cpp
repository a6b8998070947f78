// The settings file as another program or a hand edit may leave it: the store loads it or refuses
// it with its error, and every reader and structure operation answers or raises its error.
#include "SettingsProbe.h"

using namespace quorlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto ini = fuzz::Load(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!ini)
        return 0;
    fuzz::ReadAsEveryType(*ini);
    QStringList names;
    ini->GetNodeNames(names);
    for (const QString& name : names) {
        ini->NodeExists(u'/' + name);
        if (ini->OpenNode(name, false)) {
            ini->HasChildNodes();
            for (int i = 0; i < ini->ChildNodesCount(); ++i)
                ini->ChildNodes(i);
            ini->OpenNode(QStringLiteral("/"), false);
        }
    }
    ini->SaveToBytes();
    return 0;
}
