#ifndef FAKESPEECHSERVICE_H
#define FAKESPEECHSERVICE_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "tests/support/fakehttpserver.h"

// The speech service on 127.0.0.1, scripted per request: the submission
// ("/api/v1/services/audio/asr/transcription"), the status of a task
// ("/api/v1/tasks/<id>") and result files ("/results/<id>.json") on the same
// server. Anything not scripted is a 404.
class FakeSpeechService
{
public:
    static const QByteArray kSubmitPath;

    FakeSpeechService() = default;

    FakeHttpServer &server() { return m_server; }
    const QList<FakeHttpServer::Request> &requests() const { return m_server.requests(); }
    QString baseUrl() const { return m_server.url(); }
    static QByteArray taskPath(const QString &taskId);
    static QByteArray resultPath(const QString &taskId);
    QString resultUrl(const QString &taskId) const;

    // The submission is accepted with this task id.
    void accept(const QString &taskId);
    // The next status reply of the task ("PENDING", "RUNNING", "FAILED", ...).
    void status(const QString &taskId, const QString &status);
    // The task SUCCEEDED with its result file on this server, answered with
    // the given body.
    void succeed(const QString &taskId, const QByteArray &resultJson);

    static QByteArray submissionReply(const QString &taskId);
    static QByteArray statusReply(const QString &taskId, const QString &status,
                                  const QJsonArray &results = QJsonArray());
    // {"code":..., "message":..., "request_id":...} without "output".
    static QByteArray errorReply(const QString &code, const QString &message);

    // A word and a sentence of a result file; a result file of sentences.
    static QJsonObject word(const QString &text, int begin, int end, const QString &punctuation = QString());
    static QJsonObject sentence(const QJsonArray &words);
    static QByteArray resultFile(const QJsonArray &sentences);

private:
    FakeHttpServer m_server;
};

#endif // FAKESPEECHSERVICE_H
