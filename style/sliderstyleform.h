#ifndef SLIDERSTYLEFORM_H
#define SLIDERSTYLEFORM_H

#include <QWidget>

namespace Ui {
class SliderStyleForm;
}

// The style panel's numeric control: a slider, its value label and the
// arrow pair, bound by a kind to one field of the current track (see
// StyleRules). Every value is written at once and announced.
class SliderStyleForm : public QWidget
{
    Q_OBJECT

public:
    explicit SliderStyleForm(QWidget *parent = nullptr);
    ~SliderStyleForm() override;

    void setKind(int kind);
    int kind() const { return m_kind; }
    int value() const { return m_value; }
    void refreshFromStyle();

Q_SIGNALS:
    void sendstylechange();

public Q_SLOTS:
    void slot_up();
    void slot_down();

private Q_SLOTS:
    void on_horizontalSlider_valueChanged(int value);
    void on_horizontalSlider_sliderPressed();

protected:
    // Presses, wheel turns and leaves beside the slider and the arrows
    // stop here, so the scroll area behind does not take them.
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showValue();
    void write();

    Ui::SliderStyleForm *ui;
    int m_kind = 0;
    int m_value = 0;
};

#endif // SLIDERSTYLEFORM_H
