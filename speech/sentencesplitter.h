#ifndef SENTENCESPLITTER_H
#define SENTENCESPLITTER_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "speech/asrdata.h"

// Cutting the speech service's timed words into subtitle lines, and the SRT
// text of those lines. Pure functions: the recognition job, its benchmark and
// its fuzz target share them.

// A line ends at a cut mark, once it spans 4000 ms (cut before the word that
// crossed the limit), after 25 words, and at the sentence's last word. Marks
// are compared trimmed; a word is followed by a space unless it holds Han,
// either side is full-width punctuation, or kana runs on into kana or Han.
QList<ASRDataSeg> sentenceCues(const QJsonObject &sentence);

// One cue block: number, time line and text, each followed by "\n".
QString srtBlock(int number, const ASRDataSeg &cue);

// The sentence's blocks numbered from counter on; counter is advanced.
QStringList splitSentence(const QJsonObject &sentence, int &counter);

// The blocks of every sentence of every transcript, numbered from 1. False
// when the result has no "transcripts" array.
bool resultBlocks(const QJsonObject &result, QStringList *blocks);

// The SRT file's text: the blocks joined with "\n" (the same text as
// ASRData::toSrtText of the same cues in the same order).
QString srtText(const QStringList &blocks);

#endif // SENTENCESPLITTER_H
