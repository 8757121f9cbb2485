#ifndef BUTTONSSTYLEFORM_H
#define BUTTONSSTYLEFORM_H

#include <QWidget>

class ListMobanForm;

namespace Ui {
class ButtonsstyleForm;
}

// The presets section at the top of the style panel: twelve preset looks,
// the template grid with its category box, and the reset to the default
// look that the panel runs.
class ButtonsstyleForm : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonsstyleForm(QWidget *parent = nullptr);
    ~ButtonsstyleForm() override;

    void setPresetIcons();
    ListMobanForm *grid() const;
    // The default look on all five tracks; run by the panel's reset.
    void on_pushButton_reset_clicked();

Q_SIGNALS:
    void sendstylechange();

public Q_SLOTS:
    void recvindex(int index);

private Q_SLOTS:
    void on_pushButton_style1_clicked();
    void on_pushButton_style2_clicked();
    void on_pushButton_style3_clicked();
    void on_pushButton_style4_clicked();
    void on_pushButton_style5_clicked();
    void on_pushButton_style6_clicked();
    void on_pushButton_style7_clicked();
    void on_pushButton_style8_clicked();
    void on_pushButton_style9_clicked();
    void on_pushButton_style10_clicked();
    void on_pushButton_style11_clicked();
    void on_pushButton_style12_clicked();
    void on_comboBox_activated(const QString &text);

private:
    void applyPreset(int number);

    Ui::ButtonsstyleForm *ui;
};

#endif // BUTTONSSTYLEFORM_H
