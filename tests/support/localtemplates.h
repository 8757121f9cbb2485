#ifndef LOCALTEMPLATES_H
#define LOCALTEMPLATES_H

#include "core/appconfig.h"
#include "tests/support/fakehttpserver.h"

// The home window asks the template server at once: while this lives the
// template address points at a refused port on 127.0.0.1, or at the given
// server.
class LocalTemplates
{
public:
    explicit LocalTemplates(FakeHttpServer *server = nullptr)
        : m_saved(AppConfig::current())
    {
        AppConfig config = m_saved;
        config.templateServer = server ? server->url() : m_refused.refusedUrl();
        AppConfig::set(config);
    }
    ~LocalTemplates() { AppConfig::set(m_saved); }

    LocalTemplates(const LocalTemplates &) = delete;
    LocalTemplates &operator=(const LocalTemplates &) = delete;

private:
    FakeHttpServer m_refused;
    AppConfig m_saved;
};

#endif // LOCALTEMPLATES_H
