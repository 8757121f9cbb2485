#ifndef PUSHBUTTON_H
#define PUSHBUTTON_H

#include <QPixmap>
#include <QPushButton>

// The account button: shows the user's photo clipped to a circle, or, while
// there is none, only its style sheet picture.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    // The avatar download's limit.
    static constexpr int kPhotoTimeoutMs = 10000;
    static constexpr qint64 kPhotoMaxBytes = 4 * 1024 * 1024;

    explicit PushButton(QWidget *parent = nullptr);

    // The editor title bar's size: 40 x scale, drawn round at 20 x scale.
    void setRoundPixmap(const QPixmap &picture);
    // The home title bar's size: 56 x scale, drawn round at 28 x scale.
    void setRoundPixmapLarge(const QPixmap &picture);
    // A size x size copy clipped to a circle on transparency; null stays null.
    static QPixmap roundPixmap(const QPixmap &picture, int size);
    void clearPixmap();
    const QPixmap &photo() const { return m_roundPixmap; }

    // Fetches the photo at the address; a null picture for an empty address,
    // a failed or timed-out transfer, an empty answer or undecodable data.
    static QPixmap downloadPhoto(const QString &url, int timeoutMs = kPhotoTimeoutMs);
    // The logged-in user's photo (Global::m_userphoto); null as above, and
    // null when the login changed while the download waited (a logout, or
    // another user), so a stale photo is never shown.
    static QPixmap downloadUserPhoto(int timeoutMs = kPhotoTimeoutMs);

Q_SIGNALS:
    void sendentersig();
    void sendleavesig();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setScaledRound(const QPixmap &picture, int side, int round);

    QPixmap m_roundPixmap;
};

#endif // PUSHBUTTON_H
