#ifndef APPCONFIG_H
#define APPCONFIG_H

#include <QString>

// Service addresses, storage names and keys. Read once at start from
// "config.ini" in the application-data folder; the program never writes that
// file. Missing keys keep harmless placeholders that reach no server.
struct AppConfig
{
    QString templateServer = QStringLiteral("https://templates.caplume.invalid");
    QString makerSite = QStringLiteral("https://maker.caplume.invalid");
    QString makerSecondSite = QStringLiteral("https://maker2.caplume.invalid");
    QString productSite = QStringLiteral("https://www.caplume.invalid");
    QString accountSite = QStringLiteral("https://account.caplume.invalid");
    // The maker's download page, offered when an update cannot be fetched.
    QString downloadPage = QStringLiteral("https://www.caplume.invalid/download/");
    QString speechService = QStringLiteral("https://speech.caplume.invalid");
    QString speechApiKey;
    QString speechVocabularyId; // empty: the service's own vocabulary
    QString bingTokenHost = QStringLiteral("https://edge.caplume.invalid");
    QString bingEndpoint = QStringLiteral("https://translator.caplume.invalid");
    QString googlePage = QStringLiteral("https://translate.caplume.invalid/m");
    QString supportEmail = QStringLiteral("support@caplume.invalid");
    QString noticeLine;
    QString ossEndpoint = QStringLiteral("oss-region.storage.invalid");
    QString ossAccessKeyId;
    QString ossAccessKeySecret;
    QString ossBucketName = QStringLiteral("caplume-bucket");
    // Where stored objects live; empty: "https://" bucket "." endpoint.
    QString ossBaseUrl;
    // A host for which TLS peer verification is switched off; empty: none.
    QString insecureHost;

    // The configuration in force (placeholders until load() ran).
    static const AppConfig &current();
    // Replaces the configuration and refreshes the derived Global members.
    static void set(const AppConfig &config);
    // Reads an INI file; missing file or keys keep the defaults. Then set().
    static void load(const QString &iniPath);
};

#endif // APPCONFIG_H
