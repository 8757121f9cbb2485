/*
 * Keeps one process-wide AppConfig and copies parts of it into Global. load() starts from a
 * default-built AppConfig, overwrites each field whose INI key is present, then passes the result
 * to set(). set() replaces the stored copy and rebuilds the Global storage and template-server
 * strings from it. current() returns that stored copy, so it shows the member defaults until set()
 * or load() has run.
 */
#include "core/appconfig.h"

#include <QSettings>

#include "core/global.h"

namespace {

// A function-local static, built on the first call, so current() before any set() sees the
// defaults.
AppConfig &storage()
{
    static AppConfig config;
    return config;
}

void read(QSettings &ini, const char *key, QString &field)
{
    // The field's present value is the fallback, so a missing key leaves it as it was; with no
    // "servers/template", templateServer keeps its default.
    field = ini.value(QLatin1String(key), field).toString();
}

} // namespace

const AppConfig &AppConfig::current()
{
    return storage();
}

void AppConfig::set(const AppConfig &config)
{
    storage() = config;
    Global::ossEndpoint = config.ossEndpoint;
    Global::ossAccessKeyId = config.ossAccessKeyId;
    Global::ossAccessKeySecret = config.ossAccessKeySecret;
    Global::ossBucketName = config.ossBucketName;
    // Bucket, a dot, then endpoint: bucket "b" and endpoint "e" give "b.e"; ossBaseUrl plays no
    // part in it.
    Global::ossBucketHost = config.ossBucketName + QLatin1Char('.') + config.ossEndpoint;
    Global::mobanlistUrl = config.templateServer + QStringLiteral("/kelotemplate/listinfo.xml");
    Global::customermobanUrl = config.templateServer + QStringLiteral("/kelotemplate/customerlistinfo.php");
    Global::mobanloginUrl = config.makerSite
        + QStringLiteral("/kelo/programapi/app/?action=templatelogin&openid=");
}

void AppConfig::load(const QString &iniPath)
{
    AppConfig config;
    // A file that does not exist yields no keys, so every field keeps its default.
    QSettings ini(iniPath, QSettings::IniFormat);
    read(ini, "servers/template", config.templateServer);
    read(ini, "servers/maker", config.makerSite);
    read(ini, "servers/maker2", config.makerSecondSite);
    read(ini, "servers/product", config.productSite);
    read(ini, "servers/account", config.accountSite);
    read(ini, "servers/download", config.downloadPage);
    read(ini, "speech/service", config.speechService);
    read(ini, "speech/apiKey", config.speechApiKey);
    read(ini, "speech/vocabularyId", config.speechVocabularyId);
    read(ini, "translate/bingTokenHost", config.bingTokenHost);
    read(ini, "translate/bingEndpoint", config.bingEndpoint);
    read(ini, "translate/googlePage", config.googlePage);
    read(ini, "contact/email", config.supportEmail);
    read(ini, "contact/notice", config.noticeLine);
    read(ini, "storage/endpoint", config.ossEndpoint);
    read(ini, "storage/accessKeyId", config.ossAccessKeyId);
    read(ini, "storage/accessKeySecret", config.ossAccessKeySecret);
    read(ini, "storage/bucket", config.ossBucketName);
    read(ini, "storage/baseUrl", config.ossBaseUrl);
    read(ini, "network/insecureHost", config.insecureHost);
    set(config);
}
