// Draft thumbnails: cropped and scaled off the GUI thread, kept per file
// with its modification time and size, dropped for tiles that are gone.
#include "tests/support/testsupport.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "home/thumbnailloader.h"

namespace {

// Blue bands where the crop must cut, red where it keeps.
QImage banded(const QSize &size, const QRect &kept)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    // An empty kept rectangle leaves the whole picture blue, which the rewrite step uses to tell
    // the new thumbnail from the old one.
    painter.fillRect(kept, Qt::red);
    return image;
}

int maxBlue(const QImage &image)
{
    // Returns the strongest blue channel over every pixel, so 0 means only red was kept.
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            most = qMax(most, qBlue(image.pixel(x, y)));
    }
    return most;
}

void touchLater(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Moving the time 5 seconds ahead makes a rewrite within the same second still look changed. A
    // failing QVERIFY here returns from this helper only, not from the test.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
}

} // namespace

class TestThumbnailLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString save(const QString &name, const QImage &image)
    {
        const QString path = m_dir.filePath(name);
        // qFatal stops the whole test binary instead of failing one row, since every row depends
        // on the file.
        if (!image.save(path, "PNG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void cropAndScaleThroughTheLoader_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QSize>("scaledTo");
        // 1920x1080 is taller than 112:60, so rows are cut: 1920*60/112 = 1028.6 gives 1028 rows
        // kept and (1080-1028)/2 = 26 cut at the top. Scaled to height 60, that is 112 wide.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(0, 26, 1920, 1028) << QSize(112, 60);
        // 1000x100 is wider, so columns are cut: 100*112/60 = 186.7 gives 186 columns starting at
        // (1000-186)/2 = 407. Scaled to height 60, that is 111.6, expected as 111.
        QTest::newRow("1000x100") << QSize(1000, 100) << QRect(407, 0, 186, 100) << QSize(111, 60);
    }

    void cropAndScaleThroughTheLoader()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, kept);
        QFETCH(QSize, scaledTo);
        const QString path = save(QStringLiteral("banded.png"), banded(picture, kept));
        // loadScaled is called directly, so the crop is checked without the asynchronous request
        // path.
        const QImage thumb = ThumbnailLoader::loadScaled(path, QSize(112, 60));
        QCOMPARE(thumb.size(), scaledTo);
        // A crop one pixel off would blend blue into the border rows.
        QVERIFY2(maxBlue(thumb) < 8, qPrintable(QString::number(maxBlue(thumb))));
    }

    void picturesThatCannotBeShownGiveNothing()
    {
        const QString tiny = save(QStringLiteral("tiny.png"), banded(QSize(1, 1), QRect(0, 0, 1, 1)));
        QVERIFY(ThumbnailLoader::loadScaled(tiny, QSize(112, 60)).isNull());
        QVERIFY(ThumbnailLoader::loadScaled(m_dir.filePath(QStringLiteral("missing.png")), QSize(112, 60)).isNull());

        const QString whole = save(QStringLiteral("whole.png"), banded(QSize(640, 360), QRect(0, 0, 640, 360)));
        QByteArray bytes = TestSupport::readBytes(whole);
        // Keeping only the first third leaves a file that starts as PNG but cannot be fully
        // decoded.
        bytes.truncate(bytes.size() / 3);
        const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
        TestSupport::writeBytes(cut, bytes);
        QVERIFY(ThumbnailLoader::loadScaled(cut, QSize(112, 60)).isNull());

        // A draft's thumbnail is read only as a regular file, never through a link.
        const QString link = m_dir.filePath(QStringLiteral("link.png"));
        QVERIFY(QFile::link(whole, link));
        QVERIFY(ThumbnailLoader::loadScaled(link, QSize(112, 60)).isNull());

        // Through a request: delivered at once (missing) or later, as nothing.
        ThumbnailLoader loader;
        QObject target;
        int calls = 0;
        // got starts non-null, so the isNull checks prove the callback replaced it.
        QPixmap got(1, 1);
        loader.request(&target, m_dir.filePath(QStringLiteral("missing.png")), QSize(112, 60), true,
                       [&](const QPixmap &p) { ++calls; got = p; });
        // A missing file is answered before request returns, with no wait for idle.
        QCOMPARE(calls, 1);
        QVERIFY(got.isNull());
        QSignalSpy idle(&loader, &ThumbnailLoader::idle);
        loader.request(&target, cut, QSize(112, 60), true, [&](const QPixmap &p) { ++calls; got = p; });
        // The cut file exists, so it is decoded off the calling thread, and its empty result
        // arrives only after the loader signals idle.
        QVERIFY(idle.wait(5000));
        QCOMPARE(calls, 2);
        QVERIFY(got.isNull());
    }

    void decodesOffTheGuiThreadAndOnlyChangedFilesAgain()
    {
        const QString path = save(QStringLiteral("draft.png"), banded(QSize(800, 450), QRect(0, 0, 800, 450)));
        ThumbnailLoader loader;
        QSignalSpy idle(&loader, &ThumbnailLoader::idle);
        QObject tile;
        QPixmap shown;
        auto show = [&](const QPixmap &p) { shown = p; };

        loader.request(&tile, path, QSize(112, 60), true, show);
        // Nothing is decoded on the calling thread.
        QVERIFY(shown.isNull());
        // pendingCount is 1 right after the request, before the event loop runs.
        QCOMPARE(loader.pendingCount(), 1);
        QVERIFY(idle.wait(5000));
        QCOMPARE(shown.size(), QSize(112, 60));
        QCOMPARE(loader.decodeCount(), 1);

        // Unchanged: the kept picture, at once.
        shown = QPixmap();
        // The same path, modification time and size are served from the cache synchronously and
        // not counted as a decode.
        loader.request(&tile, path, QSize(112, 60), true, show);
        QCOMPARE(shown.size(), QSize(112, 60));
        QCOMPARE(loader.decodeCount(), 1);

        // The editor rewrote the thumbnail: decoded again, the new picture shown.
        save(QStringLiteral("draft.png"), banded(QSize(800, 450), QRect()));
        touchLater(path);
        // decodeCount rises at request time while the tile first gets the old cached picture, red
        // at (50,30); the new all-blue picture replaces it after idle.
        loader.request(&tile, path, QSize(112, 60), true, show);
        QCOMPARE(loader.decodeCount(), 2);
        QCOMPARE(qRed(shown.toImage().pixel(50, 30)), 255);
        QVERIFY(idle.wait(5000));
        QCOMPARE(qBlue(shown.toImage().pixel(50, 30)), 255);
        // The new picture replaces the file's entry rather than adding a second one.
        QCOMPARE(loader.cachedCount(), 1);
    }

    void resultsForFreedTilesAreDropped()
    {
        QList<QString> paths;
        for (int i = 0; i < 6; ++i)
            paths << save(QStringLiteral("many%1.png").arg(i), banded(QSize(1280, 720), QRect(0, 0, 1280, 720)));
        ThumbnailLoader loader;
        QSignalSpy idle(&loader, &ThumbnailLoader::idle);
        int delivered = 0;
        // gone is allocated on the heap so it can be deleted while its five requests are still
        // outstanding.
        auto *gone = new QObject;
        QObject kept;
        for (int i = 0; i < 5; ++i)
            loader.request(gone, paths.at(i), QSize(112, 60), false, [&](const QPixmap &) { ++delivered; });
        loader.request(&kept, paths.at(5), QSize(112, 60), true, [&](const QPixmap &) { ++delivered; });
        delete gone;
        // The short-circuit covers the case where all the work finished before the spy could see
        // idle.
        QVERIFY(loader.pendingCount() == 0 || idle.wait(5000));
        // The short wait lets any queued deliveries land before anything is counted.
        QTest::qWait(50);
        // Only the living tile got a picture; the freed tile's is not kept.
        QCOMPARE(delivered, 1);
        // Only kept's picture is cached; results for the deleted tile are neither delivered nor
        // kept.
        QCOMPARE(loader.cachedCount(), 1);
    }
};

CAPLUME_TEST_MAIN(TestThumbnailLoader)
#include "tst_thumbnailloader.moc"
