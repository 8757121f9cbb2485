#ifndef MIDFORM_H
#define MIDFORM_H

#include <QWidget>

class QMimeData;

namespace Ui {
class MidForm;
}

// The home window's import panel: a "+" button that opens a file dialog,
// and a drop area for a file dragged from the desktop or a file manager.
// Either way it emits the chosen path; the home window opens it.
class MidForm : public QWidget
{
    Q_OBJECT

public:
    explicit MidForm(QWidget *parent = nullptr);
    ~MidForm() override;

    // The drag test: the first entry must be a local path that exists.
    static bool acceptsDrag(const QMimeData *mime);
    // The first entry that exists as a local path; empty when none does.
    static QString droppedPath(const QMimeData *mime);

Q_SIGNALS:
    void sendopenvideo(QString path);
    void senddragfile(QString path);

private Q_SLOTS:
    void on_pushButton_mid_open_clicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::MidForm *ui;
};

#endif // MIDFORM_H
