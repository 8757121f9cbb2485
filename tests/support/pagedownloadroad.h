#ifndef PAGEDOWNLOADROAD_H
#define PAGEDOWNLOADROAD_H

#include <QString>
#include <QTest>

#include "account/bridge.h"
#include "account/logindialog.h"
#include "tests/support/scriptedprompts.h"

namespace PageDownloadRoad {

// The account page's download of the address, as the user starts it: the
// page asks, the user picks the path in the save dialog, the transfer runs
// on a pool thread and the box tells how it ended. The box's text; empty
// when none came. Installs its own prompts while it runs, so none may be
// installed around it.
inline QString download(LoginDialog &dialog, const QString &url, const QString &path)
{
    ScriptedPrompts prompts;
    prompts.files.enqueue(path);
    dialog.pageBridge()->getaction(QStringLiteral("download"), url, QStringLiteral("week"));
    if (!QTest::qWaitFor([&prompts] { return !prompts.messages().isEmpty(); }, 20000))
        return QString();
    return prompts.messages().constFirst();
}

inline bool saved(const QString &told)
{
    return told == QStringLiteral("文件下载成功.");
}

} // namespace PageDownloadRoad

#endif // PAGEDOWNLOADROAD_H
