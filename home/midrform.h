#ifndef MIDRFORM_H
#define MIDRFORM_H

#include <QPixmap>
#include <QWidget>

namespace Ui {
class MidrForm;
}

// A feature card of the home window: a picture with a caption. It only shows.
class MidrForm : public QWidget
{
    Q_OBJECT

public:
    explicit MidrForm(QWidget *parent = nullptr);
    ~MidrForm() override;

    void setPixmap(const QPixmap &pixmap);
    void setText(const QString &text);
    QString text() const;
    QPixmap pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::MidrForm *ui;
    QPixmap m_pixmap;
};

#endif // MIDRFORM_H
