/*
 * Tests PushButton's round photo handling: the static roundPixmap crop, photo sizes that follow
 * Global::m_scale, painting the photo over the style sheet, the hover signals, and the static
 * downloadPhoto fetch. A local FakeHttpServer serves one route per data row. This lets the
 * download outcomes be checked without network access, including a bad status, a non-image body
 * and a stalled reply. init resets the scale to 1.0 before each slot.
 */
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QPainter>

#include "core/global.h"
#include "widgets/pushbutton.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"

// Lets the Reply type be used as a QTest data column.
Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {

// Returns a pixmap of the given size filled with a single colour.
QPixmap solid(int w, int h, const QColor &color)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// Encodes a 64 by 48 solid image as PNG in memory; the download test expects that size back.
QByteArray pngBytes(const QColor &color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solid(64, 48, color).toImage().save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPushButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { Global::m_scale = 1.0f; }

    void roundPixmapIsACircleOnTransparency()
    {
        // A null source gives a null result.
        QVERIFY(PushButton::roundPixmap(QPixmap(), 20).isNull());
        const QImage round = PushButton::roundPixmap(solid(40, 30, Qt::red), 20).toImage();
        // A 40 by 30 source comes back at the requested 20 by 20.
        QCOMPARE(round.size(), QSize(20, 20));
        // The corners lie outside the circle and stay transparent, while the centre and a point
        // just inside the top edge are opaque.
        QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(round.pixel(19, 19)), 0);
        QCOMPARE(round.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(round.pixelColor(10, 1).alpha(), 255);
    }

    void sizesFollowTheScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("side");
        QTest::newRow("editor 1.0") << 1.0f << false << 20;
        QTest::newRow("editor 1.5") << 1.5f << false << 30;
        QTest::newRow("editor 1.25") << 1.25f << false << 25;
        QTest::newRow("home 1.0") << 1.0f << true << 28;
        // side is the base size times the scale. The base is 20 for the normal photo and 28 for
        // the large one, so 20*1.25 = 25 and 28*1.75 = 49.
        QTest::newRow("home 1.75") << 1.75f << true << 49;
    }

    void sizesFollowTheScale()
    {
        QFETCH(float, scale);
        QFETCH(bool, large);
        QFETCH(int, side);
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = scale;
        PushButton button;
        if (large)
            button.setRoundPixmapLarge(solid(300, 100, Qt::blue));
        else
            button.setRoundPixmap(solid(300, 100, Qt::blue));
        QCOMPARE(button.photo().size(), QSize(side, side));
        button.clearPixmap();
        QVERIFY(button.photo().isNull());
        // Setting a null pixmap leaves no photo.
        button.setRoundPixmap(QPixmap());
        QVERIFY(button.photo().isNull());
    }

    // With a photo the photo covers the button; without, the style sheet
    // picture shows.
    void paintsPhotoOrStyleSheet()
    {
        PushButton button;
        button.setStyleSheet(QStringLiteral("QPushButton{background-color:rgb(0,255,0);}"));
        button.resize(20, 20);
        // Without a photo, the style sheet colour fills the centre pixel.
        QCOMPARE(button.grab().toImage().pixelColor(10, 10), QColor(0, 255, 0));
        button.setRoundPixmap(solid(40, 40, Qt::red));
        // Once a photo is set, the centre pixel shows the photo's red instead.
        QCOMPARE(button.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
        button.clearPixmap();
        QCOMPARE(button.grab().toImage().pixelColor(10, 10), QColor(0, 255, 0));
    }

    void enterAndLeaveSignals()
    {
        PushButton button;
        QSignalSpy entered(&button, &PushButton::sendentersig);
        QSignalSpy left(&button, &PushButton::sendleavesig);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(left.count(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(left.count(), 1);
    }

    void downloadPhoto_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("png") << FakeHttpServer::text(200, pngBytes(Qt::yellow), "image/png") << true;
        QTest::newRow("empty 200") << FakeHttpServer::text(200, "") << false;
        QTest::newRow("garbage") << FakeHttpServer::text(200, "<html>not a picture</html>") << false;
        // A valid PNG body sent with status 404 must not be decoded.
        QTest::newRow("png behind 404") << FakeHttpServer::text(404, pngBytes(Qt::yellow), "image/png") << false;
        FakeHttpServer::Reply silent;
        // This reply never answers, so the download must still return, and return empty.
        silent.stall = true;
        QTest::newRow("silent") << silent << false;
    }

    void downloadPhoto()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, decoded);
        FakeHttpServer server;
        server.route("/a.png", reply);
        // The second argument is 500; the stalled row relies on the call returning rather than
        // waiting for ever.
        const QPixmap photo = PushButton::downloadPhoto(server.url("/a.png"), 500);
        QCOMPARE(!photo.isNull(), decoded);
        if (decoded)
            QCOMPARE(photo.size(), QSize(64, 48));
        // Every row, failing ones included, must have reached the server with a request.
        QVERIFY(!server.requests().isEmpty());
    }

    void downloadPhotoOfNoAddressAsksNothing()
    {
        // An empty address gives a null pixmap.
        QVERIFY(PushButton::downloadPhoto(QString()).isNull());
    }
};

CAPLUME_TEST_MAIN(TestPushButton)
#include "tst_pushbutton.moc"
