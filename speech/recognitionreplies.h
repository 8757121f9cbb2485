#ifndef RECOGNITIONREPLIES_H
#define RECOGNITIONREPLIES_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QString>

// Reading the speech service's and the object storage's answers. Pure
// functions, so that the fuzz targets reach every parser the job uses.

// "code, message" of a reply that carries a top-level error and no "output";
// empty otherwise.
QString speechServiceError(const QJsonObject &reply);

// The submission's answer: the task id, or the error text to report.
struct SubmissionReply
{
    QString taskId;
    QString error; // empty when a task was accepted
};
// bodyComplete: the request succeeded (2xx, whole body); networkError: its
// error text otherwise.
SubmissionReply readSubmission(const QByteArray &body, bool bodyComplete, const QString &networkError);

// A status query's answer.
struct StatusReply
{
    enum Kind {
        Waiting,   // PENDING or RUNNING, or a complete reply without "output"
        Succeeded, // results hold "output" -> "results"
        Failed,    // another status; error is "Task failed with status: %1",
                   // followed by " (code, message)" when the reply names a cause
        Error,     // a network or service error; error names it
    };
    Kind kind = Waiting;
    QString status;
    QJsonArray results;
    QString error;
};
StatusReply readStatus(const QByteArray &body, bool bodyComplete, const QString &networkError);

// The result file's address of one result entry, or why there is none: the
// failed subtask's code and message, a missing or non-http(s) address.
struct ResultEntry
{
    QString url;
    QString error; // empty when url is an http(s) address
};
ResultEntry readResultEntry(const QJsonObject &entry);

// Code and Message of the storage's XML error body; empty when absent.
QPair<QString, QString> storageError(const QByteArray &xml);

#endif // RECOGNITIONREPLIES_H
