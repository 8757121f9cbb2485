// Every road that fetches something over HTTP against answers that are too
// large for what it fetches: an answer that never ends, one that announces
// more than the road takes, and one that brings more without announcing it.
// The request fails, nothing is kept or written, what was held before stays;
// an answer just within the road's limit is still taken.
#include "tests/support/fakehttpserver.h"
#include "tests/support/fakespeechservice.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "account/processdialog.h"
#include "account/upgradedialog.h"
#include "core/appconfig.h"
#include "speech/basetranslator.h"
#include "speech/ossmanager.h"
#include "speech/speechtranscriber.h"
#include "style/templaterules.h"
#include "widgets/pushbutton.h"

namespace {

// Each value names one place in the program that fetches over HTTP and caps the size of the answer
// it accepts.
enum class Caller {
    TemplateList,
    UserTemplates,
    TemplatePicture,
    UpdateDescription,
    Avatar,
    BingTranslation,
    GoogleTranslation,
    SpeechSubmission,
    StorageUpload,
    StorageDelete,
};

// Endless never ends the answer, OverWithLength announces a length over the limit,
// OverWithoutLength sends too much with no length, and WithinLimit sends a valid answer 64 KiB
// under the limit.
enum class Fault { Endless, OverWithLength, OverWithoutLength, WithinLimit };

// Pre-written into the files a road would replace, so a refused answer can be shown to have left
// them unchanged.
const QByteArray kOld = "held before";

// A 4 by 3 red PNG, used as the valid head of the picture answers.
QByteArray png()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A valid answer grown to `size` bytes by what its reader skips.
QByteArray grown(QByteArray head, const QByteArray &tail, qint64 size, char filler)
{
    // Padding sits between head and tail. For example, with a head of 10 bytes, a tail of 5 and a
    // size of 100, 85 filler bytes are inserted. When head and tail already reach the size, no
    // filler is added and the result is longer than the size.
    const qint64 fill = qMax<qint64>(0, size - head.size() - tail.size());
    head += QByteArray(int(fill), filler);
    return head + tail;
}

// The defaults describe a refused answer that left everything in place. Roads that cannot check
// the kept state leave kept as true.
struct Outcome
{
    bool taken = false;  // the answer was used
    QString failure;     // the road's own failure text, when it has one
    bool kept = true;    // what was held before is unchanged
};

// One road's limit, the valid answer it expects, and a run against a server.
struct Road
{
    // The road's own cap in bytes; the test's answer sizes are taken 64 KiB on either side of it.
    qint64 limit = 0;
    QByteArray path;
    // Builds a valid answer of exactly the given size.
    std::function<QByteArray(qint64 size)> answer;
    // Runs the fetch against the server and reports the outcome. It is left empty for the speech
    // submission, which the test drives itself.
    std::function<Outcome(FakeHttpServer &server, const QString &folder)> run;
    // When true, the road's failure text must contain the limit as a number.
    bool namesFailure = false;
};

// The padding goes inside an XML comment, so the list still parses to its single item "big" at any
// size.
QByteArray templateList(qint64 size)
{
    return grown("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><xmlversion>3</xmlversion><datalist>"
                 "<item><name>big</name></item></datalist><!--",
                 "--></root>", size, ' ');
}

// Writes kOld into the cache first. The answer counts as taken only if the batch is ok with
// exactly one record, and as kept only if the cache still holds kOld.
Outcome fetchList(FakeHttpServer &server, const QString &folder, const QByteArray &body)
{
    const QString cache = folder + QStringLiteral("/list.xml");
    TestSupport::writeBytes(cache, kOld);
    TemplateRules::ListJob job;
    job.url = server.url(QStringLiteral("/list"));
    job.body = body;
    job.folder = folder;
    job.cacheFile = cache;
    job.listTimeoutMs = 20000;
    TemplateBatch batch;
    TemplateRules::fetchList(job, batch);
    Outcome outcome;
    outcome.taken = batch.ok && batch.records.size() == 1;
    outcome.kept = TestSupport::readBytes(cache) == kOld;
    return outcome;
}

Outcome fetchPicture(FakeHttpServer &server, const QString &folder)
{
    const QString path = folder + QStringLiteral("/pic.png");
    TestSupport::writeBytes(path, kOld);
    // Fetches a single picture over the pre-written file. It counts as taken when the count
    // reports one picture written.
    const TemplateRules::PictureCount count
        = TemplateRules::fetchPictures({{server.url(QStringLiteral("/pic.png")), path, true}}, 20000, nullptr);
    Outcome outcome;
    outcome.taken = count.written == 1;
    outcome.kept = TestSupport::readBytes(path) == kOld;
    return outcome;
}

// Announces version 99.0.0, so that a taken description shows a new version. The padding sits in a
// comment before the closing tag.
QByteArray updateDescription(qint64 size)
{
    return grown("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Update><Platform Name=\"Linux\" LastVersion=\"99.0.0\">"
                 "<V Ver=\"99.0.0\" ReleaseDate=\"2026-12-01\" Lang=\"zh\" DLURL=\"http://h/a.deb\"><N Info=\"n\"/></V>"
                 "</Platform><!--",
                 "--></Update>\n", size, ' ');
}

// Points all three update hosts at the server's /a path, and restores the saved configuration
// before returning.
Outcome checkUpdate(FakeHttpServer &server, const QString &)
{
    const AppConfig saved = AppConfig::current();
    AppConfig config = saved;
    config.makerSite = server.url(QStringLiteral("/a"));
    config.productSite = server.url(QStringLiteral("/a"));
    config.makerSecondSite = server.url(QStringLiteral("/a/"));
    AppConfig::set(config);
    QDir().mkpath(processDialog::cacheFolder());
    TestSupport::writeBytes(UpgradeDialog::descriptionPath(), kOld);
    Outcome outcome;
    {
        UpgradeDialog dialog;
        dialog.setFetchTimeout(20000);
        // The check starts shortly after construction and asks the hosts in turn.
        QElapsedTimer clock;
        clock.start();
        // Polls until the dialog has finished asking its hosts, or 20 s have passed.
        while (dialog.checking() && clock.elapsed() < 20000)
            QTest::qWait(20);
        // The dialog's scope ends before the description file is read, so anything it writes on
        // destruction is included in the check.
        outcome.taken = dialog.hasNewVersion();
    }
    outcome.kept = TestSupport::readBytes(UpgradeDialog::descriptionPath()) == kOld;
    AppConfig::set(saved);
    return outcome;
}

// Trailing spaces are valid JSON whitespace, so the reply still parses at any size.
QByteArray bingReply(qint64 size)
{
    return grown("[{\"translations\":[{\"text\":\"hello\",\"to\":\"en\"}]}]", QByteArray(), size, ' ');
}

QByteArray googlePage(qint64 size)
{
    return grown("<html><body><div class=\"result-container\">hello</div><!--", "--></body></html>", size, ' ');
}

Outcome translate(FakeHttpServer &server, TranslatorType type)
{
    // The token request always succeeds, so only the translation answer itself is tested.
    server.route("/translate/auth", FakeHttpServer::text(200, "token"));
    TranslatorServices services;
    services.bingTokenHost = server.url();
    services.bingEndpoint = server.url();
    services.googlePage = server.url(QStringLiteral("/m"));
    std::unique_ptr<BaseTranslator> translator(
        createTranslator(type, 1, QStringLiteral("英语"), {}, services, nullptr));
    translator->timeoutMs = 20000;
    // One chunk with id "1" and text "你好". It counts as taken only if exactly that id comes back
    // as "hello".
    const ChunkResult result = translator->translateChunk({{QStringLiteral("1"), QStringLiteral("你好")}});
    Outcome outcome;
    outcome.taken = result.translated == 1 && result.texts.value(QStringLiteral("1")) == QLatin1String("hello");
    outcome.failure = result.failure;
    return outcome;
}

Outcome recognise(FakeHttpServer &storage, FakeSpeechService &speech, const QString &folder)
{
    const QString audio = folder + QStringLiteral("/a.mp3");
    TestSupport::writeBytes(audio, QByteArray(2000, 'a'));
    SpeechTranscriber job;
    job.setApiKey(QStringLiteral("sk-0123456789abcdef0123456789abcdef"));
    job.setAudioFile(audio);
    job.setUserId(QStringLiteral("u42"));
    job.setStorageConfig(QStringLiteral("oss-region.example"), QStringLiteral("id"), QStringLiteral("secret"),
                         QStringLiteral("bucket"), QString());
    job.setFileId(QStringLiteral("job1"));
    job.setRecognitionOptions(QStringLiteral("英语"), false, false, false, QStringLiteral("zh"));
    job.setSpeechService(speech.baseUrl());
    job.setStorageBase(storage.url());
    job.setAppDataPath(folder + QLatin1Char('/'));
    job.setTimeouts(20000, 20000);
    job.setPollInterval(20);
    job.setPollBudget(300);
    QStringList errors;
    // Errors arrive as signals on the job and are collected for the failure text.
    QObject::connect(&job, &SpeechTranscriber::errorOccurred, &job, [&errors](const QString &e) { errors << e; });
    job.start();
    QElapsedTimer clock;
    clock.start();
    // Events are pumped until the job finishes, or for 30 s at most.
    while (!job.isFinished() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    job.wait();
    // Delivers queued signals, such as a late error, before the outcome is read.
    QCoreApplication::processEvents();
    Outcome outcome;
    // A taken submission goes on to ask for the task's status.
    for (const FakeHttpServer::Request &r : speech.requests())
        outcome.taken = outcome.taken || r.path == FakeSpeechService::taskPath(QStringLiteral("t1"));
    outcome.failure = errors.join(QLatin1Char('\n'));
    return outcome;
}

Outcome storage(FakeHttpServer &server, const QString &folder, bool upload)
{
    OssManager oss("oss-region.example", "id", "secret", "bucket");
    oss.setBaseUrl(server.url());
    oss.setLimits(20000, 20000);
    // If initialization fails, the default Outcome is returned: not taken, kept unchanged.
    if (!oss.initialize())
        return Outcome();
    const QString path = folder + QStringLiteral("/up.mp3");
    TestSupport::writeBytes(path, QByteArray(1000, 'u'));
    Outcome outcome;
    outcome.taken = upload ? oss.uploadFile(path, QStringLiteral("up.mp3")) : oss.deleteObject(QStringLiteral("up.mp3"));
    outcome.failure = QString::fromStdString(oss.lastError());
    return outcome;
}

Road road(Caller caller)
{
    // Each road is aggregate-initialized in the order limit, path, answer, run, namesFailure.
    Road r;
    switch (caller) {
    case Caller::TemplateList:
        r = {TemplateRules::kListMaxBytes, "/list", templateList,
             [](FakeHttpServer &s, const QString &f) { return fetchList(s, f, QByteArray()); }};
        break;
    case Caller::UserTemplates:
        r = {TemplateRules::kListMaxBytes, "/list", templateList,
             [](FakeHttpServer &s, const QString &f) { return fetchList(s, f, "openid=u42"); }};
        break;
    case Caller::TemplatePicture:
        r = {TemplateRules::kPictureMaxBytes, "/pic.png",
             [](qint64 size) { return grown(png(), QByteArray(), size, '\0'); }, fetchPicture};
        break;
    case Caller::UpdateDescription:
        r = {UpgradeDialog::kDescriptionMaxBytes, "/a/kelo/kelo_check_update.xml", updateDescription, checkUpdate};
        break;
    case Caller::Avatar:
        r = {PushButton::kPhotoMaxBytes, "/face.png", [](qint64 size) { return grown(png(), QByteArray(), size, '\0'); },
             [](FakeHttpServer &s, const QString &) {
                 Outcome o;
                 o.taken = !PushButton::downloadPhoto(s.url(QStringLiteral("/face.png")), 20000).isNull();
                 return o;
             }};
        break;
    case Caller::BingTranslation:
        r = {BaseTranslator::kReplyMaxBytes, "/translate", bingReply,
             [](FakeHttpServer &s, const QString &) { return translate(s, TranslatorType::BING); }, true};
        break;
    case Caller::GoogleTranslation:
        r = {BaseTranslator::kReplyMaxBytes, "/m", googlePage,
             [](FakeHttpServer &s, const QString &) { return translate(s, TranslatorType::GOOGLE); }, true};
        break;
    case Caller::SpeechSubmission:
        r = {SpeechTranscriber::kReplyMaxBytes, FakeSpeechService::kSubmitPath,
             [](qint64 size) {
                 return grown(FakeSpeechService::submissionReply(QStringLiteral("t1")), QByteArray(), size, ' ');
             },
             nullptr, true};
        break;
    case Caller::StorageUpload:
    // Upload and delete share one route, one answer and one limit, and differ only in the
    // operation the run lambda calls.
    case Caller::StorageDelete: {
        const bool upload = caller == Caller::StorageUpload;
        r = {OssManager::kReplyMaxBytes, "/up.mp3",
             [](qint64 size) { return grown("<?xml version=\"1.0\"?><R/><!--", "-->", size, ' '); },
             [upload](FakeHttpServer &s, const QString &f) { return storage(s, f, upload); }, true};
        break;
    }
    }
    return r;
}

FakeHttpServer::Reply faulty(Fault fault, const QByteArray &body)
{
    switch (fault) {
    case Fault::Endless:
        // The endless reply is given only the first 64 KiB of the body.
        return FakeHttpServer::endlessReply(body.left(64 * 1024));
    case Fault::OverWithoutLength:
        return FakeHttpServer::withoutLength(body);
    case Fault::OverWithLength:
    // Both cases answer plainly with Content-Length; only the size of the body differs between
    // them.
    case Fault::WithinLimit:
        break;
    }
    return FakeHttpServer::text(200, body);
}

} // namespace

// Registered so that QFETCH can carry both enums as data columns.
Q_DECLARE_METATYPE(Caller)
Q_DECLARE_METATYPE(Fault)

class TestReplyLimits : public QObject
{
    Q_OBJECT

private slots:
    // Every translator created in these tests times out after 20 s.
    void initTestCase() { BaseTranslator::setDefaultTimeoutMs(20000); }

    void tooLargeAnswersAreRefused_data()
    {
        QTest::addColumn<Caller>("caller");
        QTest::addColumn<Fault>("fault");
        const QList<QPair<const char *, Caller>> callers = {
            {"template list", Caller::TemplateList},
            {"user templates", Caller::UserTemplates},
            {"template picture", Caller::TemplatePicture},
            {"update description", Caller::UpdateDescription},
            {"avatar", Caller::Avatar},
            {"bing", Caller::BingTranslation},
            {"google", Caller::GoogleTranslation},
            {"speech submission", Caller::SpeechSubmission},
            {"storage upload", Caller::StorageUpload},
            {"storage delete", Caller::StorageDelete},
        };
        const QList<QPair<const char *, Fault>> faults = {
            {"endless", Fault::Endless},
            {"over the limit, announced", Fault::OverWithLength},
            {"over the limit, unannounced", Fault::OverWithoutLength},
            {"within the limit", Fault::WithinLimit},
        };
        // 10 roads times 4 faults gives 40 rows.
        for (const auto &c : callers) {
            for (const auto &f : faults)
                QTest::addRow("%s: %s", c.first, f.first) << c.second << f.second;
        }
    }

    void tooLargeAnswersAreRefused()
    {
        QFETCH(Caller, caller);
        QFETCH(Fault, fault);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Road r = road(caller);
        // A valid answer sits 64 KiB below the road's limit; every faulty one sits 64 KiB above
        // it.
        const qint64 size = fault == Fault::WithinLimit ? r.limit - 64 * 1024 : r.limit + 64 * 1024;
        const QByteArray body = r.answer(size);
        // Confirms that the answer builder reached exactly the requested size, so the limit is
        // really crossed or respected.
        QCOMPARE(body.size(), size);

        FakeHttpServer server;
        FakeSpeechService speech;
        Outcome outcome;
        // The submission goes to the speech fake. The storage server answers every upload and
        // delete with an empty 200, and task t1 stays RUNNING.
        if (caller == Caller::SpeechSubmission) {
            server.setDefault(FakeHttpServer::text(200, QByteArray()));
            speech.server().route(r.path, faulty(fault, body));
            speech.status(QStringLiteral("t1"), QStringLiteral("RUNNING"));
            outcome = recognise(server, speech, dir.path());
        } else {
            server.route(r.path, faulty(fault, body));
            outcome = r.run(server, dir.path());
        }

        // An answer within the limit only has to be taken; the other checks do not apply.
        if (fault == Fault::WithinLimit) {
            QVERIFY2(outcome.taken, qPrintable(outcome.failure));
            return;
        }
        QVERIFY(!outcome.taken);
        QVERIFY(outcome.kept);
        if (r.namesFailure)
            QVERIFY2(outcome.failure.contains(QString::number(r.limit)), qPrintable(outcome.failure));
    }

    // Only web addresses are asked for a template list.
    void templateListOnlyFromTheWeb()
    {
        // A template list is asked for at a local file URL instead of a web address.
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("local.xml"));
        TestSupport::writeBytes(local, templateList(200));
        const QString cache = dir.filePath(QStringLiteral("cache.xml"));
        TemplateRules::ListJob job;
        job.url = QUrl::fromLocalFile(local).toString();
        job.folder = dir.path();
        job.cacheFile = cache;
        TemplateBatch batch;
        TemplateRules::fetchList(job, batch);
        QVERIFY(!batch.ok);
        QVERIFY(batch.records.isEmpty());
        // The refusal leaves no cache file behind.
        QVERIFY(!QFileInfo::exists(cache));
    }
};

CAPLUME_TEST_MAIN(TestReplyLimits)
#include "tst_replylimits.moc"
