// Feeds arbitrary bytes to the update description reader, the notes and the
// version comparison: nothing may crash or hang, records come out newest
// first, the entry to install is newer than the running version, and the
// comparison is antisymmetric.
#include "account/updaterules.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString current = QStringLiteral("3.5.38");

    const UpdateRules::Description description
        = UpdateRules::parse(UpdateRules::storedDescription(bytes), QStringLiteral("linux"));
    for (int i = 1; i < description.records.size(); ++i) {
        if (UpdateRules::isNewer(description.records.at(i).Ver, description.records.at(i - 1).Ver))
            __builtin_trap();
    }
    const int found = UpdateRules::foundEntry(description, current);
    if (found >= 0 && !UpdateRules::isNewer(description.records.at(found).Ver, current))
        __builtin_trap();
    UpdateRules::buildReleaseNotes(description.records, current);
    if (found >= 0) {
        const QString address = UpdateRules::downloadAddress(description.records.at(found));
        UpdateRules::installerFileName(address);
    }

    // The bytes as two versions, split at the first line break.
    const int cut = bytes.indexOf('\n');
    const QString a = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString b = cut < 0 ? current : QString::fromUtf8(bytes.mid(cut + 1));
    const UpdateRules::VersionKey left = UpdateRules::versionToInt(a);
    const UpdateRules::VersionKey right = UpdateRules::versionToInt(b);
    if ((left < right) && (right < left))
        __builtin_trap();
    if (UpdateRules::isNewer(a, a))
        __builtin_trap();
    return 0;
}
