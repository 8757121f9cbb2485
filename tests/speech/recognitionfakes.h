/*
 * Points the program's global configuration and data paths at a fake storage server and a fake
 * speech service for recognition tests, and puts everything back when destroyed. The saved copies
 * are default member initialisers, so they are taken before the constructor body changes anything,
 * and the destructor restores exactly those earlier values. writeAudio and succeed prepare a job's
 * input file and the service's scripted answers. submissions counts submit requests.
 */
#ifndef RECOGNITIONFAKES_H
#define RECOGNITIONFAKES_H

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "core/appconfig.h"
#include "core/global.h"
#include "tests/support/fakespeechservice.h"
#include "tests/support/fakestorage.h"

// The storage and speech fakes with the program's configuration pointed at
// them, and a folder for the application data; everything put back after.
struct RecognitionFakes
{
    FakeStorage storage;
    FakeSpeechService speech;
    // Taken before the constructor body runs, because member initialisers come first; the
    // destructor sets each of these back.
    AppConfig saved = AppConfig::current();
    QString savedAppData = Global::appDataPath;
    QString savedMp3 = Global::appDataPathMp3;
    QString savedOpenid = Global::m_openid;

    explicit RecognitionFakes(const QString &appData)
    {
        AppConfig config = saved;
        config.speechService = speech.baseUrl();
        config.speechApiKey = QStringLiteral("sk-00000000000000000000000000000000");
        config.ossBaseUrl = storage.baseUrl();
        config.ossAccessKeyId = QString::fromLatin1(FakeStorage::kKeyId);
        config.ossAccessKeySecret = QString::fromLatin1(FakeStorage::kSecret);
        config.ossBucketName = FakeStorage::kBucket;
        AppConfig::set(config);
        // The trailing slash is needed because the mp3 folder and writeAudio's file path are built
        // by plain string concatenation.
        Global::appDataPath = appData + QLatin1Char('/');
        Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
        // mkpath also creates the application data folder itself if it does not exist yet.
        QDir().mkpath(Global::appDataPathMp3);
        Global::m_openid = QStringLiteral("user42");
    }

    ~RecognitionFakes()
    {
        // Restores the configuration and globals in the destructor, so a test that fails midway
        // still leaves them as they were.
        AppConfig::set(saved);
        Global::appDataPath = savedAppData;
        Global::appDataPathMp3 = savedMp3;
        Global::m_openid = savedOpenid;
    }

    // An MP3 stand-in for the job id (the job only uploads its bytes).
    void writeAudio(const QString &jobId) const
    {
        // The file is named after the job id with an .mp3 suffix, inside the mp3 folder the
        // constructor made, and holds 4000 bytes of 'm'.
        QFile file(Global::appDataPathMp3 + jobId + QStringLiteral(".mp3"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4000, 'm'));
    }

    // The task is accepted and succeeds with two cues, at 0.5-1.5 s and
    // 2-3.2 s.
    void succeed(const QString &taskId)
    {
        using S = FakeSpeechService;
        speech.accept(taskId);
        speech.status(taskId, QStringLiteral("RUNNING"));
        // Word times are milliseconds: the first sentence spans 500 to 1500, and the second's two
        // words run 2000 to 2600 and 2600 to 3200.
        speech.succeed(taskId, S::resultFile({S::sentence({S::word(QStringLiteral("你好"), 500, 1500,
                                                                   QStringLiteral("。"))}),
                                              S::sentence({S::word(QStringLiteral("hello"), 2000, 2600),
                                                           S::word(QStringLiteral("world"), 2600, 3200,
                                                                   QStringLiteral("."))})}));
    }

    int submissions() const
    {
        int n = 0;
        // A bool adds 0 or 1, so only requests to the submit path count; one submit followed by
        // three status polls gives 1.
        for (const FakeHttpServer::Request &r : speech.requests())
            n += r.path == FakeSpeechService::kSubmitPath;
        return n;
    }
};

#endif // RECOGNITIONFAKES_H
