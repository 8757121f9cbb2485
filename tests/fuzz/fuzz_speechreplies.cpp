// Feeds arbitrary bytes to the readers of the speech service's submission and
// status answers, of a result entry, and of the storage's XML error body.
#include "speech/recognitionreplies.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    for (const bool complete : {true, false}) {
        const SubmissionReply submission = readSubmission(bytes, complete, QStringLiteral("net"));
        // Exactly one of a task id and an error.
        if (submission.taskId.isEmpty() == submission.error.isEmpty())
            __builtin_trap();
        const StatusReply status = readStatus(bytes, complete, QStringLiteral("net"));
        if ((status.kind == StatusReply::Error || status.kind == StatusReply::Failed) == status.error.isEmpty())
            __builtin_trap();
        if (!complete && status.kind != StatusReply::Error)
            __builtin_trap();
    }
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const ResultEntry entry = readResultEntry(object);
    if (entry.url.isEmpty() == entry.error.isEmpty())
        __builtin_trap();
    if (!entry.url.isEmpty() && !entry.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        __builtin_trap();
    const QPair<QString, QString> error = storageError(bytes);
    if (error.first.isEmpty() && !error.second.isEmpty())
        __builtin_trap();
    return 0;
}
