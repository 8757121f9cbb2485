#ifndef TITLEBARFORM_H
#define TITLEBARFORM_H

#include <QWidget>

namespace Ui {
class TitlebarForm;
}

// The column left of the timeline track that names its rows, marks the
// selected track row and carries the switch that exchanges two languages.
class TitlebarForm : public QWidget
{
    Q_OBJECT

public:
    explicit TitlebarForm(QWidget *parent = nullptr);
    ~TitlebarForm() override;

    // Two track rows with the switch, or one subtitle row without a mark.
    void setdoublelanguage(bool twoLanguages);

signals:
    void sendswitchsubinfo();

public slots:
    void recvselecttrack1();
    void recvselecttrack2();

private slots:
    void on_pushButton_titlebar_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TitlebarForm *ui;
};

#endif // TITLEBARFORM_H
