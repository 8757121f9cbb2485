#ifndef RIGHTEDITORSTYLEFORM_H
#define RIGHTEDITORSTYLEFORM_H

#include <QWidget>

class TipDialog;

namespace Ui {
class RightEditorStyleForm;
}

// The stack of style sections for one subtitle track: track selector,
// presets, font, outline, box, shadow, position and apply-to-all. Every
// control edits the current track inside Global::m_config_StyleParam in
// place; this form relays their changes and owns the three section
// switches, their resets and the copy to all tracks.
class RightEditorStyleForm : public QWidget
{
    Q_OBJECT

public:
    explicit RightEditorStyleForm(QWidget *parent = nullptr);
    ~RightEditorStyleForm() override;

    void hideTrackControls();
    void showTrackControls();
    bool trackControlsShown() const;
    void uncheckApplyToAll();
    bool isApplyToAllChecked() const;
    void resetStyle();
    void setPresetIcons();
    void updateTrackSelector(int index);
    void refreshFromStyle();
    void applyToAllTracks();
    int currentIndex() const { return m_currentIndex; }
    TipDialog *tipDialog() const { return m_tipDialog; }

Q_SIGNALS:
    void sendstylechange();
    void sendbuttonschange();
    void sendCurrentSubIndex(int index);

public Q_SLOTS:
    void recvselecttrack1();
    void recvselecttrack2();
    void recvCurrentSubIndex(int index);
    void recvstylechange();
    void recvbuttonschange();

private Q_SLOTS:
    void on_checkBox_outline_stateChanged(int state);
    void on_checkBox_border_stateChanged(int state);
    void on_checkBox_yinying_stateChanged(int state);
    void on_pushButton_outline_reset_clicked();
    void on_pushButton_border_reset_clicked();
    void on_pushButton_yinying_reset_clicked();
    void on_checkBox_moreSet_stateChanged(int state);

private:
    Ui::RightEditorStyleForm *ui;
    int m_currentIndex = 1;
    TipDialog *m_tipDialog;
};

#endif // RIGHTEDITORSTYLEFORM_H
