// Whatever the store loads, and whatever text it is given to write, it saves in a form that loads
// again with every value read back equal, and saving that once more changes nothing.
#include "SettingsProbe.h"

using namespace quorlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<XmlIniFile> first = fuzz::load(bytes);
    if (!first)
        first = std::make_unique<XmlIniFile>(QString()); // the writers alone, on an empty store
    // The input doubles as a value, so that the writers' escaping is tried on odd text too.
    first->writeString(QStringLiteral("FuzzText"), QString::fromUtf8(bytes), first->rootNode());
    first->writeBinaryData(QStringLiteral("FuzzBytes"), bytes.left(40), first->rootNode());
    const QStringList before = fuzz::readAsStored(*first);
    const QByteArray saved = first->saveToBytes();

    const std::unique_ptr<XmlIniFile> second = fuzz::load(saved);
    if (!second)
        fuzz::fail("the saved file does not load again:", saved);
    const QStringList after = fuzz::readAsStored(*second);
    if (after != before) {
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            if (before.value(i) != after.value(i))
                fuzz::fail("a value read back differs:",
                           (before.value(i) + QStringLiteral("\n  read back as\n") + after.value(i)).toUtf8());
        }
    }
    if (second->saveToBytes() != saved)
        fuzz::fail("saving again changes the file:", saved);
    return 0;
}
