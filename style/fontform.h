#ifndef FONTFORM_H
#define FONTFORM_H

#include <QWidget>

namespace Ui {
class FontForm;
}

// The font section: family, bold, italic and underline toggles, text
// colour, size and opacity of the current track.
class FontForm : public QWidget
{
    Q_OBJECT

public:
    explicit FontForm(QWidget *parent = nullptr);
    ~FontForm() override;

    void refreshFromStyle();

Q_SIGNALS:
    void sendstylechange();

private Q_SLOTS:
    void on_fontComboBox_currentFontChanged(const QFont &font);
    void on_pushButton_t1_clicked();
    void on_pushButton_t2_clicked();
    void on_pushButton_t3_clicked();

private:
    void toggle(int which);
    void showToggles(bool bold, bool italic, bool underline);
    void refreshFamily();

    Ui::FontForm *ui;
};

#endif // FONTFORM_H
