/*
 * Turns the speech service's JSON answers and the storage's XML error bodies into small result
 * structs, without any I/O. Both job readers check for a service error first, then for a complete
 * body, then for the fields they need. Because of that order, an error JSON carried by a failed
 * request is reported by its code and message rather than as a plain network error. readStatus
 * maps task_status onto Waiting, Succeeded or Failed.
 */
#include "speech/recognitionreplies.h"

#include <QJsonDocument>
#include <QUrl>
#include <QXmlStreamReader>

QString speechServiceError(const QJsonObject &reply)
{
    // Any reply that has "output" counts as error-free, even if it also has a code and a message.
    if (reply.contains(QLatin1String("output")))
        return QString();
    const QString code = reply.value(QLatin1String("code")).toString();
    // Needs both a nonempty code and a "message" key; a code alone gives an empty result.
    if (code.isEmpty() || !reply.contains(QLatin1String("message")))
        return QString();
    return code + QStringLiteral(", ") + reply.value(QLatin1String("message")).toString();
}

namespace {

// "code, message" of a failed task: the task's own, else its first failed
// file's; empty when the reply names none.
QString failureCause(const QJsonObject &output)
{
    QJsonObject source = output;
    // The task's own code comes first; only when it is empty is the first result entry that has a
    // code used. Example: with no task code and results [{}, {code:"X", message:"m"}], the cause
    // is "X, m".
    if (output.value(QLatin1String("code")).toString().isEmpty()) {
        source = QJsonObject();
        for (const QJsonValue &entry : output.value(QLatin1String("results")).toArray()) {
            if (!entry.toObject().value(QLatin1String("code")).toString().isEmpty()) {
                source = entry.toObject();
                break;
            }
        }
    }
    const QString code = source.value(QLatin1String("code")).toString();
    if (code.isEmpty())
        return QString();
    const QString message = source.value(QLatin1String("message")).toString();
    return message.isEmpty() ? code : code + QStringLiteral(", ") + message;
}

} // namespace

SubmissionReply readSubmission(const QByteArray &body, bool bodyComplete, const QString &networkError)
{
    SubmissionReply out;
    // A body that is not a JSON object parses to an empty object, which reports no service error
    // and falls through to the completeness check.
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QString serviceError = speechServiceError(reply);
    if (!serviceError.isEmpty()) {
        out.error = QStringLiteral("Task submission failed: %1").arg(serviceError);
        return out;
    }
    if (!bodyComplete) {
        out.error = networkError.isEmpty() ? QStringLiteral("Network error") : networkError;
        return out;
    }
    const QJsonValue output = reply.value(QLatin1String("output"));
    if (!output.isObject()) {
        out.error = QStringLiteral("Task submission failed: Invalid response format");
        return out;
    }
    const QJsonValue taskId = output.toObject().value(QLatin1String("task_id"));
    // A task id that is a number or an empty string is rejected as missing.
    if (!taskId.isString() || taskId.toString().isEmpty()) {
        out.error = QStringLiteral("Task submission failed: No task ID received");
        return out;
    }
    out.taskId = taskId.toString();
    return out;
}

StatusReply readStatus(const QByteArray &body, bool bodyComplete, const QString &networkError)
{
    StatusReply out;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QString serviceError = speechServiceError(reply);
    if (!serviceError.isEmpty()) {
        out.kind = StatusReply::Error;
        out.error = QStringLiteral("Task failed: %1").arg(serviceError);
        return out;
    }
    if (!bodyComplete) {
        out.kind = StatusReply::Error;
        out.error = networkError.isEmpty() ? QStringLiteral("Network error") : networkError;
        return out;
    }
    // A complete reply without "output" changes nothing: polling goes on.
    if (!reply.contains(QLatin1String("output")))
        return out;
    const QJsonObject output = reply.value(QLatin1String("output")).toObject();
    out.status = output.value(QLatin1String("task_status")).toString();
    if (out.status == QLatin1String("SUCCEEDED")) {
        out.kind = StatusReply::Succeeded;
        out.results = output.value(QLatin1String("results")).toArray();
    } else if (out.status != QLatin1String("RUNNING") && out.status != QLatin1String("PENDING")) {
        out.kind = StatusReply::Failed;
        out.error = QStringLiteral("Task failed with status: %1").arg(out.status);
        const QString cause = failureCause(output);
        if (!cause.isEmpty())
            out.error += QStringLiteral(" (%1)").arg(cause);
    }
    return out;
}

ResultEntry readResultEntry(const QJsonObject &entry)
{
    ResultEntry out;
    const QString url = entry.value(QLatin1String("transcription_url")).toString();
    // Without an address, the cause is taken in order from the entry's code and message, then its
    // subtask status, then a fixed text.
    if (url.isEmpty()) {
        const QString code = entry.value(QLatin1String("code")).toString();
        const QString subtask = entry.value(QLatin1String("subtask_status")).toString();
        if (!code.isEmpty())
            out.error = code + QStringLiteral(", ") + entry.value(QLatin1String("message")).toString();
        else if (!subtask.isEmpty())
            out.error = QStringLiteral("subtask %1").arg(subtask);
        else
            out.error = QStringLiteral("没有识别结果地址");
        return out;
    }
    // A file: address would copy a local file.
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS" passes; an address without a host is
    // refused even when its scheme is allowed.
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        out.error = QStringLiteral("识别结果地址无效: %1").arg(url);
        return out;
    }
    out.url = url;
    return out;
}

QPair<QString, QString> storageError(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString code;
    QString message;
    bool inError = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Code and Message count only after an Error element has opened, so same-named elements
        // before it are ignored.
        if (reader.name() == QLatin1String("Error")) {
            inError = true;
        } else if (inError && reader.name() == QLatin1String("Code")) {
            code = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (inError && reader.name() == QLatin1String("Message")) {
            message = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        }
    }
    // A malformed body, or one without a Code, gives an empty pair, which failureText reads as no
    // storage error.
    if (reader.hasError() || code.isEmpty())
        return {};
    return {code, message};
}
