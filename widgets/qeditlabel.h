#ifndef QEDITLABEL_H
#define QEDITLABEL_H

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;

// A label that turns into a line edit for renaming in place. Return, Enter,
// Escape or the line edit losing the focus commit the edit (there is no
// cancel) and report the text with modifyfilename().
class QEditLabel : public QWidget
{
    Q_OBJECT
public:
    explicit QEditLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void startEdit();
    void finishEdit();
    bool isEditing() const;

Q_SIGNALS:
    void modifyfilename(QString);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();

    QPointer<QStackedWidget> m_stack;
    QPointer<QLabel> m_label;
    QPointer<QLineEdit> m_edit;
    bool m_editing = false; // an edit is in progress and not yet reported
};

#endif // QEDITLABEL_H
