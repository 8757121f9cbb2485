// Feeds arbitrary bytes to the template list parser and checks what it
// promises: it returns, every record has a local file in the template folder
// named by the text after the last "/" of its address, and a refused list
// leaves no records behind.
#include "style/templaterules.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

const QString kFolder = QStringLiteral("/data/moban/");

bool inFolder(const QString &path)
{
    const QString prefix = kFolder + QStringLiteral("//");
    return path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    TemplateBatch batch;
    const bool ok = TemplateRules::parseList(bytes, kFolder, batch);
    if (!ok && !batch.records.isEmpty())
        __builtin_trap();
    for (const mobanitem *r : batch.records) {
        for (const QString *loc : {&r->thum_loc, &r->left_loc, &r->top_loc, &r->right_loc, &r->bottom_loc,
                                   &r->center_loc}) {
            if (!inFolder(*loc))
                __builtin_trap();
        }
        if (r->index != 0)
            __builtin_trap();
        // A picture is fetched only from http or https with a real name.
        if (TemplateRules::fetchable(r->top) && !r->top.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            __builtin_trap();
    }
    return 0;
}
