/*
 * Fakes a speech-recognition service on one FakeHttpServer. accept, status and succeed put canned
 * JSON replies on the submission path, the task path and the result path. A test scripts them in
 * the order the client will ask: accept first, then any status replies, then succeed or a failing
 * status. The static word, sentence and resultFile helpers build the result body that succeed
 * serves, so a transcript can be described word by word with its times.
 */
#include "tests/support/fakespeechservice.h"

#include <QJsonDocument>

const QByteArray FakeSpeechService::kSubmitPath = "/api/v1/services/audio/asr/transcription";

QByteArray FakeSpeechService::taskPath(const QString &taskId)
{
    // The task id is appended as UTF-8 with no escaping, so "t1" gives "/api/v1/tasks/t1".
    return "/api/v1/tasks/" + taskId.toUtf8();
}

QByteArray FakeSpeechService::resultPath(const QString &taskId)
{
    return "/results/" + taskId.toUtf8() + ".json";
}

QString FakeSpeechService::resultUrl(const QString &taskId) const
{
    // This is an absolute address on this same server, so a client that follows transcription_url
    // fetches the body that succeed serves.
    return m_server.url(QString::fromUtf8(resultPath(taskId)));
}

void FakeSpeechService::accept(const QString &taskId)
{
    m_server.enqueue(kSubmitPath, FakeHttpServer::text(200, submissionReply(taskId), "application/json"));
}

void FakeSpeechService::status(const QString &taskId, const QString &status)
{
    m_server.enqueue(taskPath(taskId), FakeHttpServer::text(200, statusReply(taskId, status), "application/json"));
}

void FakeSpeechService::succeed(const QString &taskId, const QByteArray &resultJson)
{
    // Two replies are queued on two different paths: the SUCCEEDED status, whose only results
    // entry points at resultUrl, and then the result body on resultPath.
    QJsonObject entry;
    entry.insert(QStringLiteral("file_url"), QStringLiteral("https://bucket.example/audio.mp3"));
    entry.insert(QStringLiteral("transcription_url"), resultUrl(taskId));
    entry.insert(QStringLiteral("subtask_status"), QStringLiteral("SUCCEEDED"));
    m_server.enqueue(taskPath(taskId), FakeHttpServer::text(200, statusReply(taskId, QStringLiteral("SUCCEEDED"),
                                                                             QJsonArray{entry}),
                                                            "application/json"));
    m_server.enqueue(resultPath(taskId), FakeHttpServer::text(200, resultJson, "application/json"));
}

QByteArray FakeSpeechService::submissionReply(const QString &taskId)
{
    QJsonObject output;
    output.insert(QStringLiteral("task_status"), QStringLiteral("PENDING"));
    output.insert(QStringLiteral("task_id"), taskId);
    QJsonObject reply;
    // Each reply kind carries its own fixed request_id (req-1, req-2, req-3), so the replies can
    // be told apart.
    reply.insert(QStringLiteral("request_id"), QStringLiteral("req-1"));
    reply.insert(QStringLiteral("output"), output);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray FakeSpeechService::statusReply(const QString &taskId, const QString &status, const QJsonArray &results)
{
    QJsonObject output;
    output.insert(QStringLiteral("task_id"), taskId);
    output.insert(QStringLiteral("task_status"), status);
    // An empty array leaves the "results" key out entirely, which is what a plain PENDING, RUNNING
    // or FAILED status from status() gets.
    if (!results.isEmpty())
        output.insert(QStringLiteral("results"), results);
    QJsonObject reply;
    reply.insert(QStringLiteral("request_id"), QStringLiteral("req-2"));
    reply.insert(QStringLiteral("output"), output);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray FakeSpeechService::errorReply(const QString &code, const QString &message)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("request_id"), QStringLiteral("req-3"));
    reply.insert(QStringLiteral("code"), code);
    reply.insert(QStringLiteral("message"), message);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QJsonObject FakeSpeechService::word(const QString &text, int begin, int end, const QString &punctuation)
{
    QJsonObject word;
    word.insert(QStringLiteral("begin_time"), begin);
    word.insert(QStringLiteral("end_time"), end);
    word.insert(QStringLiteral("text"), text);
    word.insert(QStringLiteral("punctuation"), punctuation);
    return word;
}

QJsonObject FakeSpeechService::sentence(const QJsonArray &words)
{
    QJsonObject sentence;
    QString text;
    // Texts are joined with no separator, each followed by its punctuation: "Hi" with "," and
    // "there" with "." give "Hi,there.". Any spaces must be in the text or the punctuation.
    for (const QJsonValue &w : words)
        text += w.toObject().value(QLatin1String("text")).toString()
            + w.toObject().value(QLatin1String("punctuation")).toString();
    sentence.insert(QStringLiteral("text"), text);
    // With no words the sentence has an empty text and no time keys. Otherwise it runs from the
    // first word's begin_time to the last word's end_time, whatever lies between.
    if (!words.isEmpty()) {
        sentence.insert(QStringLiteral("begin_time"), words.first().toObject().value(QLatin1String("begin_time")));
        sentence.insert(QStringLiteral("end_time"), words.last().toObject().value(QLatin1String("end_time")));
    }
    sentence.insert(QStringLiteral("words"), words);
    return sentence;
}

QByteArray FakeSpeechService::resultFile(const QJsonArray &sentences)
{
    QJsonObject transcript;
    transcript.insert(QStringLiteral("channel_id"), 0);
    transcript.insert(QStringLiteral("sentences"), sentences);
    QJsonObject result;
    result.insert(QStringLiteral("file_url"), QStringLiteral("https://bucket.example/audio.mp3"));
    result.insert(QStringLiteral("transcripts"), QJsonArray{transcript});
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}
