/*
 * Runs SpeechTranscriber, a QThread, end to end against local fake storage and speech servers, and
 * checks the order of every signal, the single error text, each storage call and its signature,
 * and the SRT file written. A good run uploads the audio, submits a task, polls its status until
 * it succeeds, downloads the result, writes and uploads the SRT, and deletes the audio. Fixture
 * builds one configured job and records its signals as words; run() starts the job and keeps this
 * thread's event loop turning, because the fakes answer from this thread. The table-driven roads
 * test breaks each step in turn; the other tests cover request contents, time budgets, backoff,
 * retries, translation, an unwritable SRT and destruction in mid-poll.
 */
#include "tests/support/fakespeechservice.h"
#include "tests/support/fakestorage.h"
#include "tests/support/faketranslator.h"
#include "tests/support/testsupport.h"

#include "core/appconfig.h"
#include "speech/ossmanager.h"
#include "speech/speechtranscriber.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

using S = FakeSpeechService;

const QString kTask = QStringLiteral("task-7");
// The space and non-ASCII characters force the storage key to be percent-encoded in URLs; audioUrl
// holds the encoded form.
const QString kAudioName = QStringLiteral("片段 1.mp3");

QByteArray goodResult()
{
    // Word times are in milliseconds, and the optional last argument is the punctuation after the
    // word. kGoodSrt shows the expected split: a cue ends at each punctuated word and the
    // punctuation is dropped, so 你 and 好 make cue 1, and world and again make cue 2.
    return S::resultFile({S::sentence({S::word(QStringLiteral("你"), 0, 500), S::word(QStringLiteral("好"), 500, 1000,
                                                                                       QStringLiteral("，")),
                                       S::word(QStringLiteral("world"), 1000, 1500),
                                       S::word(QStringLiteral("again"), 1500, 2000, QStringLiteral("."))}),
                          S::sentence({S::word(QStringLiteral("第二句"), 2500, 3000, QStringLiteral("。"))})});
}

// Times come from the first word's start and the last word's end, e.g. 2500 ms gives 00:00:02,500;
// Latin words are joined with a space and Chinese ones without, and no blank line follows the last
// cue.
const char kGoodSrt[] = "1\n00:00:00,000 --> 00:00:01,000\n你好\n\n"
                        "2\n00:00:01,000 --> 00:00:02,000\nworld again\n\n"
                        "3\n00:00:02,500 --> 00:00:03,000\n第二句\n";

// Puts the configuration (the fake translator's addresses) back as it was,
// also after a failed check.
struct ConfigRestore
{
    // Copied when the object is made, so it must be declared before the test changes the
    // configuration.
    const AppConfig saved = AppConfig::current();
    ~ConfigRestore() { AppConfig::set(saved); }
};

// One job against the two fakes, with every signal recorded in order.
struct Fixture : public QObject
{
    QTemporaryDir dir;
    FakeStorage storage;
    FakeSpeechService speech;
    std::unique_ptr<SpeechTranscriber> job;
    QStringList events;
    QStringList errors;
    QString audioPath;

    Fixture()
    {
        QFile audio(dir.filePath(kAudioName));
        audio.open(QIODevice::WriteOnly);
        // 5000 bytes of 'a'; the job only uploads the file, so its content does not matter.
        audio.write(QByteArray(5000, 'a'));
        audio.close();
        audioPath = audio.fileName();
        job.reset(new SpeechTranscriber);
        configure(job.get(), speech.baseUrl(), storage.baseUrl());
        watch(job.get());
    }

    // The bases are passed in rather than read from the fakes, so destroyWhilePolling can
    // configure a job made on another thread.
    void configure(SpeechTranscriber *j, const QString &speechBase, const QString &storageBase) const
    {
        j->setApiKey(QStringLiteral("sk-0123456789abcdef0123456789abcdef"));
        j->setAudioFile(audioPath);
        j->setUserId(QStringLiteral("u42"));
        // The key id and secret come from FakeStorage, so its signature check in roads can verify
        // every request.
        j->setStorageConfig(QStringLiteral("oss-region.example"), QString::fromLatin1(FakeStorage::kKeyId),
                            QString::fromLatin1(FakeStorage::kSecret), FakeStorage::kBucket, QString());
        j->setFileId(QStringLiteral("job1"));
        // Translation and the two-language output are off; translation() turns on the second and
        // third flags.
        j->setRecognitionOptions(QStringLiteral("英语"), false, false, false, QStringLiteral("zh"));
        j->setSpeechService(speechBase);
        j->setVocabularyId(QStringLiteral("vocab-1234"));
        j->setStorageBase(storageBase);
        // The trailing slash plus the job's own "//" makes the SRT path end in "///job1.srt", as
        // srtPath expects.
        j->setAppDataPath(dir.path() + QLatin1Char('/'));
        // Short timeouts keep the stall rows to a few seconds.
        j->setTimeouts(1500, 1500);
        j->setPollInterval(20);
        // Polls every 20 ms within a 5000 ms budget; single rows shorten the budget where they
        // need a timeout.
        j->setPollBudget(5000);
    }

    void watch(SpeechTranscriber *j)
    {
        // Each handler appends one word, so a whole run compares as one space-joined string such
        // as "status status uploaded ...".
        connect(j, &SpeechTranscriber::statusUpdated, this, [this](const QString &) { events << "status"; });
        connect(j, &SpeechTranscriber::uploadCompleted, this, [this](const QString &, const QString &) {
            events << "uploaded";
        });
        connect(j, &SpeechTranscriber::srtFileGenerated, this, [this](const QString &) { events << "srtFile"; });
        connect(j, &SpeechTranscriber::srtGenerated, this, [this](const QString &) { events << "srt"; });
        connect(j, &SpeechTranscriber::taskCompleted, this, [this](const QJsonArray &) { events << "task"; });
        connect(j, &SpeechTranscriber::recognitionCompleted, this,
                [this](const QJsonArray &) { events << "recognition"; });
        connect(j, &SpeechTranscriber::taskFailed, this, [this](const QString &) { events << "taskFailed"; });
        // Only errorOccurred also keeps its text, for the prefix checks.
        connect(j, &SpeechTranscriber::errorOccurred, this, [this](const QString &e) {
            events << "error";
            errors << e;
        });
        // The job is a QThread, so its end is QThread::finished.
        connect(j, &QThread::finished, this, [this] { events << "finished"; });
    }

    // Returns true once "finished" was seen within 15 s; until then the loop waits for events in
    // slices of up to 20 ms, which is what lets the fakes answer.
    bool run()
    {
        events.clear();
        errors.clear();
        job->start();
        QElapsedTimer timer;
        timer.start();
        while (!events.contains(QLatin1String("finished")) && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return events.contains(QLatin1String("finished"));
    }

    QString srtPath() const { return dir.path() + QStringLiteral("///job1.srt"); }
    QString audioKey() const { return kAudioName; }
    // Must equal the URL the job reports in uploadCompleted and submits in file_urls.
    QString audioUrl() const { return storage.baseUrl() + QStringLiteral("/%E7%89%87%E6%AE%B5%201.mp3"); }

    // One "METHOD path" entry per request, in the order the speech fake received them.
    QStringList speechCalls() const
    {
        QStringList out;
        for (const FakeHttpServer::Request &r : speech.requests())
            out << QString::fromLatin1(r.method + ' ' + r.path);
        return out;
    }
};

// One value per road through the job; roads() sets up the fakes for each, and roads_data() gives
// its expected events, error and storage calls.
enum class Case {
    Success,
    WrongContentType,
    Failed,
    FailedWithCause,
    FailedWithFileCause,
    UploadXml403,
    Upload401,
    Upload500,
    UploadRefused,
    UploadStall,
    UploadRedirect,
    SubmitRefused,
    SubmitStall,
    Submit401,
    Submit500,
    SubmitGarbage,
    SubmitTruncated,
    SubmitRedirect,
    SubmitServiceError,
    SubmitEmptyTaskId,
    SubmitNumberTaskId,
    StatusStall,
    Status401,
    Status429,
    Status500,
    Status503,
    StatusTruncated,
    StatusRedirect,
    StatusServiceError,
    StatusGarbageKeepsPolling,
    ResultMissing,
    ResultStall,
    ResultGarbage,
    ResultTruncated,
    ResultBusyThenServed,
    ResultDroppedThenServed,
    ResultBusyToTheEnd,
    ResultTooLarge,
    ResultFileUrl,
    ResultNoResults,
    ResultSubtaskFailed,
    ResultNoWords,
    SrtUploadFails,
};

FakeHttpServer::Reply json(int status, const QByteArray &body)
{
    return FakeHttpServer::text(status, body, "application/json");
}

} // namespace

// QTest columns of these types need the metatype declarations.
Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(FakeHttpServer::Reply)

class TestSpeechTranscriber : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty error column combined with an "error" event means that exactly one error of any
    // text is expected; a non-empty one is matched as a prefix.
    void roads_data()
    {
        QTest::addColumn<Case>("road");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("error"); // start of the one error; empty: none
        QTest::addColumn<QString>("storageCalls");

        // The order of a good run: two status lines before the upload, one after it, then the SRT
        // file, the SRT itself, the task, the recognition and the thread's end.
        const QString done = "status status uploaded status srtFile srt task recognition finished";
        const QString full = "PUT 片段 1.mp3|PUT upload/u42/job1.srt|DELETE 片段 1.mp3";
        const QString audioOnly = "PUT 片段 1.mp3|DELETE 片段 1.mp3";
        const QString uploadFailed = "status status error finished";
        const QString submitFailed = "status status uploaded status error finished";
        // The task did succeed here, so task and recognition still follow the error.
        const QString resultFailed = "status status uploaded status error task recognition finished";

        QTest::newRow("pending, running, succeeded") << Case::Success << done << "" << full;
        QTest::newRow("wrong content types, bodies judged by parsing") << Case::WrongContentType << done << "" << full;
        QTest::newRow("task failed") << Case::Failed << "status status uploaded status taskFailed error finished"
                                     << "Task failed with status: FAILED" << audioOnly;
        QTest::newRow("task failed with the service's cause")
            << Case::FailedWithCause << "status status uploaded status taskFailed error finished"
            << "Task failed with status: FAILED (InvalidFile.DecodeFailed, The audio file cannot be decoded.)"
            << audioOnly;
        QTest::newRow("task failed with its file's cause")
            << Case::FailedWithFileCause << "status status uploaded status taskFailed error finished"
            << "Task failed with status: FAILED (InvalidFile.NoAudio, No audio.)" << audioOnly;
        QTest::newRow("upload 403 XML")
            << Case::UploadXml403 << uploadFailed << "OSS上传失败: Upload failed: SignatureDoesNotMatch, bad"
            << audioOnly;
        QTest::newRow("upload 401") << Case::Upload401 << uploadFailed << "OSS上传失败: Upload failed: HTTP 401"
                                    << audioOnly;
        QTest::newRow("upload 500") << Case::Upload500 << uploadFailed << "OSS上传失败: Upload failed: HTTP 500"
                                    << audioOnly;
        // The refused connection never reaches the storage fake, so it records no call at all, not
        // even the DELETE.
        QTest::newRow("upload refused") << Case::UploadRefused << uploadFailed
                                        << "OSS上传失败: Upload failed: NetworkError" << "";
        QTest::newRow("upload stall") << Case::UploadStall << uploadFailed
                                      << "OSS上传失败: Upload failed: NetworkError" << audioOnly;
        // A 302 from storage is reported as an error and not followed.
        QTest::newRow("upload redirect") << Case::UploadRedirect << uploadFailed
                                         << "OSS上传失败: Upload failed: HTTP 302" << audioOnly;
        QTest::newRow("submission refused") << Case::SubmitRefused << submitFailed << "" << audioOnly;
        QTest::newRow("submission stall") << Case::SubmitStall << submitFailed << "no complete answer" << audioOnly;
        QTest::newRow("submission 401") << Case::Submit401 << submitFailed << "" << audioOnly;
        QTest::newRow("submission 500") << Case::Submit500 << submitFailed << "" << audioOnly;
        QTest::newRow("submission garbage") << Case::SubmitGarbage << submitFailed
                                            << "Task submission failed: Invalid response format" << audioOnly;
        QTest::newRow("submission truncated") << Case::SubmitTruncated << submitFailed << "" << audioOnly;
        // The redirect points at otherHost, which must receive nothing, as checked after the run.
        QTest::newRow("submission redirect") << Case::SubmitRedirect << submitFailed << "redirect" << audioOnly;
        QTest::newRow("submission service error")
            << Case::SubmitServiceError << submitFailed
            << "Task submission failed: InvalidApiKey, Invalid API-key provided." << audioOnly;
        QTest::newRow("empty task id") << Case::SubmitEmptyTaskId << submitFailed
                                       << "Task submission failed: No task ID received" << audioOnly;
        QTest::newRow("number task id") << Case::SubmitNumberTaskId << submitFailed
                                        << "Task submission failed: No task ID received" << audioOnly;
        // A status query that fails on the way is asked again; the task runs on.
        QTest::newRow("status stall, asked again") << Case::StatusStall << done << "" << full;
        QTest::newRow("status 401") << Case::Status401 << submitFailed << "" << audioOnly;
        QTest::newRow("status 429 throttled, asked again") << Case::Status429 << done << "" << full;
        QTest::newRow("status 500, asked again") << Case::Status500 << done << "" << full;
        QTest::newRow("status 503 twice, asked again") << Case::Status503 << done << "" << full;
        QTest::newRow("status truncated, asked again") << Case::StatusTruncated << done << "" << full;
        QTest::newRow("status redirect to another host") << Case::StatusRedirect << submitFailed << "redirect"
                                                         << audioOnly;
        QTest::newRow("status service error")
            << Case::StatusServiceError << submitFailed << "Task failed: Throttling, Requests throttling triggered."
            << audioOnly;
        QTest::newRow("status garbage keeps polling")
            << Case::StatusGarbageKeepsPolling << submitFailed << "语音识别超时（10分钟）" << audioOnly;
        QTest::newRow("result 404") << Case::ResultMissing << resultFailed << "Download failed: " << audioOnly;
        QTest::newRow("result stall") << Case::ResultStall << resultFailed << "Download failed: nothing moved"
                                      << audioOnly;
        QTest::newRow("result garbage") << Case::ResultGarbage << resultFailed
                                        << "生成字幕文件失败: 识别结果格式不正确" << audioOnly;
        QTest::newRow("result truncated") << Case::ResultTruncated << resultFailed << "Download failed: "
                                          << audioOnly;
        // The result waits at the service: a busy or lost answer is fetched again.
        QTest::newRow("result 503 twice, fetched again") << Case::ResultBusyThenServed << done << "" << full;
        QTest::newRow("result connection dropped, fetched again") << Case::ResultDroppedThenServed << done << ""
                                                                  << full;
        // Every result fetch gets 503 until the 600 ms result budget is spent.
        QTest::newRow("result 503 until its budget is spent")
            << Case::ResultBusyToTheEnd << resultFailed << "Download failed: " << audioOnly;
        QTest::newRow("result over the byte limit") << Case::ResultTooLarge << resultFailed
                                                    << "Download failed: answer larger than 200 bytes" << audioOnly;
        // The local file holds a valid result, yet the row expects the failure prefix and no SRT
        // file.
        QTest::newRow("result at a file URL") << Case::ResultFileUrl << resultFailed << "生成字幕文件失败: "
                                              << audioOnly;
        QTest::newRow("succeeded without results") << Case::ResultNoResults << resultFailed
                                                   << "生成字幕文件失败: " << audioOnly;
        QTest::newRow("subtask failed")
            << Case::ResultSubtaskFailed << resultFailed
            << "生成字幕文件失败: InvalidFile.DecodeFailed, The audio file cannot be decoded." << audioOnly;
        QTest::newRow("no words, empty SRT") << Case::ResultNoWords << done << "" << full;
        // The SRT PUT is refused, so error comes before task and recognition; the storage calls
        // are still the full three, and the local SRT is kept.
        QTest::newRow("SRT upload fails")
            << Case::SrtUploadFails << "status status uploaded status error task recognition finished"
            << "OSS上传失败: Upload failed: AccessDenied, no" << full;
    }

    void roads()
    {
        QFETCH(Case, road);
        QFETCH(QString, events);
        QFETCH(QString, error);
        QFETCH(QString, storageCalls);

        Fixture f;
        FakeHttpServer &speech = f.speech.server();
        FakeHttpServer otherHost;
        const QByteArray task = S::taskPath(kTask);
        // Built with the job's own key encoder, so the queued reply sits on the exact path of the
        // audio PUT.
        const QByteArray audioRoute = "/" + OssManager::encodeKeyPath(kAudioName).toLatin1();
        // Accepts the submission and answers the first poll with PENDING.
        auto standardStart = [&] {
            f.speech.accept(kTask);
            f.speech.status(kTask, QStringLiteral("PENDING"));
        };
        // The SUCCEEDED answer carries the given results entry, so each result row only has to
        // choose the entry and the download's reply.
        auto succeededWith = [&](const QJsonObject &entry) {
            standardStart();
            speech.enqueue(task, json(200, S::statusReply(kTask, QStringLiteral("SUCCEEDED"), QJsonArray{entry})));
        };
        // A results entry pointing at the given URL with a succeeded subtask.
        auto resultEntry = [&](const QString &url) {
            return QJsonObject{{QStringLiteral("transcription_url"), url},
                               {QStringLiteral("subtask_status"), QStringLiteral("SUCCEEDED")}};
        };

        switch (road) {
        case Case::Success:
            f.speech.accept(kTask);
            f.speech.status(kTask, QStringLiteral("PENDING"));
            // PENDING, RUNNING and then SUCCEEDED account for the three status GETs in
            // requestsOfAGoodRun.
            f.speech.status(kTask, QStringLiteral("RUNNING"));
            f.speech.succeed(kTask, goodResult());
            break;
        case Case::WrongContentType: {
            // Every reply carries a wrong Content-Type, and the row still expects full success, so
            // the job parses bodies whatever their type.
            speech.enqueue(S::kSubmitPath, FakeHttpServer::text(200, S::submissionReply(kTask), "text/html"));
            speech.enqueue(task, FakeHttpServer::text(200, S::statusReply(kTask, "PENDING"), "text/html"));
            speech.enqueue(task, FakeHttpServer::text(200, S::statusReply(kTask, "RUNNING"), "image/png"));
            speech.enqueue(task, FakeHttpServer::text(
                                     200, S::statusReply(kTask, "SUCCEEDED",
                                                         QJsonArray{resultEntry(f.speech.resultUrl(kTask))}),
                                     "text/plain"));
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::text(200, goodResult(), "application/octet-stream"));
            break;
        }
        case Case::Failed:
            standardStart();
            f.speech.status(kTask, QStringLiteral("FAILED"));
            break;
        case Case::FailedWithCause: {
            standardStart();
            // The service's code and message in the output object end up in parentheses after the
            // status in the error text.
            QJsonObject output{{QStringLiteral("task_id"), kTask},
                               {QStringLiteral("task_status"), QStringLiteral("FAILED")},
                               {QStringLiteral("code"), QStringLiteral("InvalidFile.DecodeFailed")},
                               {QStringLiteral("message"), QStringLiteral("The audio file cannot be decoded.")}};
            speech.enqueue(task, json(200, QJsonDocument(QJsonObject{{QStringLiteral("output"), output}}).toJson()));
            break;
        }
        case Case::FailedWithFileCause: {
            standardStart();
            // Here the cause sits in the file's own entry, not in the output object.
            const QJsonObject entry{{QStringLiteral("subtask_status"), QStringLiteral("FAILED")},
                                    {QStringLiteral("code"), QStringLiteral("InvalidFile.NoAudio")},
                                    {QStringLiteral("message"), QStringLiteral("No audio.")}};
            speech.enqueue(task, json(200, S::statusReply(kTask, QStringLiteral("FAILED"), QJsonArray{entry})));
            break;
        }
        case Case::UploadXml403:
            // The XML body's code and message appear in the error text after "Upload failed: ".
            f.storage.server().enqueue(audioRoute, FakeStorage::error(403, "SignatureDoesNotMatch", "bad"));
            break;
        case Case::Upload401: f.storage.server().enqueue(audioRoute, FakeHttpServer::text(401, "")); break;
        case Case::Upload500: f.storage.server().enqueue(audioRoute, FakeHttpServer::text(500, "oops")); break;
        // A refused URL, so the connection fails before any HTTP exchange.
        case Case::UploadRefused: f.job->setStorageBase(f.storage.server().refusedUrl()); break;
        case Case::UploadStall: {
            FakeHttpServer::Reply stall;
            stall.stall = true;
            f.storage.server().enqueue(audioRoute, stall);
            break;
        }
        case Case::UploadRedirect: {
            FakeHttpServer::Reply moved = FakeHttpServer::text(302, "");
            // The Location points to another path on the same server; the row expects the 302
            // itself as the error.
            moved.headers = {{"Location", f.storage.server().url("/moved.mp3").toLatin1()}};
            f.storage.server().enqueue(audioRoute, moved);
            break;
        }
        case Case::SubmitRefused: f.job->setSpeechService(speech.refusedUrl()); break;
        case Case::SubmitStall: {
            FakeHttpServer::Reply stall;
            stall.stall = true;
            speech.enqueue(S::kSubmitPath, stall);
            break;
        }
        case Case::Submit401: speech.enqueue(S::kSubmitPath, FakeHttpServer::text(401, "no")); break;
        case Case::Submit500: speech.enqueue(S::kSubmitPath, json(500, "{}")); break;
        case Case::SubmitGarbage: speech.enqueue(S::kSubmitPath, json(200, "<html>hello</html>")); break;
        case Case::SubmitTruncated:
            // The submission answer is cut after 10 bytes.
            speech.enqueue(S::kSubmitPath, FakeHttpServer::cutShort(S::submissionReply(kTask), 10, false));
            break;
        case Case::SubmitRedirect: {
            FakeHttpServer::Reply moved = FakeHttpServer::text(302, "");
            // Another origin; the check after the run proves the job never contacted it.
            moved.headers = {{"Location", otherHost.url(QString::fromLatin1(S::kSubmitPath)).toLatin1()}};
            speech.enqueue(S::kSubmitPath, moved);
            break;
        }
        case Case::SubmitServiceError:
            speech.enqueue(S::kSubmitPath,
                           json(401, S::errorReply(QStringLiteral("InvalidApiKey"),
                                                   QStringLiteral("Invalid API-key provided."))));
            break;
        case Case::SubmitEmptyTaskId: speech.enqueue(S::kSubmitPath, json(200, S::submissionReply(QString()))); break;
        case Case::SubmitNumberTaskId:
            speech.enqueue(S::kSubmitPath, json(200, "{\"output\":{\"task_id\":42}}"));
            break;
        // One status query stalls, and the next poll still sees the task succeed.
        case Case::StatusStall: {
            standardStart();
            FakeHttpServer::Reply stall;
            stall.stall = true;
            speech.enqueue(task, stall);
            f.speech.succeed(kTask, goodResult());
            break;
        }
        case Case::Status401:
            standardStart();
            speech.enqueue(task, FakeHttpServer::text(401, ""));
            break;
        case Case::Status429:
            standardStart();
            // A 429 with a proper error body is still treated as a passing fault and asked again.
            speech.enqueue(task, json(429, S::errorReply(QStringLiteral("Throttling"),
                                                         QStringLiteral("Requests throttling triggered."))));
            f.speech.succeed(kTask, goodResult());
            break;
        case Case::Status500:
            standardStart();
            speech.enqueue(task, FakeHttpServer::text(500, "busy"));
            f.speech.succeed(kTask, goodResult());
            break;
        case Case::Status503:
            standardStart();
            speech.enqueue(task, FakeHttpServer::text(503, "busy"));
            speech.enqueue(task, FakeHttpServer::text(503, "busy"));
            f.speech.succeed(kTask, goodResult());
            break;
        case Case::StatusTruncated:
            standardStart();
            speech.enqueue(task, FakeHttpServer::cutShort(S::statusReply(kTask, "RUNNING"), 12, false));
            f.speech.succeed(kTask, goodResult());
            break;
        case Case::StatusRedirect: {
            standardStart();
            // Another port is another origin: the API key must not follow.
            FakeHttpServer::Reply moved = FakeHttpServer::text(302, "");
            moved.headers = {{"Location", otherHost.url(QString::fromLatin1(task)).toLatin1()}};
            speech.enqueue(task, moved);
            break;
        }
        case Case::StatusServiceError:
            standardStart();
            // A 200 whose body is a service error reply ends the job with that error's code and
            // message.
            speech.enqueue(task, json(200, S::errorReply(QStringLiteral("Throttling"),
                                                         QStringLiteral("Requests throttling triggered."))));
            break;
        case Case::StatusGarbageKeepsPolling:
            f.speech.accept(kTask);
            // route answers every poll the same way, unlike enqueue's one-off replies.
            speech.route(task, json(200, "this is not json"));
            f.job->setPollBudget(300);
            break;
        case Case::ResultMissing:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            break;
        case Case::ResultStall: {
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            FakeHttpServer::Reply stall;
            stall.stall = true;
            speech.enqueue(S::resultPath(kTask), stall);
            break;
        }
        case Case::ResultGarbage:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            // Valid JSON that is not a result object is rejected as a wrong format.
            speech.enqueue(S::resultPath(kTask), json(200, "[1,2,3]"));
            break;
        case Case::ResultTruncated:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::cutShort(goodResult(), 40, false));
            break;
        case Case::ResultBusyThenServed:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            // 503, then 502, then the real result on the third fetch.
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::text(503, "busy"));
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::text(502, "busy"));
            speech.enqueue(S::resultPath(kTask), json(200, goodResult()));
            break;
        case Case::ResultDroppedThenServed:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            // The first download is cut after 40 bytes, and the second one serves the whole
            // result.
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::cutShort(goodResult(), 40, false));
            speech.enqueue(S::resultPath(kTask), json(200, goodResult()));
            break;
        case Case::ResultBusyToTheEnd:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            speech.route(S::resultPath(kTask), FakeHttpServer::text(503, "busy"));
            f.job->setResultBudget(600);
            break;
        case Case::ResultTooLarge:
            succeededWith(resultEntry(f.speech.resultUrl(kTask)));
            // The endless reply combined with a 200-byte limit must end in the size error.
            speech.enqueue(S::resultPath(kTask), FakeHttpServer::endlessReply());
            f.job->setResultLimit(200);
            break;
        case Case::ResultFileUrl: {
            QFile secret(f.dir.filePath(QStringLiteral("local.json")));
            secret.open(QIODevice::WriteOnly);
            secret.write(goodResult());
            secret.close();
            succeededWith(resultEntry(QUrl::fromLocalFile(secret.fileName()).toString()));
            break;
        }
        case Case::ResultNoResults:
            standardStart();
            // SUCCEEDED with no results at all.
            f.speech.status(kTask, QStringLiteral("SUCCEEDED"));
            break;
        case Case::ResultSubtaskFailed:
            succeededWith(QJsonObject{{QStringLiteral("subtask_status"), QStringLiteral("FAILED")},
                                      {QStringLiteral("code"), QStringLiteral("InvalidFile.DecodeFailed")},
                                      {QStringLiteral("message"), QStringLiteral("The audio file cannot be decoded.")}});
            break;
        case Case::ResultNoWords:
            standardStart();
            // A sentence with no words still gives a complete run with an empty SRT that is
            // uploaded.
            f.speech.succeed(kTask, S::resultFile({S::sentence(QJsonArray())}));
            break;
        case Case::SrtUploadFails:
            standardStart();
            f.speech.succeed(kTask, goodResult());
            // Only the SRT's upload path is refused; the audio PUT and DELETE succeed.
            f.storage.server().enqueue("/upload/u42/job1.srt", FakeStorage::error(403, "AccessDenied", "no"));
            break;
        }

        QVERIFY(f.run());
        QCOMPARE(f.events.join(QLatin1Char(' ')), events);
        // The error check: an empty column without an error event allows no error; otherwise
        // exactly one error must start with the column's text.
        if (error.isEmpty() && !events.contains(QLatin1String("error"))) {
            QVERIFY(f.errors.isEmpty());
        } else {
            QCOMPARE(f.errors.size(), 1);
            QVERIFY2(f.errors.first().startsWith(error), qPrintable(f.errors.first()));
        }
        QStringList calls = f.storage.calls();
        QCOMPARE(calls.join(QLatin1Char('|')), storageCalls);
        for (const FakeHttpServer::Request &r : f.storage.requests())
            QVERIFY(f.storage.signatureMatches(r));
        QVERIFY(otherHost.requests().isEmpty());

        // The SRT exists exactly when srtFile was reported, except in the upload-failure row,
        // which keeps its file without that signal.
        const bool reported = events.contains(QLatin1String("srtFile"));
        if (road == Case::SrtUploadFails)
            QVERIFY(QFile::exists(f.srtPath()));
        else
            QCOMPARE(QFile::exists(f.srtPath()), reported);
        // Content is compared whenever the SRT stage was reached; the no-words row is checked for
        // an empty file instead.
        if (events.startsWith(QLatin1String("status status uploaded status srtFile")) && road != Case::ResultNoWords) {
            QFile srt(f.srtPath());
            QVERIFY(srt.open(QIODevice::ReadOnly));
            QCOMPARE(srt.readAll(), QByteArray(kGoodSrt));
        }
        if (road == Case::ResultNoWords) {
            QCOMPARE(QFileInfo(f.srtPath()).size(), qint64(0));
        }
    }

    // The requests of a good run, the submission's headers and body.
    void requestsOfAGoodRun()
    {
        Fixture f;
        f.speech.accept(kTask);
        f.speech.status(kTask, QStringLiteral("PENDING"));
        f.speech.status(kTask, QStringLiteral("RUNNING"));
        f.speech.succeed(kTask, goodResult());
        QSignalSpy uploaded(f.job.get(), &SpeechTranscriber::uploadCompleted);
        QSignalSpy srt(f.job.get(), &SpeechTranscriber::srtGenerated);
        QVERIFY(f.run());

        // One POST, three status GETs for PENDING, RUNNING and SUCCEEDED, and one result GET.
        QCOMPARE(f.speechCalls(), (QStringList{"POST /api/v1/services/audio/asr/transcription",
                                               "GET /api/v1/tasks/task-7", "GET /api/v1/tasks/task-7",
                                               "GET /api/v1/tasks/task-7", "GET /results/task-7.json"}));
        QCOMPARE(uploaded.size(), 1);
        // uploadCompleted carries the encoded public URL and then the plain key.
        QCOMPARE(uploaded.first().at(0).toString(), f.audioUrl());
        QCOMPARE(uploaded.first().at(1).toString(), kAudioName);
        QCOMPARE(srt.size(), 1);
        QCOMPARE(srt.first().at(0).toString(), f.srtPath());

        const FakeHttpServer::Request &post = f.speech.server().requests().first();
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer sk-0123456789abcdef0123456789abcdef"));
        QCOMPARE(post.header("X-DashScope-Async"), QByteArray("enable"));
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        QCOMPARE(body.value("model").toString(), QStringLiteral("paraformer-v2"));
        // The only file submitted is the uploaded audio's URL.
        QCOMPARE(body.value("input").toObject().value("file_urls").toArray(), QJsonArray{f.audioUrl()});
        const QJsonObject parameters = body.value("parameters").toObject();
        QCOMPARE(parameters.value("channel_id").toArray(), QJsonArray{0});
        // All eight hints are sent, even though the options name "zh".
        QCOMPARE(parameters.value("language_hints").toArray(),
                 QJsonArray({"zh", "en", "ja", "yue", "ko", "de", "fr", "ru"}));
        QCOMPARE(parameters.value("vocabulary_id").toString(), QStringLiteral("vocab-1234"));
        // The submission body is indented JSON.
        QVERIFY(post.body.contains("\n    \"")); // indented
        const FakeHttpServer::Request &status = f.speech.server().requests().at(1);
        QCOMPARE(status.header("Authorization"), post.header("Authorization"));
        // The status queries carry the key, but the result download carries no Authorization
        // header at all.
        QVERIFY(f.speech.server().requests().last().header("Authorization").isEmpty());
    }

    // The task id is one path segment.
    void taskIdIsEncoded()
    {
        Fixture f;
        // A slash and a space in the id must become %2F and %20 in one path segment.
        const QString odd = QStringLiteral("a/b c");
        f.speech.server().enqueue(S::kSubmitPath, json(200, S::submissionReply(odd)));
        f.speech.server().enqueue("/api/v1/tasks/a%2Fb%20c", json(200, S::statusReply(odd, "FAILED")));
        QVERIFY(f.run());
        // The FAILED reply is queued only on the encoded path, so reaching it proves the encoding.
        QCOMPARE(f.errors, QStringList{QStringLiteral("Task failed with status: FAILED")});
    }

    void budgetRunsOut()
    {
        Fixture f;
        f.speech.accept(kTask);
        // Every poll answers RUNNING, so only the 300 ms budget can end the job.
        f.speech.server().route(S::taskPath(kTask), json(200, S::statusReply(kTask, "RUNNING")));
        f.job->setPollBudget(300);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(f.run());
        // The run ends well within 3 s, and the timeout message is the same fixed text whatever
        // the budget.
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(f.errors, QStringList{QStringLiteral("语音识别超时（10分钟）")});
        QVERIFY(f.speechCalls().size() > 3);
        // The uploaded audio is still deleted after a timeout.
        QCOMPARE(f.storage.calls().last(), QStringLiteral("DELETE 片段 1.mp3"));
    }

    // A service that keeps failing the status query is asked less and less
    // often, and the budget still ends the job.
    void failingStatusBacksOff()
    {
        Fixture f;
        f.speech.accept(kTask);
        f.speech.server().route(S::taskPath(kTask), FakeHttpServer::text(503, "busy"));
        f.job->setPollInterval(50);
        f.job->setPollBudget(1600);
        QVERIFY(f.run());
        QCOMPARE(f.errors, QStringList{QStringLiteral("语音识别超时（10分钟）")});
        // 50 ms apart that would be some 30 queries; growing pauses give a few.
        const int queries = f.speechCalls().size() - 1;
        QVERIFY2(queries >= 3 && queries <= 7, qPrintable(QString::number(queries)));
        QCOMPARE(f.storage.calls().last(), QStringLiteral("DELETE 片段 1.mp3"));
    }

    // The result download has its own time budget: a task that succeeds as
    // the status budget runs out still gets its result, and a result that
    // drips in is cut off when the download's own budget is spent.
    void resultBudget_data()
    {
        QTest::addColumn<int>("statusDelayMs");
        QTest::addColumn<FakeHttpServer::Reply>("result");
        QTest::addColumn<int>("resultBudgetMs");
        QTest::addColumn<QString>("error"); // start of the one error; empty: none

        // The first row's status answer comes at about 900 ms and the result at about 1500 ms,
        // past the 1200 ms poll budget, so only a separate result budget lets it finish.
        FakeHttpServer::Reply late = json(200, goodResult());
        late.delayMs = 600;
        QTest::newRow("late success, result fetched") << 900 << late << 30000 << QString();
        // The dripping result cannot complete within the 800 ms result budget.
        QTest::newRow("dripping result cut by its budget")
            << 0 << FakeHttpServer::drip(goodResult(), 4, 100) << 800
            << QStringLiteral("Download failed: no complete answer within");
    }

    void resultBudget()
    {
        QFETCH(int, statusDelayMs);
        QFETCH(FakeHttpServer::Reply, result);
        QFETCH(int, resultBudgetMs);
        QFETCH(QString, error);
        Fixture f;
        f.speech.accept(kTask);
        QJsonObject entry{{QStringLiteral("transcription_url"), f.speech.resultUrl(kTask)},
                          {QStringLiteral("subtask_status"), QStringLiteral("SUCCEEDED")}};
        FakeHttpServer::Reply succeeded
            = json(200, S::statusReply(kTask, QStringLiteral("SUCCEEDED"), QJsonArray{entry}));
        succeeded.delayMs = statusDelayMs;
        f.speech.server().enqueue(S::taskPath(kTask), succeeded);
        f.speech.server().enqueue(S::resultPath(kTask), result);
        f.job->setTimeouts(5000, 1500);
        // The same 1200 ms poll budget for both rows; only the result budget differs between them.
        f.job->setPollBudget(1200);
        f.job->setResultBudget(resultBudgetMs);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(f.run());
        // Both rows end within 8 s, well short of the first row's 30 s result budget.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        if (error.isEmpty()) {
            QCOMPARE(f.errors, QStringList());
            QCOMPARE(TestSupport::readBytes(f.srtPath()), QByteArray(kGoodSrt));
        } else {
            QCOMPARE(f.errors.size(), 1);
            QVERIFY2(f.errors.first().startsWith(error), qPrintable(f.errors.first()));
            // A cut download leaves no SRT file behind.
            QVERIFY(!QFile::exists(f.srtPath()));
        }
        QCOMPARE(f.storage.calls().last(), QStringLiteral("DELETE 片段 1.mp3"));
    }

    // Without a configured vocabulary the submission names none.
    void vocabularyOnlyWhenSet_data()
    {
        QTest::addColumn<QString>("vocabulary");
        QTest::newRow("set") << "vocab-1234";
        QTest::newRow("none") << "";
    }

    void vocabularyOnlyWhenSet()
    {
        QFETCH(QString, vocabulary);
        Fixture f;
        f.job->setVocabularyId(vocabulary);
        f.speech.accept(kTask);
        f.speech.succeed(kTask, goodResult());
        QVERIFY(f.run());
        const QJsonObject parameters =
            QJsonDocument::fromJson(f.speech.server().requests().first().body).object().value("parameters").toObject();
        // vocabulary_id is sent only when non-empty, and the value read back is empty when it is
        // missing.
        QCOMPARE(parameters.contains("vocabulary_id"), !vocabulary.isEmpty());
        QCOMPARE(parameters.value("vocabulary_id").toString(), vocabulary);
        QCOMPARE(parameters.value("language_hints").toArray().size(), 8);
    }

    // A retry after a failed upload starts clean and submits the new address.
    void retryAfterFailedUpload()
    {
        Fixture f;
        const QByteArray audioRoute = "/" + OssManager::encodeKeyPath(kAudioName).toLatin1();
        // The audio PUT is refused once, so the first run stops before any speech call.
        f.storage.server().enqueue(audioRoute, FakeStorage::error(403, "AccessDenied", "no"));
        QVERIFY(f.run());
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.speechCalls().isEmpty());

        f.speech.accept(kTask);
        f.speech.succeed(kTask, goodResult());
        QVERIFY(f.run());
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.events.join(' '), QStringLiteral("status status uploaded status srtFile srt task recognition finished"));
        // The failed first run still deletes its audio, and the second run repeats the whole good
        // sequence on the same object.
        QCOMPARE(f.storage.calls().join('|'), QStringLiteral("PUT 片段 1.mp3|DELETE 片段 1.mp3|PUT 片段 1.mp3|"
                                                             "PUT upload/u42/job1.srt|DELETE 片段 1.mp3"));
    }

    void translation_data()
    {
        QTest::addColumn<bool>("bilingual");
        // 0: no fault; 1: the translator's hosts refuse connections; 2: every translate call is
        // answered with 429.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("srt");
        QTest::addColumn<QString>("failure"); // start of the translation's failure; empty: none
        // Two-language output keeps each source line and adds the fake translator's "en:" line
        // under it.
        QTest::newRow("bilingual") << true << 0
                                   << QByteArray("1\n00:00:00,000 --> 00:00:01,000\n你好\nen:你好\n\n"
                                                 "2\n00:00:01,000 --> 00:00:02,000\nworld again\nen:world again\n\n"
                                                 "3\n00:00:02,500 --> 00:00:03,000\n第二句\nen:第二句\n")
                                   << "";
        // Without the two-language flag, each cue holds only the translated line.
        QTest::newRow("translation only") << false << 0
                                          << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nen:你好\n\n"
                                                        "2\n00:00:01,000 --> 00:00:02,000\nen:world again\n\n"
                                                        "3\n00:00:02,500 --> 00:00:03,000\nen:第二句\n")
                                          << "";
        // Nothing translated: the recognition stands as one language and the
        // failure is told, never passed off as a translation.
        QTest::newRow("refused translator keeps the source")
            << true << 1 << QByteArray(kGoodSrt) << "字幕翻译过程中出错: ";
        QTest::newRow("every batch throttled keeps the source")
            << false << 2 << QByteArray(kGoodSrt) << "字幕翻译过程中出错: 服务器返回 HTTP 429";
    }

    void translation()
    {
        QFETCH(bool, bilingual);
        QFETCH(int, fault);
        QFETCH(QByteArray, srt);
        QFETCH(QString, failure);
        ConfigRestore restore;
        FakeTranslator translator;
        translator.install();
        Fixture f;
        if (fault == 1) {
            AppConfig config = AppConfig::current();
            // Both the token host and the translate endpoint point at refused URLs on the speech
            // fake.
            config.bingTokenHost = f.speech.server().refusedUrl();
            config.bingEndpoint = f.speech.server().refusedUrl(QStringLiteral("/translate"));
            AppConfig::set(config);
        } else if (fault == 2) {
            // Only calls of the Translate kind are changed; token calls keep their normal replies.
            translator.setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
                if (call.kind == FakeTranslator::Kind::Translate)
                    reply = FakeHttpServer::text(429, "{\"error\":{\"code\":429001}}", "application/json");
            });
        }
        QStringList failures;
        // translationFailed is not among watch's connections, so it is recorded here; it must come
        // before srtFile.
        connect(f.job.get(), &SpeechTranscriber::translationFailed, &f, [&](const QString &e) {
            f.events << "translationFailed";
            failures << e;
        });
        f.job->setRecognitionOptions(QStringLiteral("英语"), true, bilingual, false, QStringLiteral("zh"));
        f.speech.accept(kTask);
        f.speech.succeed(kTask, goodResult());
        QVERIFY(f.run());
        // A failed translation never raises errorOccurred; the job goes on with the source SRT.
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.events.join(' '), failure.isEmpty()
                     ? QStringLiteral("status status uploaded status srtFile srt task recognition finished")
                     : QStringLiteral("status status uploaded status translationFailed srtFile srt task recognition "
                                      "finished"));
        QCOMPARE(failures.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QVERIFY2(failures.first().startsWith(failure), qPrintable(failures.first()));
        QFile file(f.srtPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), srt);
        // The intermediate translation file is gone after every row, the failed ones included.
        QVERIFY(!QFile::exists(f.dir.path() + QStringLiteral("///tttemp.srt")));
        // A single SRT upload, whether or not the translation worked.
        QCOMPARE(f.storage.calls().join('|'),
                 QStringLiteral("PUT 片段 1.mp3|PUT upload/u42/job1.srt|DELETE 片段 1.mp3"));
    }

    // The final SRT cannot be written (a folder in its place): the message
    // names it as the user knows it, though the job joins "//" to a data
    // folder that ends in "/".
    void unwritableSrtIsNamedCleanly_data()
    {
        QTest::addColumn<bool>("translate");
        QTest::newRow("recognition") << false;
        QTest::newRow("translation") << true;
    }

    void unwritableSrtIsNamedCleanly()
    {
        QFETCH(bool, translate);
        ConfigRestore restore;
        FakeTranslator translator;
        translator.install();
        Fixture f;
        // mkpath makes a folder exactly where the SRT should go, so writing it must fail.
        QVERIFY(QDir().mkpath(f.srtPath()));
        f.job->setRecognitionOptions(QStringLiteral("英语"), translate, false, false, QStringLiteral("zh"));
        f.speech.accept(kTask);
        f.speech.succeed(kTask, goodResult());
        QVERIFY(f.run());
        QCOMPARE(f.errors, QStringList{QStringLiteral("生成字幕文件失败: 无法写入 %1（同名的是一个文件夹）")
                                           .arg(f.dir.filePath(QStringLiteral("job1.srt")))});
        QVERIFY(QFileInfo(f.srtPath()).isDir());
    }

    // Quitting while the job polls: the destructor returns quickly, the audio
    // object is still removed and nothing is emitted. The job lives on a
    // thread of its own here, so that this thread keeps serving the fakes.
    void destroyWhilePolling()
    {
        Fixture f;
        // The fixture's own job is dropped; the job under test is created on the owner thread
        // instead.
        f.job.reset();
        f.speech.accept(kTask);
        f.speech.server().route(S::taskPath(kTask), json(200, S::statusReply(kTask, "RUNNING")));
        // These flags are shared between this thread and the owner thread.
        std::atomic_bool polling{false};
        std::atomic_bool destroyed{false};
        std::atomic<qint64> destroyMs{-1};
        QStringList emitted;
        const QString speechBase = f.speech.baseUrl();
        const QString storageBase = f.storage.baseUrl();
        QThread *owner = QThread::create([&] {
            auto *job = new SpeechTranscriber;
            f.configure(job, speechBase, storageBase);
            // A 60 s budget, so only the deletion can end the polling.
            job->setPollBudget(60000);
            QObject::connect(job, &SpeechTranscriber::statusUpdated, &f,
                             [&](const QString &s) { emitted << s; }, Qt::QueuedConnection);
            QObject::connect(job, &SpeechTranscriber::errorOccurred, &f,
                             [&](const QString &s) { emitted << s; }, Qt::QueuedConnection);
            QObject::connect(job, &QThread::finished, &f, [&] { emitted << "finished"; }, Qt::QueuedConnection);
            job->start();
            // The owner thread waits until this thread has seen enough polls before deleting the
            // job.
            while (!polling)
                QThread::msleep(5);
            QElapsedTimer timer;
            timer.start();
            // The deletion is timed, since it must not wait for the poll budget.
            delete job;
            destroyMs = timer.elapsed();
            destroyed = true;
        });
        owner->start();
        QElapsedTimer guard;
        guard.start();
        while (!destroyed && guard.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Three calls are the POST plus two status polls, so the job is surely inside its
            // polling loop.
            if (f.speechCalls().size() >= 3)
                polling = true;
        }
        // The fakes keep being served in the loop above until the owner thread has deleted the
        // job.
        owner->wait();
        delete owner;
        QVERIFY(destroyed);
        QVERIFY2(destroyMs < 1000, qPrintable(QString::number(destroyMs)));
        QCOMPARE(f.storage.calls().last(), QStringLiteral("DELETE 片段 1.mp3"));
        const int before = emitted.size();
        // 100 ms for any late queued signal to arrive; the count must not change.
        QTest::qWait(100);
        // Only the three status lines from before the abort.
        QCOMPARE(emitted.size(), before);
        QVERIFY(!emitted.contains(QLatin1String("finished")));
        QVERIFY(emitted.size() <= 3);
    }
};

CAPLUME_TEST_MAIN(TestSpeechTranscriber)
#include "tst_speechtranscriber.moc"
