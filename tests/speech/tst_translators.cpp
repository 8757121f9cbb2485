/*
 * Drives the Bing and Google translators through a fake HTTP service and checks the results
 * segment by segment. Each test builds subtitle data with numbered and makes a translator through
 * createTranslator, pointed at the fake's services. It then compares the translated texts with
 * expected, which applies the fake's own translation rule. The fake records each request as a Call
 * of a given Kind, so tests also check methods, paths, headers and batch contents, and setAdjust
 * lets a test rewrite the reply for chosen calls. init gives every test a fresh fake and a 5000 ms
 * default timeout, which some tests lower before making their translator.
 */
#include "tests/support/faketranslator.h"
#include "tests/support/testsupport.h"

#include "speech/bingtranslator.h"
#include "speech/googletranslator.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <memory>
#include <stdexcept>

namespace {

using Kind = FakeTranslator::Kind;

// Builds count segments numbered from 1, each starting at n*1000 and ending 500 later with text
// prefix plus n. For example, numbered(3) gives "seg 1" at 1000..1500 up to "seg 3" at 3000..3500.
// The batch tests treat segment n as key "n".
ASRData numbered(int count, const QString &prefix = QStringLiteral("seg "))
{
    QList<ASRDataSeg> segments;
    for (int i = 1; i <= count; ++i) {
        ASRDataSeg s;
        s.start_time = i * 1000;
        s.end_time = i * 1000 + 500;
        s.original_subtitle = prefix + QString::number(i);
        segments << s;
    }
    return ASRData(segments);
}

// Collects translated_subtitle in segment order, so a comparison also checks that each translation
// landed on its own segment.
QStringList translations(const ASRData &data)
{
    QStringList out;
    for (const ASRDataSeg &s : data.segments())
        out << s.translated_subtitle;
    return out;
}

// Wraps createTranslator with a batch size of 10 and the tests' default target name, and takes
// ownership of the returned pointer.
std::unique_ptr<BaseTranslator> make(TranslatorType type, const TranslatorServices &services,
                                     const QString &target = QStringLiteral("英语"),
                                     const std::atomic_bool *cancel = nullptr,
                                     const BaseTranslator::ProgressCallback &progress = {})
{
    return std::unique_ptr<BaseTranslator>(createTranslator(type, 10, target, progress, services, cancel));
}

// The batch holding "seg <n>".
bool holds(const FakeTranslator::Call &call, int n)
{
    // True when the recorded request carried segment n's source text. This picks out one batch
    // without knowing the order in which the threads sent them.
    return call.texts.contains(QStringLiteral("seg %1").arg(n));
}

// Texts of the segments from..to (1-based) as the fake translates them.
QStringList expected(int count, const QList<int> &untouched, const QString &marker = QString())
{
    // Segments in untouched get their source text back, or marker when one is given, and every
    // other segment gets the fake's translation into "en". For example, expected(3, {2}, "ERROR")
    // gives "en:seg 1", "ERROR", "en:seg 3".
    QStringList out;
    for (int i = 1; i <= count; ++i) {
        const QString source = QStringLiteral("seg %1").arg(i);
        if (untouched.contains(i))
            out << (marker.isEmpty() ? source : marker);
        else
            out << FakeTranslator::translationOf(source, QStringLiteral("en"));
    }
    return out;
}

// Segments 5 to 9 form the third batch of 25 (keys 5..9 in string order).
const QList<int> kThirdBatch = {5, 6, 7, 8, 9};

// A translator whose batches stand in for requests: one throws at once,
// the others take a while and count their ends.
class ThrowingTranslator : public BaseTranslator
{
public:
    // Built directly with empty services and no cancel flag, so translateChunk alone decides each
    // batch's outcome.
    ThrowingTranslator()
        : BaseTranslator(10, 10, QStringLiteral("英语"), {}, TranslatorServices(), nullptr)
    {
    }
    // The batch holding key "1" throws at once; with 25 segments that is the first of three
    // batches. The other two sleep 200 ms, count themselves in ended and echo their texts as
    // translated, so the test can see whether translate waited for them.
    ChunkResult translateChunk(const Batch &batch) override
    {
        if (batch.contains(QStringLiteral("1")))
            throw std::runtime_error("batch broke");
        QThread::msleep(200);
        ++ended;
        ChunkResult result;
        result.texts = batch;
        result.translated = batch.size();
        return result;
    }
    // Atomic because batches finish on pool threads.
    std::atomic_int ended{0};
};

} // namespace

// Each slot runs with the fresh fake from init; the _data slots feed the matching test one row at
// a time.
class TestTranslators : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cutBatches();
    void bingTranslates();
    void bingReplyReader_data();
    void bingReplyReader();
    void batchFaults_data();
    void batchFaults();
    void refusedConnection();
    void stalledBatchTimesOut();
    void everyBatchFailing();
    void tokenHeader_data();
    void tokenHeader();
    void unknownLanguage();
    void unsupportedInput();
    void redirects_data();
    void redirects();
    void googleExtraction_data();
    void googleExtraction();
    void googleTranslates();
    void googleFaults();
    void throwingBatchWaitsForTheOthers();
    void cancelStopsTheRequests();

private:
    // Replaced in init so that calls and adjustments from one test never reach the next.
    std::unique_ptr<FakeTranslator> m_fake;
};

void TestTranslators::init()
{
    m_fake.reset(new FakeTranslator);
    // A static default that a translator reads when it is made, so a test that lowers it must do
    // so before make.
    BaseTranslator::setDefaultTimeoutMs(5000);
}

void TestTranslators::cutBatches()
{
    BaseTranslator::Batch items;
    for (int i = 1; i <= 25; ++i)
        items.insert(QString::number(i), QString());
    // Batch entries come out in string order of their keys, so "10".."18" follow "1" and the
    // single-digit keys 5..9 end up together in the short last batch: 25 keys at size 10 give
    // batches of 10, 10 and 5.
    const QList<BaseTranslator::Batch> batches = BaseTranslator::cutBatches(items, 10);
    QCOMPARE(batches.size(), 3);
    QCOMPARE(batches.at(0).keys(), QStringList({"1", "10", "11", "12", "13", "14", "15", "16", "17", "18"}));
    QCOMPARE(batches.at(1).keys(), QStringList({"19", "2", "20", "21", "22", "23", "24", "25", "3", "4"}));
    QCOMPARE(batches.at(2).keys(), QStringList({"5", "6", "7", "8", "9"}));
    // 25 keys at size 5 give exactly five batches, and an empty batch gives none.
    QCOMPARE(BaseTranslator::cutBatches(items, 5).size(), 5);
    QVERIFY(BaseTranslator::cutBatches(BaseTranslator::Batch(), 10).isEmpty());
}

void TestTranslators::bingTranslates()
{
    QList<int> reported;
    QMutex lock;
    // The callback runs on pool threads, once per finished batch, so the list is guarded by a
    // mutex and sorted before comparing: three batches of 10, 10 and 5.
    auto translator = make(TranslatorType::BING, m_fake->services(), QStringLiteral("英语"), nullptr,
                           [&](const BaseTranslator::Batch &batch) {
                               QMutexLocker hold(&lock);
                               reported << batch.size();
                           });
    QCOMPARE(translator->batchSize, 10);
    const ASRData result = translator->translate(QVariant::fromValue(numbered(25)));
    QCOMPARE(translations(result), expected(25, {}));
    std::sort(reported.begin(), reported.end());
    QCOMPARE(reported, QList<int>({5, 10, 10}));

    const QList<FakeTranslator::Call> calls = m_fake->calls(Kind::Translate);
    QCOMPARE(calls.size(), 3);
    // One token request serves all three batches.
    QCOMPARE(m_fake->calls(Kind::Token).size(), 1);
    QList<QStringList> batches;
    // Every batch is a JSON POST with the target as "en" and the token from the token call in a
    // bearer header.
    for (const FakeTranslator::Call &call : calls) {
        batches << call.texts;
        QCOMPARE(call.request.method, QByteArray("POST"));
        QCOMPARE(call.request.target, QByteArray("/translate?to=en&api-version=3.0"));
        QCOMPARE(call.request.header("authorization"), QByteArray("Bearer fake-session-token"));
        QCOMPARE(call.request.header("content-type"), QByteArray("application/json"));
    }
    // Only the short batch and the one starting at key "1" are checked for their exact content.
    QVERIFY(batches.contains(QStringList({"seg 5", "seg 6", "seg 7", "seg 8", "seg 9"})));
    QVERIFY(batches.contains(QStringList({"seg 1", "seg 10", "seg 11", "seg 12", "seg 13", "seg 14", "seg 15",
                                          "seg 16", "seg 17", "seg 18"})));

    // A path in the QVariant is read as a file.
    const QString path = TestSupport::homeFolder() + QStringLiteral("/in.srt");
    // One SRT cue gives one segment, so exactly one text comes back.
    TestSupport::writeBytes(path, "1\n00:00:01,000 --> 00:00:02,000\nhello\n");
    QCOMPARE(translations(translator->translate(path)), QStringList({"en:hello"}));
}

void TestTranslators::bingReplyReader_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("texts"); // per key "1", "2", "3"; "-" for no entry
    QTest::addColumn<int>("translated");

    // Extra fields such as "to" are ignored.
    QTest::newRow("all") << QByteArray(R"([{"translations":[{"text":"a"}]},{"translations":[{"text":"b"}]},)"
                                       R"({"translations":[{"text":"c","to":"en"}]}])")
                         << QStringList({"a", "b", "c"}) << 3;
    // Entries map to keys by position; a key with no entry is marked ERROR, and only answered keys
    // count as translated.
    QTest::newRow("two for three") << QByteArray(R"([{"translations":[{"text":"a"}]},{"translations":[{"text":"b"}]}])")
                                   << QStringList({"a", "b", "ERROR"}) << 2;
    // An entry whose translations array is empty or missing counts as unanswered, and the later
    // entries keep their positions.
    QTest::newRow("empty translations") << QByteArray(R"([{"translations":[]},{},{"translations":[{"text":"c"}]}])")
                                        << QStringList({"ERROR", "ERROR", "c"}) << 1;
    // Anything that is not a usable JSON array yields no texts and zero translated; this covers
    // the error object, the HTML, the truncated JSON and the empty body.
    QTest::newRow("error object") << QByteArray(R"({"error":{"code":401000,"message":"no"}})")
                                  << QStringList({"-", "-", "-"}) << 0;
    QTest::newRow("garbage") << QByteArray("<html>busy</html>") << QStringList({"-", "-", "-"}) << 0;
    QTest::newRow("truncated") << QByteArray(R"([{"translations":[{"text":"a"}]},{"transl)")
                               << QStringList({"-", "-", "-"}) << 0;
    QTest::newRow("empty") << QByteArray() << QStringList({"-", "-", "-"}) << 0;
}

void TestTranslators::bingReplyReader()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, texts);
    QFETCH(int, translated);
    // Keys are read by position in the reply, so "1" takes the first array element.
    const ChunkResult result = TranslatorReplies::readBingReply(body, {"1", "2", "3"});
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::number(i + 1);
        // A key absent from texts reads as "-", which tells "no entry" apart from an ERROR mark.
        QCOMPARE(result.texts.value(key, QStringLiteral("-")), texts.at(i));
    }
    QCOMPARE(result.translated, translated);
    // A failure message is set exactly when nothing in the batch was translated.
    QCOMPARE(result.failure.isEmpty(), translated > 0);
}

void TestTranslators::batchFaults_data()
{
    QTest::addColumn<int>("status"); // -1: body cut short; -2: raw reply promising more
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("marker"); // empty: the batch keeps its sources

    // Five entries, one for each key of the third batch.
    const QByteArray good = R"([{"translations":[{"text":"x"}]},{"translations":[{"text":"x"}]},)"
                            R"({"translations":[{"text":"x"}]},{"translations":[{"text":"x"}]},)"
                            R"({"translations":[{"text":"x"}]}])";
    // A non-2xx status discards even a well-formed body.
    QTest::newRow("500 with a good array") << 500 << good << QByteArray("application/json") << QString();
    QTest::newRow("404 page") << 404 << QByteArray("<html>not found</html>") << QByteArray("text/html") << QString();
    QTest::newRow("error object") << 200 << QByteArray(R"({"error":{"code":429001}})")
                                  << QByteArray("application/json") << QString();
    QTest::newRow("HTML as JSON") << 200 << QByteArray("<!DOCTYPE html><p>error</p>")
                                  << QByteArray("application/json") << QString();
    // Forty bytes stop inside the JSON.
    QTest::newRow("truncated") << 200 << good.left(40) << QByteArray("application/json") << QString();
    QTest::newRow("cut short") << -1 << good << QByteArray("application/json") << QString();
    QTest::newRow("raw garbage") << -2 << good << QByteArray() << QString();
    // One entry for five keys: unlike the other rows, this batch is marked rather than left with
    // its sources.
    QTest::newRow("short array") << 200 << QByteArray(R"([{"translations":[{"text":"x"}]}])")
                                 << QByteArray("application/json") << QStringLiteral("ERROR");
}

void TestTranslators::batchFaults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, marker);
    // Only the third batch's translate request is altered; the token call and the other two
    // batches get normal replies, so only segments 5 to 9 change.
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind != Kind::Translate || !holds(call, 5))
            return;
        // -1 closes the connection halfway through the body; -2 declares 9999 bytes of content
        // that never arrive.
        if (status == -1)
            reply = FakeHttpServer::cutShort(body, body.size() / 2, false);
        else if (status == -2)
            reply = FakeHttpServer::rawReply("HTTP/1.1 200 OK\r\nContent-Length: 9999\r\n\r\n" + body);
        else
            reply = FakeHttpServer::text(status, body, type);
    });
    auto translator = make(TranslatorType::BING, m_fake->services());
    const QStringList got = translations(translator->translate(QVariant::fromValue(numbered(25))));
    // Whole-batch failures leave the sources in place, while the other 20 segments are still
    // translated.
    if (marker.isEmpty()) {
        QCOMPARE(got, expected(25, kThirdBatch));
    } else {
        // The one answer goes to "5"; the rest of its batch is marked.
        QStringList want = expected(25, {6, 7, 8, 9}, marker);
        // Index 4 is segment 5, the batch's first key, which takes the reply's single entry.
        want[4] = QStringLiteral("x");
        QCOMPARE(got, want);
    }
}

void TestTranslators::refusedConnection()
{
    FakeHttpServer refusing;
    TranslatorServices services = m_fake->services();
    // With bingEndpoint at an address that refuses connections, no segment can be translated.
    // translate then throws instead of returning the sources, and the message names the refusal.
    services.bingEndpoint = refusing.refusedUrl();
    auto translator = make(TranslatorType::BING, services);
    try {
        translator->translate(QVariant::fromValue(numbered(3)));
        QFAIL("no translation at all must fail");
    } catch (const std::runtime_error &error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1String("refused"), Qt::CaseInsensitive),
                 error.what());
    }
}

void TestTranslators::stalledBatchTimesOut()
{
    // Set before make, because the translator takes its timeout when it is built, as the timeoutMs
    // check shows.
    BaseTranslator::setDefaultTimeoutMs(300);
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind == Kind::Translate && holds(call, 5))
            reply.stall = true;
    });
    auto translator = make(TranslatorType::BING, m_fake->services());
    QCOMPARE(translator->timeoutMs, 300);
    QElapsedTimer clock;
    clock.start();
    // The stalled batch is marked TIMEOUT while the others finish. The clock check shows that
    // translate stops waiting near the 300 ms limit instead of hanging.
    QCOMPARE(translations(translator->translate(QVariant::fromValue(numbered(25)))),
             expected(25, kThirdBatch, QStringLiteral("TIMEOUT")));
    QVERIFY(clock.elapsed() < 3000);
}

void TestTranslators::everyBatchFailing()
{
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind == Kind::Translate)
            reply = FakeHttpServer::text(503, "busy");
    });
    auto translator = make(TranslatorType::BING, m_fake->services());
    // When every batch fails, translate throws rather than returning untouched sources.
    QVERIFY_EXCEPTION_THROWN(translator->translate(QVariant::fromValue(numbered(25))), std::runtime_error);
    try {
        translator->translate(QVariant::fromValue(numbered(5)));
    } catch (const std::runtime_error &error) {
        // The error carries the HTTP status of the failed batches.
        QVERIFY2(QByteArray(error.what()).contains("503"), error.what());
    }
    // No segment: nothing to fail.
    QVERIFY(translator->translate(QVariant::fromValue(ASRData())).isEmpty());
}

void TestTranslators::tokenHeader_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("token") << 200 << QByteArray("abc.DEF-123") << QByteArray("Bearer abc.DEF-123");
    // A trailing CRLF is trimmed from the token body.
    QTest::newRow("final line end dropped") << 200 << QByteArray("abc\r\n") << QByteArray("Bearer abc");
    // A line break inside the token, bytes outside ASCII, an empty body or a failed token call
    // each leave the request with no authorization header.
    QTest::newRow("CR LF inside") << 200 << QByteArray("abc\r\nX-Injected: 1") << QByteArray();
    QTest::newRow("not ASCII") << 200 << QByteArray("t\xC3\xA9") << QByteArray();
    QTest::newRow("empty") << 200 << QByteArray() << QByteArray();
    QTest::newRow("endpoint fails") << 500 << QByteArray("token-in-error-page") << QByteArray();
}

void TestTranslators::tokenHeader()
{
    QFETCH(int, status);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, header);
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind == Kind::Token)
            reply = FakeHttpServer::text(status, token);
    });
    auto translator = make(TranslatorType::BING, m_fake->services());
    // The fake translates these requests even without a header, so the rows differ only in what
    // was sent.
    QCOMPARE(translations(translator->translate(QVariant::fromValue(numbered(2)))), expected(2, {}));
    const FakeTranslator::Call call = m_fake->calls(Kind::Translate).value(0);
    QCOMPARE(call.request.header("authorization"), header);
    // No part of the token can turn into a header of its own.
    QVERIFY(call.request.header("X-Injected").isEmpty());
}

void TestTranslators::unknownLanguage()
{
    // Each make builds a separate translator on the same fake, so the recorded calls come in this
    // order.
    make(TranslatorType::BING, m_fake->services(), QStringLiteral("克林贡语"))
        ->translate(QVariant::fromValue(numbered(1)));
    make(TranslatorType::BING, m_fake->services(), QStringLiteral("Chinese"))
        ->translate(QVariant::fromValue(numbered(1)));
    make(TranslatorType::GOOGLE, m_fake->services(), QStringLiteral("German"))
        ->translate(QVariant::fromValue(numbered(1)));
    make(TranslatorType::GOOGLE, m_fake->services(), QStringLiteral("繁体中文"))
        ->translate(QVariant::fromValue(numbered(1)));
    const QList<FakeTranslator::Call> bing = m_fake->calls(Kind::Translate);
    const QList<FakeTranslator::Call> google = m_fake->calls(Kind::Page);
    // Bing sends "en" for the unmatched name and "zh-Hans" for "Chinese"; Google sends "en" for
    // "German" and "zh-TW" for "繁体中文".
    QCOMPARE(bing.size(), 2);
    QCOMPARE(bing.at(0).target, QStringLiteral("en"));
    QCOMPARE(bing.at(1).target, QStringLiteral("zh-Hans"));
    QCOMPARE(google.size(), 2);
    QCOMPARE(google.at(0).target, QStringLiteral("en"));
    QCOMPARE(google.at(1).target, QStringLiteral("zh-TW"));
}

void TestTranslators::unsupportedInput()
{
    try {
        // Type 2 is rejected when the translator is created, with a fixed message.
        createTranslator(TranslatorType(2), 10, QStringLiteral("英语"), {}, m_fake->services());
        QFAIL("type 2 must throw");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("不支持的翻译器类型"));
    }
    auto translator = make(TranslatorType::GOOGLE, m_fake->services());
    // Google uses batches of 5 even though make asks for 10.
    QCOMPARE(translator->batchSize, 5);
    try {
        // An int is neither ASRData nor a path, so translate throws before sending any request.
        translator->translate(QVariant(42));
        QFAIL("an int must throw");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("不支持的字幕数据类型"));
    }
}

void TestTranslators::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<bool>("translated");
    // Only 307 and 308 keep the method and body, and among those only a same-origin target is
    // followed.
    QTest::newRow("307 same origin") << 307 << true << true;
    QTest::newRow("308 same origin") << 308 << true << true;
    QTest::newRow("301 would turn the POST into a GET") << 301 << true << false;
    QTest::newRow("303 would turn the POST into a GET") << 303 << true << false;
    QTest::newRow("307 elsewhere") << 307 << false << false;
}

void TestTranslators::redirects()
{
    QFETCH(int, status);
    QFETCH(bool, sameOrigin);
    QFETCH(bool, translated);
    FakeTranslator elsewhere;
    // The Location either stays on the fake or points to a second fake, whose calls show whether
    // the token was carried there.
    const QString target = sameOrigin ? m_fake->url(QStringLiteral("/translate-moved?to=en"))
                                      : elsewhere.url(QStringLiteral("/translate-moved?to=en"));
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        // Only requests to /translate are redirected; the moved path gets a normal answer.
        if (call.kind == Kind::Translate && call.request.path == "/translate") {
            reply = FakeHttpServer::text(status, QByteArray());
            reply.headers.append({"Location", target.toUtf8()});
        }
    });
    auto translator = make(TranslatorType::BING, m_fake->services());
    QStringList got;
    try {
        got = translations(translator->translate(QVariant::fromValue(numbered(2))));
    } catch (const std::runtime_error &) {
        got = QStringList({"seg 1", "seg 2"});
    }
    QCOMPARE(got, translated ? expected(2, {}) : QStringList({"seg 1", "seg 2"}));
    // The token never leaves its origin, and a POST never becomes a GET.
    for (const FakeTranslator::Call &call : elsewhere.calls())
        QVERIFY(call.request.header("authorization").isEmpty());
    for (const FakeTranslator::Call &call : m_fake->calls(Kind::Translate))
        QCOMPARE(call.request.method, QByteArray("POST"));
    if (translated) {
        // The last translate call is the followed redirect, sent again as the same POST with both
        // texts.
        const FakeTranslator::Call moved = m_fake->calls(Kind::Translate).last();
        QCOMPARE(moved.request.path, QByteArray("/translate-moved"));
        QCOMPARE(moved.request.method, QByteArray("POST"));
        QCOMPARE(moved.texts, QStringList({"seg 1", "seg 2"}));
    }
}

void TestTranslators::googleExtraction_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::newRow("result-container") << QByteArray("<div class=\"result-container\">Hello</div>") << true << "Hello";
    // With several matches, the first element's text is taken.
    QTest::newRow("t0, first wins") << QByteArray("<p class=\"t0\">one</p><p class=\"t0\">two</p>") << true << "one";
    QTest::newRow("no match") << QByteArray("<div class=\"other\">Hello</div>") << false << "";
    QTest::newRow("empty") << QByteArray() << false << "";
    // Named and numeric entities are decoded, with &nbsp; becoming U+00A0, while unknown names,
    // &#0; and code points above U+10FFFF stay as written.
    QTest::newRow("entities") << QByteArray("<div class=\"t0\">Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&#39; "
                                            "&#x4E2D;&#25991; &nbsp;&unknown; &#0; &#x110000;</div>")
                              << true
                              << QString::fromUtf8("Tom & Jerry <3 \"x\" 'y' 中文 \xC2\xA0&unknown; &#0; &#x110000;");
    QTest::newRow("spans lines") << QByteArray("<div class=\"t0\">line one\nline two</div>") << true
                                 << "line one\nline two";
    // The page is decoded as UTF-8.
    QTest::newRow("UTF-8") << QString::fromUtf8("<div class=\"t0\">你好</div>").toUtf8() << true << "你好";
}

void TestTranslators::googleExtraction()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, found);
    QFETCH(QString, text);
    QString got;
    // The return value says whether a translation element was found; text is compared only when it
    // was.
    QCOMPARE(TranslatorReplies::extractGoogleTranslation(page, &got), found);
    if (found)
        QCOMPARE(got, text);
}

void TestTranslators::googleTranslates()
{
    QList<ASRDataSeg> segments;
    // The sources cover a space, non-ASCII text, query-reserved characters, markup and a percent
    // sign, to test how each goes into the URL.
    const QStringList sources = {QStringLiteral("中文 字幕"), QStringLiteral("A&B+C=D?"), QStringLiteral("<b>\"q\"</b>"),
                                 QStringLiteral("100%")};
    for (int i = 0; i < sources.size(); ++i) {
        ASRDataSeg s;
        s.start_time = i;
        s.original_subtitle = sources.at(i);
        segments << s;
    }
    auto translator = make(TranslatorType::GOOGLE, m_fake->services(), QStringLiteral("日本語"));
    // Google sends one page request per segment, hence four calls for four sources.
    const ASRData result = translator->translate(QVariant::fromValue(ASRData(segments)));
    QStringList want;
    for (const QString &source : sources)
        want << FakeTranslator::translationOf(source, QStringLiteral("ja"));
    QCOMPARE(translations(result), want);

    const QList<FakeTranslator::Call> calls = m_fake->calls(Kind::Page);
    QCOMPARE(calls.size(), 4);
    QList<QByteArray> targets;
    for (const FakeTranslator::Call &call : calls) {
        targets << call.request.target;
        QCOMPARE(call.request.header("User-Agent"),
                 QByteArray("Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;"
                            ".NET CLR 2.0.50727;.NET CLR 3.0.04506.30)"));
    }
    // The query is UTF-8 percent-encoded: a space becomes %20, and &, +, = and ? are escaped so
    // they cannot split the query. The target "日本語" becomes tl=ja, with sl=auto.
    QVERIFY(targets.contains("/m?tl=ja&sl=auto&q=%E4%B8%AD%E6%96%87%20%E5%AD%97%E5%B9%95"));
    QVERIFY(targets.contains("/m?tl=ja&sl=auto&q=A%26B%2BC%3DD%3F"));
    // A literal percent sign is escaped as %25.
    QVERIFY(targets.contains("/m?tl=ja&sl=auto&q=100%25"));
}

void TestTranslators::googleFaults()
{
    // Long enough for the answered pages under a loaded machine; only the
    // stalled one waits it out.
    BaseTranslator::setDefaultTimeoutMs(1500);
    // Pages are altered by the segment text they carry; seg 1, 5 and 6 get normal pages.
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind != Kind::Page)
            return;
        if (call.texts == QStringList({"seg 2"}))
            reply = FakeHttpServer::text(200, "<html>no translation here</html>", "text/html");
        else if (call.texts == QStringList({"seg 3"}))
            reply = FakeHttpServer::text(500, "<div class=\"t0\">server error</div>", "text/html");
        else if (call.texts == QStringList({"seg 4"}))
            reply.stall = true;
    });
    auto translator = make(TranslatorType::GOOGLE, m_fake->services());
    // Each segment fails on its own. A page without a translation element gives ERROR, and so does
    // a 500 page even when it holds a t0 div. The stalled page gives TIMEOUT.
    QCOMPARE(translations(translator->translate(QVariant::fromValue(numbered(6)))),
             QStringList({"en:seg 1", "ERROR", "ERROR", "TIMEOUT", "en:seg 5", "en:seg 6"}));
}

void TestTranslators::throwingBatchWaitsForTheOthers()
{
    // Built directly, so no fake is involved.
    ThrowingTranslator translator;
    QElapsedTimer clock;
    clock.start();
    try {
        translator.translate(QVariant::fromValue(numbered(25)));
        QFAIL("the batch's exception must come out");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("batch broke"));
    }
    // Both non-throwing batches ran to the end, and the 200 ms floor shows that translate rethrew
    // only after them.
    QCOMPARE(translator.ended.load(), 2);
    QVERIFY(clock.elapsed() >= 190);
}

void TestTranslators::cancelStopsTheRequests()
{
    // Two pool threads for five batches: three cannot start before the
    // cancel and must send nothing.
    QThreadPool *pool = QThreadPool::globalInstance();
    // Saved so that the global pool can be restored for later tests.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    // Every translate request stalls, so a batch can end only through the cancel.
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind == Kind::Translate)
            reply.stall = true;
    });
    std::atomic_bool cancel{false};
    // 50 segments make five batches of 10.
    auto translator = make(TranslatorType::BING, m_fake->services(), QStringLiteral("英语"), &cancel);
    QElapsedTimer clock;
    int inFlight = 0;
    // Waits until two requests have reached the fake, notes how many there are, then starts the
    // clock and sets the flag.
    std::thread canceller([&] {
        while (m_fake->calls(Kind::Translate).size() < 2)
            QThread::msleep(5);
        // The waiting thread may run a batch itself: let every started one
        // reach the fake first.
        QThread::msleep(100);
        // The number of calls seen just before the cancel; no more may follow.
        inFlight = m_fake->calls(Kind::Translate).size();
        clock.start();
        cancel = true;
    });
    translator->translate(QVariant::fromValue(numbered(50)));
    // Time from the cancel to translate returning.
    const qint64 after = clock.elapsed();
    canceller.join();
    pool->setMaxThreadCount(threads);
    // Stalled requests are dropped well within the 5000 ms default timeout.
    QVERIFY2(after < 1000, qPrintable(QString::number(after)));
    QVERIFY(inFlight < 5);
    // Batches that had not started before the cancel sent no request.
    QCOMPARE(m_fake->calls(Kind::Translate).size(), inFlight);
}

CAPLUME_TEST_MAIN(TestTranslators)
#include "tst_translators.moc"
