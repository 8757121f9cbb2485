#ifndef COLORBUTTONFORM_H
#define COLORBUTTONFORM_H

#include <QWidget>

namespace Ui {
class ColorButtonForm;
}

// A swatch of one colour of the current track; a click picks a new colour,
// stored with the track's own opacity for that colour.
class ColorButtonForm : public QWidget
{
    Q_OBJECT

public:
    explicit ColorButtonForm(QWidget *parent = nullptr);
    ~ColorButtonForm() override;

    void setColorType(int type);
    int colorType() const { return m_colortype; }
    void refreshFromStyle();
    void chooseColor();
    QString swatchStyleSheet() const;

Q_SIGNALS:
    void sendstylechange();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    Ui::ColorButtonForm *ui;
    int m_colortype = 1;
};

#endif // COLORBUTTONFORM_H
