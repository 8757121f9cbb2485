/*
 * Import panel of the home window: a button opens a file dialog and a drop area takes files
 * dragged in, and either way the chosen path is emitted as a signal for another object to open.
 * Both drag tests share one helper that turns the dragged URLs into local paths, one slot per URL,
 * so positions in the list match the dragged order. Sizes go through scaled() so the panel follows
 * the program's scale.
 */
#include "home/midform.h"
#include "ui_midform.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include "core/global.h"
#include "core/prompts.h"
#include "core/uilook.h"

namespace {

// Local paths of the dragged URLs in order; an entry that is not a local
// file URL gives an empty path, so it can never be taken for a file.
QStringList localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls)
        paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    return paths;
}

} // namespace

MidForm::MidForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MidForm)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    resize(scaled(560), scaled(240));
    ui->pushButton_mid_open->setFixedSize(scaled(48), scaled(48));
    ui->pushButton_mid_open->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/jiahao.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->verticalSpacer_gap->changeSize(20, scaled(20), QSizePolicy::Minimum, QSizePolicy::Fixed);
    ui->verticalSpacer_under->changeSize(20, scaled(5), QSizePolicy::Minimum, QSizePolicy::Fixed);
}

MidForm::~MidForm()
{
    delete ui;
}

bool MidForm::acceptsDrag(const QMimeData *mime)
{
    const QStringList paths = localPaths(mime);
    // Only the first entry decides: dragging a web link followed by a local file gives an empty
    // first path, so the drag is refused.
    return !paths.isEmpty() && !paths.first().isEmpty() && QFile::exists(paths.first());
}

QString MidForm::droppedPath(const QMimeData *mime)
{
    const QStringList paths = localPaths(mime);
    // Empty and missing entries are skipped, so for [missing.mp4, clip.mp4] the second path is
    // returned.
    for (const QString &path : paths) {
        if (!path.isEmpty() && QFile::exists(path))
            return path;
    }
    return QString();
}

void MidForm::on_pushButton_mid_open_clicked()
{
    // The dialog starts at the remembered last open path, or at the desktop while none has been
    // recorded.
    const QString start = Global::lastOpenPath.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                              : Global::lastOpenPath;
    const QString path = Prompts::getOpenFileName(
        this, QStringLiteral("导入文件"), start,
        QStringLiteral("音视频文件(*.mp4 *.avi *.mpeg *.wmv *.mov *.webm *.asf *.flv *.mkv);;字幕文件(*.srt)"));
    // A cancelled dialog gives an empty path, so nothing is emitted.
    if (!path.isEmpty())
        emit sendopenvideo(path);
}

void MidForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void MidForm::dragMoveEvent(QDragMoveEvent *event)
{
    // The test runs again on every move, so the move action keeps showing; ignoring marks the spot
    // as not a drop target.
    if (acceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MidForm::dropEvent(QDropEvent *event)
{
    const QString path = droppedPath(event->mimeData());
    // Nothing is emitted when no dragged entry exists as a local file.
    if (!path.isEmpty())
        emit senddragfile(path);
}

void MidForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/first/svg/mid2.png"));
}
