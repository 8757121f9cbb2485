// The home window's import panel and its feature cards.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "core/global.h"
#include "home/midform.h"
#include "home/midrform.h"
#include "tests/support/scriptedprompts.h"

class TestMidForm : public QObject
{
    Q_OBJECT

private:
    // Holds what initTestCase makes: a folder, a.mp4, b.srt, and a name with spaces and Chinese
    // characters. gone.mp4 is never created, so rows can name a missing file.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The folder must exist so the folder row can show that directories are accepted too.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
        for (const QString &name : {QStringLiteral("a.mp4"), QStringLiteral("b.srt"),
                                    QStringLiteral("my clip 视频.mp4")})
            TestSupport::writeBytes(path(name), "x");
    }

    void dragAndDrop_data()
    {
        QTest::addColumn<QStringList>("urls");   // local paths, or addresses with "://"
        QTest::addColumn<QByteArray>("uriList"); // raw text/uri-list, used when urls is empty
        QTest::addColumn<QString>("text");       // plain text, used when both are empty
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("dropped"); // name under the folder; empty: nothing

        // Rows carrying only text are never accepted, even when the text is an existing path.
        QTest::newRow("plain text") << QStringList() << QByteArray() << "hello" << false << "";
        QTest::newRow("path as plain text") << QStringList() << QByteArray() << path("a.mp4") << false << "";
        QTest::newRow("folder") << QStringList{path("folder")} << QByteArray() << "" << true << "folder";
        QTest::newRow("several files") << QStringList{path("b.srt"), path("a.mp4")} << QByteArray() << ""
                                       << true << "b.srt";
        // Here the two functions differ. A drag is accepted only when the first URL is an existing
        // local path, yet droppedPath still returns the first one that exists, skipping the
        // missing file.
        QTest::newRow("first missing") << QStringList{path("gone.mp4"), path("a.mp4")} << QByteArray() << ""
                                       << false << "a.mp4";
        // A web address acts like a missing file: it blocks acceptance but is skipped when the
        // path is picked.
        QTest::newRow("web address first") << QStringList{"https://example.com/a.mp4", path("a.mp4")}
                                           << QByteArray() << "" << false << "a.mp4";
        QTest::newRow("spaces and Chinese") << QStringList{path("my clip 视频.mp4")} << QByteArray() << "" << true
                                            << "my clip 视频.mp4";
        // What a file manager sends: percent-encoded, CR LF separated.
        QTest::newRow("encoded uri list")
            << QStringList() << (QUrl::fromLocalFile(path("my clip 视频.mp4")).toEncoded() + "\r\n") << "" << true
            << "my clip 视频.mp4";
        QTest::newRow("nothing existing") << QStringList{path("gone.mp4")} << QByteArray() << "" << false << "";
    }

    void dragAndDrop()
    {
        QFETCH(QStringList, urls);
        QFETCH(QByteArray, uriList);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, dropped);
        QMimeData mime;
        // Entries containing :// become URLs as written; others go through fromLocalFile, so they
        // arrive as file URLs.
        if (!urls.isEmpty()) {
            QList<QUrl> list;
            for (const QString &u : urls)
                list << (u.contains(QLatin1String("://")) ? QUrl(u) : QUrl::fromLocalFile(u));
            mime.setUrls(list);
        } else if (!uriList.isEmpty()) {
            mime.setData(QStringLiteral("text/uri-list"), uriList);
        } else {
            mime.setText(text);
        }
        // An empty dropped column means droppedPath must return a null string, not the folder's
        // own path.
        const QString expected = dropped.isEmpty() ? QString() : path(dropped);
        QCOMPARE(MidForm::acceptsDrag(&mime), accepted);
        QCOMPARE(MidForm::droppedPath(&mime), expected);

        // Through the widget's own events.
        MidForm panel;
        // The spy captures the path the widget emits on drop, which must equal what droppedPath
        // returned.
        QSignalSpy dragged(&panel, &MidForm::senddragfile);
        // Both copy and move are offered, and an accepted drag must choose move, as checked below.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // A drop is sent only after an accepted enter, the same order Qt uses when delivering a
        // drag.
        if (accepted) {
            QCOMPARE(enter.dropAction(), Qt::MoveAction);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&panel, &drop);
            QCOMPARE(dragged.size(), 1);
            QCOMPARE(dragged.at(0).at(0).toString(), expected);
        }
    }

    void buttonOpensTheDialog()
    {
        ScriptedPrompts prompts;
        MidForm panel;
        QSignalSpy chosen(&panel, &MidForm::sendopenvideo);
        auto *button = panel.findChild<QPushButton *>(QStringLiteral("pushButton_mid_open"));

        // With no remembered folder, the dialog must start on the desktop.
        Global::lastOpenPath.clear();
        // The scripted answers are used one per click: first an empty string, standing for a
        // cancelled dialog, then b.srt.
        prompts.files << QString() << path("b.srt");
        button->click();
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(prompts.asked.at(0).text, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

        // A remembered folder becomes the dialog's starting directory on the next click.
        Global::lastOpenPath = m_dir.path();
        button->click();
        QCOMPARE(prompts.asked.size(), 2);
        QCOMPARE(prompts.asked.at(1).title, QStringLiteral("导入文件"));
        QCOMPARE(prompts.asked.at(1).text, m_dir.path());
        // Compared as one exact string, so any change to the extensions or their order must be
        // made here too.
        QCOMPARE(prompts.asked.at(1).filter,
                 QStringLiteral("音视频文件(*.mp4 *.avi *.mpeg *.wmv *.mov *.webm *.asf *.flv *.mkv);;字幕文件(*.srt)"));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), path("b.srt"));
        // The panel leaves the start folder to the home window.
        QCOMPARE(Global::lastOpenPath, m_dir.path());
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("点击导入音视频"));
        // The caption text and the 48 by 48 button size are fixed by the form.
        QCOMPARE(button->size(), QSize(48, 48));
    }

    void featureCard()
    {
        MidrForm card;
        auto *label = card.findChild<QLabel *>(QStringLiteral("label"));
        QCOMPARE(card.text(), QStringLiteral("自动生成字幕"));
        // The caption fills a 12-pixel strip that starts 74 pixels down the 96-pixel card and
        // spans its full 194-pixel width, leaving 10 pixels below it.
        QCOMPARE(label->geometry(), QRect(0, 74, 194, 12));
        QCOMPARE(card.size(), QSize(194, 96));
        card.setText(QStringLiteral("双语字幕翻译"));
        QCOMPARE(label->text(), QStringLiteral("双语字幕翻译"));
        // A new card has no picture until setPixmap is called.
        QVERIFY(card.pixmap().isNull());
        card.setPixmap(QPixmap(QStringLiteral(":/first/svg/shuangyusub.png")));
        // The resource picture reports 194 by 96, the same as the card.
        QCOMPARE(card.pixmap().size(), QSize(194, 96));
        // The picture is stretched over the whole card.
        card.resize(97, 48);
        const QImage shot = card.grab().toImage();
        // Row 24 is the middle of the 48-pixel height; x of 2 and 94 sit near both side edges of
        // the 97-pixel width.
        QVERIFY(shot.pixelColor(2, 24).alpha() > 0);
        QVERIFY(shot.pixelColor(94, 24).alpha() > 0);
    }
};

CAPLUME_TEST_MAIN(TestMidForm)
#include "tst_midform.moc"
