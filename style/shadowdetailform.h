#ifndef SHADOWDETAILFORM_H
#define SHADOWDETAILFORM_H

#include <QWidget>

namespace Ui {
class ShadowDetailForm;
}

// The shadow section: colour, opacity, blur, distance and angle of the
// current track's shadow.
class ShadowDetailForm : public QWidget
{
    Q_OBJECT

public:
    explicit ShadowDetailForm(QWidget *parent = nullptr);
    ~ShadowDetailForm() override;

    void refreshFromStyle();

Q_SIGNALS:
    void sendstylechange();

public Q_SLOTS:
    void recvstylechange();

private:
    Ui::ShadowDetailForm *ui;
};

#endif // SHADOWDETAILFORM_H
