#ifndef RIGHTEDITORFORM_H
#define RIGHTEDITORFORM_H

#include <QWidget>

class RightEditorStyleForm;

namespace Ui {
class RightEditorForm;
}

// The editor's style column: a scroll area around the style sections of
// the current track. The editor talks to the panel through this handle.
class RightEditorForm : public QWidget
{
    Q_OBJECT

public:
    explicit RightEditorForm(QWidget *parent = nullptr);
    ~RightEditorForm() override;

    void hideTrackControls();
    void showTrackControls();
    void uncheckApplyToAll();
    void resetStyle();
    void setPresetIcons();
    void updateTrackSelector(int index);
    void setStyleEnabled(bool enabled);
    void refreshFromStyle();

    bool isStyleEnabled() const;
    bool isApplyToAllChecked() const;
    bool trackControlsShown() const;
    int currentIndex() const;
    RightEditorStyleForm *styleForm() const;

Q_SIGNALS:
    void sendstylechange();
    void sendbuttonschange();
    void sendCurrentSubIndex(int index);
    // The template dialog; no control of the panel asks for it.
    void sendopenmoban();

public Q_SLOTS:
    void recvselecttrack1();
    void recvselecttrack2();
    void recvCurrentSubIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::RightEditorForm *ui;
};

#endif // RIGHTEDITORFORM_H
