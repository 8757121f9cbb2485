#ifndef RIGHTEDITORFORM_H
#define RIGHTEDITORFORM_H

#include <QWidget>

class StyleParam;

namespace Ui {
class RightEditorForm;
}

// The editor's style column: edits the current track's look in
// Global::m_config_StyleParam and tells the editor about every change.
// For now it holds the track selector, the three section switches, the
// apply-to-all box and the two recent-template buttons.
class RightEditorForm : public QWidget
{
    Q_OBJECT

public:
    explicit RightEditorForm(QWidget *parent = nullptr);
    ~RightEditorForm() override;

    // All five tracks back to the default track styles; the template
    // header is left alone.
    static void applyDefaultLook(StyleParam &style);

    void refreshFromStyle();
    void resetStyle();
    void setStyleEnabled(bool enabled);
    bool isStyleEnabled() const;
    void uncheckApplyToAll();
    bool isApplyToAllChecked() const;
    void hideTrackControls();
    void showTrackControls();
    bool trackControlsShown() const;
    void setPresetIcons();
    int currentIndex() const { return m_currentIndex; }

Q_SIGNALS:
    void sendstylechange();
    void sendbuttonschange();
    void sendCurrentSubIndex(int index);
    void sendopenmoban();

public Q_SLOTS:
    void recvselecttrack1();
    void recvselecttrack2();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_checkBox_outline_stateChanged(int state);
    void on_checkBox_border_stateChanged(int state);
    void on_checkBox_yinying_stateChanged(int state);
    void on_pushButton_moban_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void selectTrack(int index);
    // A change from a section: the copy to all tracks no longer holds.
    void relayChange();

    Ui::RightEditorForm *ui;
    int m_currentIndex = 1;
};

#endif // RIGHTEDITORFORM_H
