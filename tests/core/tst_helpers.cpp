/*
 * Table-driven checks of the core helper functions for showing paths, making folders, cutting text
 * for display, ids and path parts, image conversion between QImage and OpenCV matrices, blurring
 * and window centring. Each _data slot fills a table that QTest runs through the slot of the same
 * name, which reads its columns with QFETCH or QTEST. The image cases share pattern, a 7 by 5
 * picture whose colours depend on each pixel's position, so a wrong row, column or channel order
 * shows up as a wrong value.
 */
#include "tests/support/testsupport.h"

#include <limits>

#include "core/displaytext.h"
#include "core/helpers.h"
#include "core/wholefilewriter.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <opencv2/imgproc.hpp>

class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void uuid();
    void pathParts_data();
    void pathParts();
    void exists();
    void imageToMat_data();
    void imageToMat();
    void imageRoundTrip_data();
    void imageRoundTrip();
    void unhandledTypes();
    void imagesOwnTheirPixels();
    void kernelSize_data();
    void kernelSize();
    void blur();
    void centring_data();
    void centring();
    void displayCut_data();
    void displayCut();
    void shownPath_data();
    void shownPath();
    void makeFolder_data();
    void makeFolder();
};

// How a path reads in a message: the program builds some as folder + "//" +
// name on folders that already end in "/".
void TestHelpers::shownPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("draft under a folder ending in /")
        << "/home/u/.local/share/tarnwick/orvane///20260101000000.srt"
        << "/home/u/.local/share/tarnwick/orvane/20260101000000.srt";
    QTest::newRow("doubled in the middle") << "/a//b/c.srt" << "/a/b/c.srt";
    QTest::newRow("leading double") << "//a/b" << "/a/b";
    QTest::newRow("folder with a trailing /") << "/a/b/" << "/a/b";
    // Dots are resolved as well as separators, so the expected text is a cleaned path.
    QTest::newRow("dots") << "/a/./b/../c.png" << "/a/c.png";
    QTest::newRow("relative") << "x//y.srt" << "x/y.srt";
    QTest::newRow("Chinese names") << QString::fromUtf8("/视频//我的 片.mp4") << QString::fromUtf8("/视频/我的 片.mp4");
    // Root keeps its one slash, and an empty path stays empty.
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("empty") << "" << "";
}

void TestHelpers::shownPath()
{
    QFETCH(QString, path);
    QTEST(displayPath(path), "shown");
}

// Each case names the folder to make under a fresh temporary folder and the
// message expected; "@" stands for the temporary folder.
void TestHelpers::makeFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");
    // Success rows expect an empty message; the link row goes through "link", a symbolic link to
    // "target" set up in makeFolder.
    QTest::newRow("new, with parents") << "@/a/b/c" << "";
    QTest::newRow("there already") << "@/there" << "";
    QTest::newRow("doubled separators") << "@//a///b" << "";
    QTest::newRow("through a link to a folder") << "@/link/new" << "";
    // The message names the path that blocks, so a file standing in for a parent is reported at
    // @/file rather than at the requested folder, with doubled separators collapsed.
    QTest::newRow("a file in its place") << "@/file" << "无法创建文件夹 @/file：同名的是一个文件";
    QTest::newRow("a file in a parent's place") << "@/file/x/y" << "无法创建文件夹 @/file：同名的是一个文件";
    QTest::newRow("a file behind doubled separators")
        << "@//file//x" << "无法创建文件夹 @/file：同名的是一个文件";
    // Relies on /sys refusing new entries; the message names the first folder that cannot be made,
    // not the full requested path.
    QTest::newRow("a folder that takes none") << "/sys/caplume-test/x" << "无法创建文件夹 /sys/caplume-test：没有写入权限";
}

void TestHelpers::makeFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // Fixtures inside the fresh temporary folder: an existing folder, a folder with a symbolic
    // link to it, and a plain file.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("there"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("target"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("link"))));
    TestSupport::writeBytes(dir.filePath(QStringLiteral("file")), "a file");
    folder.replace(QLatin1Char('@'), dir.path());
    error.replace(QLatin1Char('@'), dir.path());

    // A sentinel shows that success leaves the cause string alone; makeFolder returns true exactly
    // when the row expects no message.
    QString cause = QStringLiteral("untouched");
    QCOMPARE(::makeFolder(folder, &cause), error.isEmpty());
    if (error.isEmpty()) {
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(cause, QStringLiteral("untouched"));
    } else {
        QCOMPARE(cause, error);
    }
    // In every row the blocking file keeps its bytes and the link stays a link, so neither is
    // replaced.
    QCOMPARE(TestSupport::readBytes(dir.filePath(QStringLiteral("file"))), QByteArray("a file"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link"))).isSymLink());
}

void TestHelpers::displayCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    QTest::newRow("short") << QStringLiteral("a\nb") << 3;
    QTest::newRow("exactly the limit") << QString(kDisplayTextChars, QLatin1Char('x')) << kDisplayTextChars;
    QTest::newRow("one over") << QString(kDisplayTextChars + 1, QLatin1Char('x')) << kDisplayTextChars;
    QTest::newRow("huge") << QString(5000000, QLatin1Char('x')) << kDisplayTextChars;
    // The pair starts at index kDisplayTextChars - 1, so a cut at the limit would keep only its
    // high half, and the cut is expected to stop one unit earlier; in the next row the pair fills
    // the last two units below the limit and is kept whole.
    QTest::newRow("pair across the cut")
        << QString(kDisplayTextChars - 1, QLatin1Char('x')) + pair + QStringLiteral("tail") << kDisplayTextChars - 1;
    QTest::newRow("pair before the cut")
        << QString(kDisplayTextChars - 2, QLatin1Char('x')) + pair + QStringLiteral("tail") << kDisplayTextChars;
}

void TestHelpers::displayCut()
{
    QFETCH(QString, text);
    QFETCH(int, shown);
    const QString cut = displayText(text);
    QCOMPARE(cut.size(), shown);
    // In every row the cut is a prefix, isCutForDisplay is true exactly when something was
    // dropped, and the last unit is not a lone high surrogate.
    QVERIFY(text.startsWith(cut));
    QCOMPARE(isCutForDisplay(text), shown < text.size());
    QVERIFY(!cut.at(cut.size() - 1).isHighSurrogate());
}

void TestHelpers::uuid()
{
    const QString a = makeUuidString();
    const QString b = makeUuidString();
    // Expected form: 32 lowercase hex digits with no dashes or braces, and two calls must differ.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY2(hex.match(a).hasMatch(), qPrintable(a));
    QVERIFY2(hex.match(b).hasMatch(), qPrintable(b));
    QVERIFY(a != b);
}

void TestHelpers::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");

    // A relative path's folder is made absolute against the current directory; the base stops at
    // the first dot and the suffix starts after the last, so b.tar.gz gives b and gz.
    QTest::newRow("two dots, relative") << "a/b.tar.gz" << QDir::current().absoluteFilePath(QStringLiteral("a"))
                                        << "b" << "b.tar.gz" << "gz";
    QTest::newRow("absolute") << "/x/y/film.srt" << "/x/y" << "film" << "film.srt" << "srt";
    QTest::newRow("Chinese name") << QString::fromUtf8("/视频/我的 片.mp4") << QString::fromUtf8("/视频")
                                  << QString::fromUtf8("我的 片") << QString::fromUtf8("我的 片.mp4") << "mp4";
    QTest::newRow("no suffix") << "/x/noext" << "/x" << "noext" << "noext" << "";
    // A leading dot counts as the suffix's dot, leaving an empty base.
    QTest::newRow("hidden file") << "/x/.hidden" << "/x" << "" << ".hidden" << "hidden";
    QTest::newRow("empty") << "" << "" << "" << "" << "";
}

void TestHelpers::pathParts()
{
    QFETCH(QString, path);
    QTEST(absolutePathOf(path), "folder");
    QTEST(baseNameOf(path), "base");
    QTEST(fileNameOf(path), "name");
    QTEST(suffixOf(path), "suffix");
}

void TestHelpers::exists()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(!fileExists(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(fileExists(file));
    // A folder counts as existing too, and an empty path does not.
    QVERIFY(fileExists(dir.path()));
    QVERIFY(!fileExists(QString()));
}

namespace {

// A small picture with a distinct colour in every pixel.
QImage pattern(QImage::Format format)
{
    // The picture is drawn in ARGB32 and then converted, so every format starts from the same
    // colours: red 30x, green 40y, blue 5 + x + y, alpha 100 + 20x. All of these stay below 256
    // for a 7 by 5 size.
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(30 * x, 40 * y, 5 + x + y, 100 + 20 * x));
    return image.convertToFormat(format);
}

} // namespace

void TestHelpers::imageToMat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("firstPixel"); // pixel (1, 2) in matrix channel order

    // qRgba(30, 80, 8, 120) at (1, 2).
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << CV_8UC4 << QList<int>{8, 80, 30, 120};
    // OpenCV matrices store blue, green, red order, so (30, 80, 8) appears as 8, 80, 30; formats
    // without alpha give three channels.
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << CV_8UC3 << QList<int>{8, 80, 30};
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << CV_8UC3 << QList<int>{8, 80, 30};
}

void TestHelpers::imageToMat()
{
    QFETCH(int, format);
    QFETCH(QList<int>, firstPixel);
    const QImage image = pattern(QImage::Format(format));
    const cv::Mat mat = ASM::QImageToCvMat(image, true);
    QTEST(mat.type(), "type");
    QCOMPARE(mat.cols, 7);
    QCOMPARE(mat.rows, 5);
    // Row 2, column 1, where each column step is one pixel of mat.channels() bytes.
    const uchar *p = mat.ptr<uchar>(2) + 1 * mat.channels();
    for (int c = 0; c < firstPixel.size(); ++c)
        QCOMPARE(int(p[c]), firstPixel.at(c));
    // With clone true, the matrix holds its own pixels, not the image's buffer.
    QVERIFY(mat.data != image.constBits());
}

void TestHelpers::imageRoundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("backFormat");

    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied)
                                          << int(QImage::Format_ARGB32);
    // RGB32 has no alpha in the matrix, so it comes back as three-byte RGB888.
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << int(QImage::Format_RGB888);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << int(QImage::Format_RGB888);
}

void TestHelpers::imageRoundTrip()
{
    QFETCH(int, format);
    QFETCH(int, backFormat);
    const QImage image = pattern(QImage::Format(format));
    // Every pixel must survive the trip both with and without cloning.
    for (bool clone : {true, false}) {
        const QImage back = ASM::cvMatToQImage(ASM::QImageToCvMat(image, clone));
        QCOMPARE(int(back.format()), backFormat);
        QCOMPARE(back.size(), image.size());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Premultiplied bytes come back as they are stored.
                const QRgb expected = format == QImage::Format_ARGB32_Premultiplied
                                          ? reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]
                                          : image.pixel(x, y);
                QCOMPARE(back.pixel(x, y), expected);
            }
        }
    }

    // Indexed8 gives the index bytes, which come back as grey levels.
    QImage indexed(3, 2, QImage::Format_Indexed8);
    // The palette holds red shades, 255 - i, so a grey result shows that the index bytes were
    // taken and not the palette colours.
    indexed.setColorCount(256);
    for (int i = 0; i < 256; ++i)
        indexed.setColor(i, qRgb(255 - i, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            indexed.setPixel(x, y, 10 * x + 100 * y);
    const cv::Mat single = ASM::QImageToCvMat(indexed, true);
    QCOMPARE(single.type(), CV_8UC1);
    const QImage grey = ASM::cvMatToQImage(single);
    QCOMPARE(grey.format(), QImage::Format_Grayscale8);
    // Pixel (2, 1) holds index 10 * 2 + 100 * 1 = 120 and reads back as grey level 120, while its
    // palette colour would be red 135.
    QCOMPARE(int(grey.constScanLine(1)[2]), 120);
}

void TestHelpers::unhandledTypes()
{
    // Formats and matrix types without a conversion give an empty matrix or a null image or
    // pixmap, and so do empty inputs.
    QVERIFY(ASM::QImageToCvMat(pattern(QImage::Format_RGBA8888), true).empty());
    QVERIFY(ASM::QImageToCvMat(QImage(), true).empty());
    QVERIFY(ASM::cvMatToQImage(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7))).isNull());
    QVERIFY(ASM::cvMatToQImage(cv::Mat()).isNull());
    QVERIFY(cvMatToQPixmap(cv::Mat(4, 4, CV_32FC3)).isNull());
    // A picture that cannot be converted blurs to nothing instead of failing.
    QVERIFY(blurImageToImage(pattern(QImage::Format_RGBA8888), 85).isNull());
    QVERIFY(blurImage(QImage(), 85).isNull());
}

void TestHelpers::imagesOwnTheirPixels()
{
    for (int type : {CV_8UC4, CV_8UC3, CV_8UC1}) {
        cv::Mat big(10, 12, type, cv::Scalar(10, 20, 30, 40));
        // A window into a larger matrix has a row stride wider than its rows.
        cv::Mat mat = big(cv::Rect(2, 3, 5, 4));
        const QImage image = ASM::cvMatToQImage(mat);
        QCOMPARE(image.size(), QSize(5, 4));
        // Pixel (4, 3) is the window's last column and row, the farthest point from the start if
        // the row stride were ignored.
        const QRgb before = image.pixel(4, 3);
        // Overwriting and freeing the source after conversion checks that the image kept its own
        // copy; no channel of the first fill is 200, so the check below can tell the two apart.
        big.setTo(cv::Scalar(200, 200, 200, 200));
        big.release();
        mat.release();
        QCOMPARE(image.pixel(4, 3), before);
        QVERIFY2(qRed(before) != 200, "the picture was read after the change");
    }
}

void TestHelpers::kernelSize_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("size");

    // Amounts up to 25, and negative ones, give the smallest size 3, while 255 and above give the
    // largest 40; in between the size grows, with 85 giving 13.
    QTest::newRow("0") << 0 << 3;
    QTest::newRow("19") << 19 << 3;
    QTest::newRow("25") << 25 << 3;
    QTest::newRow("32") << 32 << 5;
    QTest::newRow("default shadow 85") << 85 << 13;
    QTest::newRow("127") << 127 << 19;
    QTest::newRow("255") << 255 << 40;
    QTest::newRow("above range") << 400 << 40;
    QTest::newRow("negative") << -10 << 3;
    // A stored style can hold any int: no product may overflow.
    QTest::newRow("product past int") << 53687092 << 40;
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << 40;
    QTest::newRow("smallest int") << std::numeric_limits<int>::min() << 3;
}

void TestHelpers::kernelSize()
{
    QFETCH(int, amount);
    QTEST(blurKernelSize(amount), "size");
}

void TestHelpers::blur()
{
    // One white pixel in the middle of a black picture spreads over a square
    // of the kernel's side.
    QImage image(41, 41, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    image.setPixel(20, 20, qRgba(255, 255, 255, 255));

    // Amount 0 uses the 3-pixel kernel, so each of the 9 pixels around the centre gets 255 / 9 =
    // 28, and pixel (22, 20), two away, stays black. Alpha stays 255 because every input pixel is
    // opaque.
    const QImage small = blurImageToImage(image, 0);
    QCOMPARE(small.size(), image.size());
    QCOMPARE(qRed(small.pixel(20, 20)), 28); // 255 / 9
    QCOMPARE(qRed(small.pixel(21, 21)), 28);
    QCOMPARE(qRed(small.pixel(22, 20)), 0);
    QCOMPARE(qAlpha(small.pixel(22, 20)), 255);

    // Amount 85 gives kernel 13, half-width 6, so the light reaches 20 + 6 = 26 and 20 - 6 = 14
    // but not 27 or 13.
    const QImage shadow = blurImageToImage(image, 85);
    QVERIFY(qRed(shadow.pixel(26, 20)) > 0);
    QCOMPARE(qRed(shadow.pixel(27, 20)), 0);
    QVERIFY(qRed(shadow.pixel(20, 14)) > 0);
    QCOMPARE(qRed(shadow.pixel(20, 13)), 0);

    const QPixmap pixmap = blurImage(image, 85);
    // The pixmap version must match the image version pixel for pixel.
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), shadow);
}

void TestHelpers::centring_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");

    // 1920 - 850 = 1070, half 535; 1040 - 550 = 490, half 245.
    QTest::newRow("whole screen") << QRect(0, 0, 1920, 1040) << QSize(850, 550) << QPoint(535, 245);
    // Halves are taken one by one: 500 - 150, not (1000 - 301) / 2 = 349.
    QTest::newRow("odd window, halves apart") << QRect(0, 0, 1000, 800) << QSize(301, 201) << QPoint(350, 300);
    // The area's own top is added: 32 + 1048 / 2 - 550 / 2 = 32 + 524 - 275 = 281.
    QTest::newRow("panel on top") << QRect(0, 32, 1920, 1048) << QSize(850, 550) << QPoint(535, 281);
    // The left edge counts from the area's x: 1920 + 640 - 425 = 2135, and 512 - 275 = 237.
    QTest::newRow("primary right of another screen") << QRect(1920, 0, 1280, 1024) << QSize(850, 550)
                                                     << QPoint(2135, 237);
    // A window larger than the area gets negative offsets: 400 - 500 = -100 and 300 - 350 = -50.
    QTest::newRow("window larger than area") << QRect(0, 0, 800, 600) << QSize(1000, 700) << QPoint(-100, -50);
}

void TestHelpers::centring()
{
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QTEST(centredTopLeft(area, size), "topLeft");

    QWidget window;
    window.resize(size);
    // centerWidget is expected to follow the same rule on the primary screen's available geometry.
    centerWidget(&window);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window.pos(), centredTopLeft(available, size));
}

CAPLUME_TEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
