#ifndef LOCATIONFORM_H
#define LOCATIONFORM_H

#include <QWidget>

namespace Ui {
class LocationForm;
}

// The position section: bottom, middle and top buttons and the position
// slider. The position lives in track 1 and holds for every track.
class LocationForm : public QWidget
{
    Q_OBJECT

public:
    explicit LocationForm(QWidget *parent = nullptr);
    ~LocationForm() override;

    void refreshFromStyle();

Q_SIGNALS:
    void sendstylechange();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    void showChosen(int code);
    void choose(int code);

    Ui::LocationForm *ui;
};

#endif // LOCATIONFORM_H
