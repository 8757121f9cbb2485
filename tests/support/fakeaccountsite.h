#ifndef FAKEACCOUNTSITE_H
#define FAKEACCOUNTSITE_H

#include <QByteArray>

class FakeHttpServer;
class LoginDialog;

// The account site as a test server plays it: the account page sets a
// session cookie and loads qwebchannel.js (served from the web channel
// module's resource), reaches the program's "bridge_name" object as
// `window.bridge`, puts what sigYourName brings into its title and posts it
// to "/heard"; its title reads "ready" once the channel is up. "/me.png" is
// the user's avatar picture.
namespace FakeAccountSite {

extern const QByteArray kPagePath; // "/programapi/applogin/"
extern const QByteArray kHeardPath;

// Routes the page, the script, "/heard" and the avatar on the server.
void install(FakeHttpServer &server);

// Requests of the account page so far, and the Cookie header of the last.
int pageRequests(const FakeHttpServer &server);
QByteArray lastPageCookie(const FakeHttpServer &server);
// How often the page posted this text to "/heard".
int heard(const FakeHttpServer &server, const QByteArray &text);

// Waits until the dialog's page has its channel up.
bool waitForReadyPage(LoginDialog &dialog, int timeoutMs = 20000);
// Runs a script in the page, as the site's own script would.
void pageCalls(LoginDialog &dialog, const QString &script);

} // namespace FakeAccountSite

#endif // FAKEACCOUNTSITE_H
