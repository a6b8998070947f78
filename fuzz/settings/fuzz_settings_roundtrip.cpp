// Whatever the store loads, and whatever text it is given to write, it saves in a form that loads
// again with every value read back equal, and saving that once more changes nothing.
#include "SettingsProbe.h"

using namespace quorlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<TXMLIniFile> first = fuzz::Load(bytes);
    if (!first)
        first = std::make_unique<TXMLIniFile>(QString()); // the writers alone, on an empty store
    // The input doubles as a value, so that the writers' escaping is tried on odd text too.
    first->WriteString(QStringLiteral("FuzzText"), QString::fromUtf8(bytes), first->RootNode());
    first->WriteBinaryData(QStringLiteral("FuzzBytes"), bytes.left(40), first->RootNode());
    const QStringList before = fuzz::ReadAsStored(*first);
    const QByteArray saved = first->SaveToBytes();

    const std::unique_ptr<TXMLIniFile> second = fuzz::Load(saved);
    if (!second)
        fuzz::Fail("the saved file does not load again:", saved);
    const QStringList after = fuzz::ReadAsStored(*second);
    if (after != before) {
        for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
            if (before.value(i) != after.value(i))
                fuzz::Fail("a value read back differs:",
                           (before.value(i) + QStringLiteral("\n  read back as\n") + after.value(i)).toUtf8());
        }
    }
    if (second->SaveToBytes() != saved)
        fuzz::Fail("saving again changes the file:", saved);
    return 0;
}
