/*
 * Worker thread that runs one export at a time. It renders each stored cue's text onto a copy of a
 * scaled canvas picture and saves it as 1.png, 2.png, ... in the chosen folder, then writes
 * video.xml, which places those pictures as still clips on a video track. setInfo runs before
 * start(): it snapshots the cue list from Global::p_videolist and the style context, so later
 * edits do not reach a running export. Progress goes out through sendtext and ends with "100";
 * failures go out through sendfailed. stop() only sets an atomic flag that run() checks between
 * pictures, and a stop or failure removes the pictures written and any folder this run created.
 */
#include "player/saveprocess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

#include "core/global.h"
#include "core/helpers.h"
#include "core/subtitleentry.h"
#include "core/wholefilewriter.h"

namespace {

// Shared text for every boolean element written as true.
const QString kTrue = QStringLiteral("TRUE");

void writeRate(QXmlStreamWriter &xml, int timebase)
{
    xml.writeStartElement(QStringLiteral("rate"));
    xml.writeTextElement(QStringLiteral("ntsc"), kTrue);
    xml.writeTextElement(QStringLiteral("timebase"), QString::number(timebase));
    xml.writeEndElement();
}

void writeSampleCharacteristics(QXmlStreamWriter &xml, int timebase, int width, int height)
{
    xml.writeStartElement(QStringLiteral("samplecharacteristics"));
    writeRate(xml, timebase);
    xml.writeTextElement(QStringLiteral("width"), QString::number(width));
    xml.writeTextElement(QStringLiteral("height"), QString::number(height));
    xml.writeTextElement(QStringLiteral("pixelaspectratio"), QStringLiteral("Square"));
    xml.writeTextElement(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
    xml.writeEndElement();
}

void writeTrackState(QXmlStreamWriter &xml)
{
    xml.writeTextElement(QStringLiteral("enabled"), kTrue);
    xml.writeTextElement(QStringLiteral("locked"), QStringLiteral("FALSE"));
}

// Writes one clipitem for the 1-based cue number, whose picture is number.png. start and end are
// the cue's frame numbers at fps, and in is fixed at 1500 with out placed the cue's length after
// it.
void writeClip(QXmlStreamWriter &xml, int number, const SaveProcess::Cue &cue, int R, double fps, int width,
               int height)
{
    const QString picture = QString::number(number) + QStringLiteral(".png");
    const qint64 s = SaveProcess::frameOf(cue.starttime, fps);
    const qint64 e = SaveProcess::frameOf(cue.endtime, fps);
    // out − in equals the cue's length in frames: a cue from frame 250 to frame 300 gives out
    // 1550.
    const qint64 out = e - s + 1500;
    xml.writeStartElement(QStringLiteral("clipitem"));
    xml.writeAttribute(QStringLiteral("id"), picture);
    xml.writeTextElement(QStringLiteral("name"), picture);
    // A cue longer than the usual clip still ends inside it.
    xml.writeTextElement(QStringLiteral("duration"), QString::number(std::max<qint64>(3251, out + 1)));
    writeRate(xml, R);
    xml.writeTextElement(QStringLiteral("in"), QStringLiteral("1500"));
    xml.writeTextElement(QStringLiteral("out"), QString::number(out));
    xml.writeTextElement(QStringLiteral("start"), QString::number(s));
    xml.writeTextElement(QStringLiteral("end"), QString::number(e));
    xml.writeTextElement(QStringLiteral("pixelaspectratio"), QStringLiteral("Square"));
    xml.writeTextElement(QStringLiteral("stillframe"), kTrue);
    xml.writeTextElement(QStringLiteral("anamorphic"), QStringLiteral("FALSE"));
    xml.writeTextElement(QStringLiteral("alphatype"), QStringLiteral("straight"));
    // masterclipid and the file id both use number − 1, so the first cue's clip points at file 0.
    xml.writeTextElement(QStringLiteral("masterclipid"), QString::number(number - 1) + QStringLiteral(".png1"));
    xml.writeStartElement(QStringLiteral("file"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(number - 1));
    xml.writeTextElement(QStringLiteral("name"), picture);
    xml.writeTextElement(QStringLiteral("pathurl"), picture);
    writeRate(xml, R);
    xml.writeTextElement(QStringLiteral("duration"), QStringLiteral("2"));
    xml.writeTextElement(QStringLiteral("width"), QString::number(width));
    xml.writeTextElement(QStringLiteral("height"), QString::number(height));
    xml.writeStartElement(QStringLiteral("media"));
    xml.writeStartElement(QStringLiteral("video"));
    xml.writeTextElement(QStringLiteral("duration"), QStringLiteral("2"));
    xml.writeTextElement(QStringLiteral("stillframe"), kTrue);
    writeSampleCharacteristics(xml, R, width, height);
    xml.writeEndElement(); // video
    xml.writeEndElement(); // media
    xml.writeEndElement(); // file
    xml.writeStartElement(QStringLiteral("sourcetrack"));
    xml.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("video"));
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("fielddominance"), QStringLiteral("none"));
    xml.writeEndElement(); // clipitem
}

} // namespace

SaveProcess::SaveProcess(QObject *parent)
    : QThread(parent)
{
}

SaveProcess::~SaveProcess()
{
    // Quitting never waits for a whole export.
    stop();
    // wait() blocks until run() returns, which with m_stop set happens after the current picture,
    // so the members run() reads are not destroyed under it.
    wait();
}

void SaveProcess::stop()
{
    // The flag is atomic, so another thread may set it while run() reads it between pictures.
    m_stop = true;
}

bool SaveProcess::setInfo(int width, int height, QString folder, double fps, qint64 frameCount)
{
    // run() reads the snapshot below without a lock, so replacing it during an export is refused
    // instead.
    if (isRunning())
        return false;
    // Clears a stop left over from the previous export; without this, the next run would end
    // before its first picture.
    m_stop = false;
    this->width = width;
    this->height = height;
    this->folder = folder;
    this->fps = fps;
    this->frameCount = frameCount;
    m_cues.clear();
    // A null global list leaves the snapshot empty, and run() then reports 100 at once without
    // writing anything.
    if (Global::p_videolist) {
        for (const SubtitleEntry *entry : *Global::p_videolist)
            m_cues.append({entry->text, entry->starttime, entry->endtime});
    }
    // The style is snapshotted at scale 1.0 with the export width as reference width.
    // logBorderFlags makes the renderer log track 1's border flags for each picture in
    // two-language mode with a frame template.
    m_ctx = SubtitleRenderContext::fromGlobal(1.0f, width);
    m_ctx.logBorderFlags = true;
    return true;
}

qint64 SaveProcess::frameOf(const QTime &time, double fps)
{
    // An invalid time counts as frame 0.
    if (!time.isValid())
        return 0;
    const double ms = ((time.hour() * 60.0 + time.minute()) * 60.0 + time.second()) * 1000.0 + time.msec();
    // Computed in double so that long times cannot overflow; 00:00:10.000 at 25 fps gives frame
    // 250.
    return qint64(ms * fps / 1000.0);
}

int SaveProcess::timeBase(double fps)
{
    // lround rounds halves away from zero: 29.97 gives 30, 23.976 gives 24 and 24.5 gives 25.
    return int(std::lround(fps));
}

bool SaveProcess::writeEditList(const QString &path, const QVector<Cue> &cues, int width, int height, double fps,
                                qint64 frameCount, QString *error)
{
    // A failed open and a failed commit both report the writer's errorString through error when it
    // is given.
    WholeFileWriter file(path);
    if (!file.open()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const int R = timeBase(fps);
    // frameCount serves as the sequence duration, the timecode frame and the out point.
    const QString F = QString::number(frameCount);
    // Built in memory: the writer then sees every failed byte and its cause.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeComment(QStringLiteral("本字幕由 Tarnwick Pro 2.4.1"));
    xml.writeStartElement(QStringLiteral("xmeml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
    xml.writeStartElement(QStringLiteral("sequence"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("XML字幕序列"));
    xml.writeTextElement(QStringLiteral("updatebehavior"), QStringLiteral("add"));
    xml.writeTextElement(QStringLiteral("name"), QStringLiteral("XML字幕序列_25.0p_Subtitle"));
    xml.writeTextElement(QStringLiteral("duration"), F);
    writeRate(xml, R);
    xml.writeStartElement(QStringLiteral("timecode"));
    writeRate(xml, R);
    xml.writeTextElement(QStringLiteral("string"), QStringLiteral("01:00:00:00"));
    xml.writeTextElement(QStringLiteral("frame"), F);
    xml.writeTextElement(QStringLiteral("source"), QStringLiteral("source"));
    xml.writeTextElement(QStringLiteral("displayformat"), QStringLiteral("NDF"));
    xml.writeEndElement(); // timecode
    xml.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("out"), F);
    xml.writeTextElement(QStringLiteral("width"), QString::number(width));
    xml.writeTextElement(QStringLiteral("height"), QString::number(height));
    xml.writeStartElement(QStringLiteral("media"));
    xml.writeStartElement(QStringLiteral("video"));
    xml.writeStartElement(QStringLiteral("format"));
    writeSampleCharacteristics(xml, R, width, height);
    xml.writeEndElement(); // format
    // The first track carries only its enabled and locked state; the clips go on the second track,
    // whose state is written after them.
    xml.writeStartElement(QStringLiteral("track"));
    writeTrackState(xml);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("track"));
    // Clip numbers are 1-based to match the picture names that run() wrote.
    for (int i = 0; i < cues.size(); ++i)
        writeClip(xml, i + 1, cues[i], R, fps, width, height);
    writeTrackState(xml);
    xml.writeEndElement(); // track
    xml.writeEndElement(); // video
    xml.writeEndElement(); // media
    xml.writeTextElement(QStringLiteral("ismasterclip"), QStringLiteral("FALSE"));
    xml.writeEndElement(); // sequence
    xml.writeEndElement(); // xmeml
    xml.writeEndDocument();
    file.write(bytes);
    // commit() decides the result; on failure error holds the writer's reason.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void SaveProcess::run()
{
    qDebug() << "hello from worker thread " << QThread::currentThreadId() << width << height;
    // With no cues, completion is reported without creating the folder.
    if (m_cues.isEmpty()) {
        emit sendtext(QStringLiteral("100"));
        return;
    }
    const auto fail = [this](const QString &reason) {
        emit sendfailed(QStringLiteral("保存失败: ") + reason);
    };
    // Checked before mkpath so that removeWritten deletes only a folder this run created, never
    // one that already existed.
    const bool madeFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("无法创建文件夹 ") + displayPath(folder));
        return;
    }
    const int n = m_cues.size();
    // A stopped export leaves nothing half-done behind: the pictures it
    // wrote go, and the folder when it made it.
    const auto removeWritten = [this, madeFolder](int written) {
        // written counts finished pictures, so after a stop at picture i, passing i − 1 removes
        // exactly 1.png through (i−1).png.
        for (int i = 1; i <= written; ++i)
            QFile::remove(folder + QLatin1Char('/') + QString::number(i) + QStringLiteral(".png"));
        // QDir::rmdir removes only an empty folder, so any other files in it keep it in place.
        if (madeFolder)
            QDir().rmdir(folder);
    };
    // The canvas picture is loaded and scaled to the export size once; each picture paints on a
    // fresh copy, so earlier text never shows through.
    const QImage canvasTemplate = QImage(QStringLiteral(":/editor/player/image/1920.png"))
                                      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int i = 1; i <= n; ++i) {
        // Checked before each picture, so a stop takes effect after at most the picture being
        // written.
        if (m_stop) {
            removeWritten(i - 1);
            return;
        }
        QImage canvas = canvasTemplate.copy();
        const QString path = folder + QLatin1Char('/') + QString::number(i);
        QString error;
        // The path has no extension here; the renderer appends .png when save is true.
        if (!SubtitleRenderer::renderSubtitleImage(canvas, m_cues[i - 1].text, m_ctx, path, true, &error)) {
            removeWritten(i - 1);
            fail(QStringLiteral("无法写入 ") + displayPath(path + QStringLiteral(".png"))
                 + QLatin1Char(' ') + error);
            return;
        }
        // Progress text in the form i/n, e.g. 3/10 after the third picture.
        emit sendtext(QStringLiteral("正在保存PNG ") + QString::number(i) + QLatin1Char('/') + QString::number(n));
    }
    // A stop that arrives during the last picture is caught here, before the edit list is written.
    if (m_stop) {
        removeWritten(n);
        return;
    }
    QString error;
    // If video.xml cannot be written, all n pictures are removed too, so nothing this run wrote
    // stays behind.
    if (!writeEditList(folder + QStringLiteral("/video.xml"), m_cues, width, height, fps, frameCount, &error)) {
        removeWritten(n);
        fail(QStringLiteral("无法写入 ") + displayPath(folder + QStringLiteral("/video.xml")) + QStringLiteral(" ")
             + error);
        return;
    }
    // Completion is signalled with the text "100", the same as for an empty cue list.
    emit sendtext(QStringLiteral("100"));
}
