#ifndef TWOFORM_H
#define TWOFORM_H

#include <QWidget>

namespace Ui {
class TwoForm;
}

// The recognition wizard's settings page: the file summary, the spoken
// language, the filler filter, translation with its target language and the
// two-language result. It starts nothing; the wizard reads the accessors.
class TwoForm : public QWidget
{
    Q_OBJECT

public:
    explicit TwoForm(QWidget *parent = nullptr);
    ~TwoForm() override;

    // Shows the file and puts every setting back to its default.
    void setFile(const QString &videoPath, int durationSeconds);

    QString sourceLanguage() const;
    QString targetLanguage() const;
    bool isTranslateChecked() const;
    bool isBilingualChecked() const;
    bool isFillerFilterChecked() const;

    // The check box looks: active, and greyed for the disabled bilingual box.
    static QString checkBoxStyle(bool active);

private Q_SLOTS:
    void on_checkBox_clicked(bool checked);
    void on_checkBox_3_clicked(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TwoForm *ui;
    QString m_videoPath;
    int m_duration = 0;
};

#endif // TWOFORM_H
