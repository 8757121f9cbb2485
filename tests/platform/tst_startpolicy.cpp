/*
 * Drives one StartPolicy through a scripted run of calls and checks each answer against the text
 * the script expects. Each row of steps_data is a space-separated script. steps() splits each word
 * into a call and an optional expected answer. step() maps the call name onto a StartPolicy
 * method, and describe() turns a returned Command into a short text so that whole runs compare
 * word by word. One policy lives through a whole row, so earlier words such as media, still and
 * exact set up the state that later words are checked against. A failing row prints every answer
 * actually given.
 */
#include "platform/startpolicy.h"
#include "tests/support/testsupport.h"

namespace {

// Renders a Command as a compact text that names the action and only the fields that matter for
// that action, so the expected answers in the scripts stay short and differences are easy to read.
QString describe(const StartPolicy::Command &command)
{
    using Do = StartPolicy::Command::Do;
    switch (command.what) {
    case Do::Nothing:
        return QStringLiteral("nothing");
    case Do::Resume:
        return QStringLiteral("resume");
    case Do::AskExact:
        return QStringLiteral("exact@%1").arg(command.fromMs);
    case Do::LibVlcSeek:
        return QStringLiteral("seek@%1:t%2").arg(command.fromMs).arg(command.libVlcTimeMs);
    case Do::AwaitExact:
        return QStringLiteral("await@%1").arg(command.fromMs);
    case Do::Reveal:
        // resume tells a reveal where libVLC stands paused apart from a plain one, which is the
        // difference between "reveal:resume" and "reveal" in the scripts.
        return command.resume ? QStringLiteral("reveal:resume") : QStringLiteral("reveal");
    // The Start cases are tested in order: hidden before fresh, and fresh before byPlace.
    // Reordering them would change which text a command that has several flags set produces.
    case Do::Start:
        if (command.hidden && command.fresh)
            return QStringLiteral("ready-fresh@%1:e%2").arg(command.fromMs).arg(command.earlierMs);
        // A hidden start prints its place, but a place of -1 is swapped for the libVLC time. For
        // example, fromMs 4600, place -1, earlierMs 150 and time 4450 first give
        // "ready@4600:p-1:e150", which becomes "ready@4600:t4450:e150".
        if (command.hidden)
            return QStringLiteral("ready@%1:p%2:e%3").arg(command.fromMs).arg(command.place).arg(command.earlierMs)
                .replace(QStringLiteral(":p-1"), QStringLiteral(":t%1").arg(command.libVlcTimeMs));
        // A fresh start away from 0 also shows how far before the point it lands. A fresh start at
        // 0 prints only the point.
        if (command.fresh && command.fromMs > 0)
            return QStringLiteral("fresh@%1:e%2").arg(command.fromMs).arg(command.earlierMs);
        if (command.fresh)
            return QStringLiteral("fresh@%1").arg(command.fromMs);
        if (command.byPlace)
            return QStringLiteral("start@%1:p%2:e%3").arg(command.fromMs).arg(command.place).arg(command.earlierMs);
        // A start by time appends ":landing" only when soundAtLanding is set. Otherwise the empty
        // QString leaves the text ending at the e field.
        return QStringLiteral("start@%1:t%2:e%3%4")
            .arg(command.fromMs)
            .arg(command.libVlcTimeMs)
            .arg(command.earlierMs)
            .arg(command.soundAtLanding ? QStringLiteral(":landing") : QString());
    }
    // Reached only for a Do value not listed above. The empty text matches no expected answer, so
    // the row fails.
    return QString();
}

// Runs one step, "call[:argument...]", and answers what it gives ("-"
// where the call answers nothing).
QString step(StartPolicy &policy, const QStringList &parts)
{
    // An empty parts list gives an empty call, which falls through to the "unknown step" answer.
    const QString call = parts.value(0);
    // A missing or non-numeric argument reads as 0, through the default of value() and the failure
    // value of toInt. So "still" with no number seeks to 0.
    auto arg = [&](int i) { return parts.value(i).toInt(); };
    if (call == QLatin1String("media")) {
        const QString kind = parts.value(1);
        // Only "keytime" and "keyplace" are recognised. Any other word, including "time", selects
        // Seeking::Time.
        const StartPolicy::Seeking seeking = kind == QLatin1String("keytime")  ? StartPolicy::Seeking::KeyTime
                                             : kind == QLatin1String("keyplace") ? StartPolicy::Seeking::KeyPlace
                                                                                 : StartPolicy::Seeking::Time;
        // The third part, when it is "ours-not", marks the media as not ours to decode, and the
        // second part is the lead. This step also switches pictures on, so "nopictures" only takes
        // effect when it comes after "media".
        policy.setMedia(seeking, parts.value(3) != QLatin1String("ours-not"), arg(2));
        policy.setPictures(true);
        return QStringLiteral("-");
    }
    if (call == QLatin1String("nopictures")) {
        policy.setPictures(false);
        return QStringLiteral("-");
    }
    if (call == QLatin1String("still")) {
        policy.seekedWhileStill(arg(1));
        return QStringLiteral("-");
    }
    // Seeks while playing return a Command. Seeks while still ("still") return nothing, and their
    // result shows up in a later exact or play.
    if (call == QLatin1String("seek"))
        return describe(policy.seekedWhilePlaying(arg(1)));
    if (call == QLatin1String("play"))
        return describe(policy.playAsked());
    if (call == QLatin1String("end"))
        return describe(policy.playFromEnd(arg(1)));
    if (call == QLatin1String("pause")) {
        policy.pauseAsked();
        return QStringLiteral("-");
    }
    // "exact:fail" reports a failed decode with a default Key. Every other form reports success
    // with the numbers given.
    if (call == QLatin1String("exact")) {
        if (parts.value(1) == QLatin1String("fail"))
            return describe(policy.exactAnswered(false, StartPolicy::Key()));
        StartPolicy::Key key;
        key.timeMs = arg(1);
        // Key time and key place default to -1 when they are left out. For example,
        // "exact:4600:4000" gives a key with no known place, which the scripts expect to start by
        // time.
        key.keyMs = parts.size() > 2 ? arg(2) : -1;
        key.keyAt = parts.size() > 3 ? parts.value(3).toDouble() : -1;
        key.told = !parts.contains(QLatin1String("flat"));
        key.last = parts.contains(QLatin1String("last"));
        return describe(policy.exactAnswered(true, key));
    }
    if (call == QLatin1String("asked")) {
        policy.exactAsked();
        return QStringLiteral("-");
    }
    if (call == QLatin1String("dropped")) {
        policy.exactDropped();
        return QStringLiteral("-");
    }
    // Yes/no queries answer "1" or "0", so the scripts can check them inline like any other
    // answer.
    if (call == QLatin1String("look"))
        return QString::number(policy.mayLook() ? 1 : 0);
    // A missing second argument reads as 0 through the lambda, so "began:100" passes 100 and 0.
    if (call == QLatin1String("began")) {
        policy.startBegan(arg(1), arg(2));
        return QStringLiteral("-");
    }
    if (call == QLatin1String("picture")) {
        policy.pictureCame(arg(1));
        return QStringLiteral("-");
    }
    if (call == QLatin1String("released")) {
        policy.released();
        return QStringLiteral("-");
    }
    if (call == QLatin1String("shown"))
        return QString::number(policy.pictureShown() ? 1 : 0);
    if (call == QLatin1String("tick"))
        return QString::number(policy.tick(arg(1)) ? 1 : 0);
    if (call == QLatin1String("sound"))
        return QString::number(policy.soundOn() ? 1 : 0);
    // The frame start is an int and the frame length a double, for example "near:4520:40".
    if (call == QLatin1String("near"))
        return QString::number(policy.approached(arg(1), parts.value(2).toDouble()) ? 1 : 0);
    if (call == QLatin1String("overshot"))
        return QString::number(policy.overshot() ? 1 : 0);
    if (call == QLatin1String("standing")) {
        policy.standing();
        return QStringLiteral("-");
    }
    if (call == QLatin1String("notready")) {
        policy.notReady();
        return QStringLiteral("-");
    }
    if (call == QLatin1String("reset")) {
        policy.reset();
        return QStringLiteral("-");
    }
    // The answer names the unknown call and can never equal an expected answer, so a misspelt step
    // fails its row instead of being skipped.
    return QStringLiteral("unknown step ") + call;
}

} // namespace

// Where and how playing starts at a point, and the sound meanwhile.
class TestStartPolicy : public QObject
{
    Q_OBJECT

private slots:
    // Each step is "call[:argument...]=answer". Starts answer
    // start@<point>:t<libVLC's time>:e<how far before the point libVLC
    // lands> or start@<point>:p<place in the file>:e<...>; a seek libVLC
    // makes itself seek@<point>:t<time>; exact@<point> asks our exact frame
    // first; a start made ready out of sight answers ready@... as a start,
    // and Play then reveal (reveal:resume where libVLC stands paused).
    // media:<time|keytime|keyplace>:<lead>[:ours-not] sets the container;
    // exact:<time>:<key time>:<key place>[:flat][:last] answers the exact
    // frame (a flat picture; the last frame, at the end); near:<frame
    // start>:<frame ms> tells a picture on the way out of sight.
    void steps_data()
    {
        // One string column holds the whole script for a row.
        QTest::addColumn<QString>("steps");
        // A seek made while paused, then Play.
        QTest::newRow("MP4: libVLC lands on the time itself")
            << "media:time:0 still:4600=- exact:4600:4000:0.4=ready@4600:t4450:e150 sound=0 play=reveal sound=0";
        // Lead 700, key at 4000 with place 0.4: the start goes by place, and e600 is 4600 − 4000.
        QTest::newRow("MPEG-TS: libVLC goes to its key frame's time, a little before")
            << "media:keytime:700 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 sound=0 play=reveal";
        // With the key's place unknown the start goes by time. Taking the 700 lead off t3700 gives
        // 3000, which is 1600 before 4600, as e1600 shows.
        QTest::newRow("MPEG-TS, the key frame by time where its place is not known")
            << "media:keytime:700 still:4600=- exact:4600:4000=ready@4600:t3700:e1600 play=reveal";
        // With no key at all, 2700 − 700 = 2000, which is 2600 before the point. The key-time row
        // at 208, with lead 0, also lands 2600 before its point.
        QTest::newRow("MPEG-TS, the key frame not known: libVLC goes back further than a group")
            << "media:keytime:700 still:4600=- play=start@4600:t2700:e2600";
        // e480 is 6600 − 6120, and the lead of 300 does not enter a start by place.
        QTest::newRow("MPEG-PS: libVLC goes to the key frame's place in the file")
            << "media:keyplace:300 still:6600=- exact:6600:6120:0.25=ready@6600:p0.25:e480 play=reveal";
        // The exact answer's time of 5960 replaces the clicked 99000, and e960 is 5960 − 5000.
        QTest::newRow("the exact frame moves the point inside the file's frames")
            << "media:keytime:700 still:99000=- exact:5960:5000:0.9=ready@5960:p0.9:e960 play=reveal";
        QTest::newRow("a second seek before the first frame came: the second point, its own key")
            << "media:keyplace:0 still:3000=- still:7000=- exact:7000:6000:0.7=ready@7000:p0.7:e1000 play=reveal";
        // A failed decode makes libVLC seek itself. Play then simply resumes, with the sound on.
        QTest::newRow("a file we do not decode: libVLC's own seek shows the place, then plays on")
            << "media:keyplace:0 still:3000=- exact:fail=seek@3000:t3000 play=resume sound=1";
        // Not ours to decode: the libVLC time is the point plus the lead (4600 + 700 = 5300), and
        // the start lands on the point itself (e0).
        QTest::newRow("not ours to decode at all: libVLC seeks to the time")
            << "media:keytime:700:ours-not still:4600=- play=start@4600:t5300:e0";
        QTest::newRow("MPEG-TS, the start of the file: libVLC starts afresh")
            << "media:keytime:700 still:0=- exact:0:0:0=nothing play=fresh@0 sound=0";
        QTest::newRow("MPEG-TS, not ours to decode, the start of the file: libVLC goes there")
            << "media:keytime:700:ours-not still:0=- play=start@0:t0:e0";
        // Unlike the key-time row above it, the MP4 fresh start keeps the sound on throughout.
        QTest::newRow("MP4, the start of the file: afresh, nothing before it plays, the sound is on")
            << "media:time:0 still:0=- exact:0:0:0=nothing play=fresh@0 sound=1 released=- sound=1";
        QTest::newRow("MP4, while playing to the start of the file: the old place's sound stops at the click")
            << "media:time:0 seek:0=exact@0 sound=0 exact:0:0:0=fresh@0 sound=0";
        QTest::newRow("MPEG-PS, the start of the file: libVLC starts afresh")
            << "media:keyplace:0 still:0=- exact:0:0:0=nothing play=fresh@0 sound=0";
        // A pause with no seek leaves nothing pending, so every Play resumes and the sound is
        // never turned off.
        QTest::newRow("a plain pause: playing on goes on, the sound never stops")
            << "media:keytime:700 pause=- play=resume sound=1 play=resume";
        // A seek while playing.
        QTest::newRow("MP4, while playing: the exact frame first, then libVLC a little before the time")
            << "media:time:0 seek:9400=exact@9400 sound=0 exact:9400:9000:0.6=start@9400:t9250:e150 sound=0 "
               "released=- sound=1";
        // With no decoder request, the seek goes straight to libVLC. The sound stays off until
        // shown() reports the first picture.
        QTest::newRow("not ours to decode, while playing: libVLC seeks, its first picture brings the sound")
            << "media:time:0:ours-not seek:9400=seek@9400:t9400 sound=0 shown=1 sound=1";
        // Lead 500: the start by place lands 9400 − 8000 = 1400 ms early, and the sound stays off
        // until released.
        QTest::newRow("MPEG-TS, while playing: the exact frame first, then its key frame")
            << "media:keytime:500 seek:9400=exact@9400 sound=0 shown=0 exact:9400:8000:0.6=start@9400:p0.6:e1400 "
               "sound=0 released=- sound=1";
        QTest::newRow("MPEG-PS, while playing: the key frame's place")
            << "media:keyplace:0 seek:9400=exact@9400 exact:9400:9000:0.6=start@9400:p0.6:e400";
        QTest::newRow("while playing, the frame could not be decoded: libVLC's own seek")
            << "media:keyplace:0 seek:9400=exact@9400 exact:fail=seek@9400:t9400";
        // The seek while playing drops the start the paused click had set up, so the later Play
        // only resumes.
        QTest::newRow("a seek while playing replaces a start pending from a paused seek")
            << "media:keytime:0 still:3000=- seek:8000=exact@8000 exact:8000:7000=start@8000:t6700:e1300 play=resume";
        // A pause during a start: playing on starts at the point again.
        QTest::newRow("paused while the exact frame was on its way: its key still counts")
            << "media:keyplace:0 seek:6600=exact@6600 pause=- exact:6600:6120:0.3=ready@6600:p0.3:e480 play=reveal";
        // A start already sent to libVLC but not yet shown is sent again, unchanged, on Play after
        // the pause.
        QTest::newRow("paused after libVLC was sent, before the point's picture came")
            << "media:keyplace:0 seek:6600=exact@6600 exact:6600:6120:0.3=start@6600:p0.3:e480 pause=- "
               "play=start@6600:p0.3:e480";
        // Once released the start is done, so pause and Play behave as a plain pause.
        QTest::newRow("paused after the point's picture came: a plain pause")
            << "media:keytime:0 still:5000=- play=start@5000:t2400:e2600 released=- pause=- play=resume";
        // Play again at the end.
        QTest::newRow("at the end: from the start, libVLC starts afresh")
            << "media:keytime:700 end:0=fresh@0 sound=0";
        QTest::newRow("MP4 at the end: from the start, afresh, the sound is on")
            << "media:time:0 end:0=fresh@0 sound=1";
        // After the failed decode, Play at the end reaches 2000 by time, exactly (e0).
        QTest::newRow("not ours to decode, at the end: libVLC lands on the point, the sound is on")
            << "media:time:0:ours-not still:2000=- exact:fail=seek@2000:t2000 end:2000=start@2000:t2000:e0 sound=1";
        // The point becomes the exact frame's 2040, 540 after its key at 1500.
        QTest::newRow("a seek made at the end: from there, with its key")
            << "media:keyplace:0 still:2000=- exact:2040:1500:0.2=ready@2040:p0.2:e540 play=reveal";
        // Made ready out of sight while the user looks.
        QTest::newRow("MPEG-PS, a point in the first group of pictures: afresh, made ready")
            << "media:keyplace:300 still:200=- exact:200:0:0=ready-fresh@200:e200 play=reveal";
        // While playing, a point inside the first group gives a visible fresh start and not a
        // hidden one.
        QTest::newRow("MPEG-TS, while playing to the first group of pictures: afresh")
            << "media:keytime:700 seek:40=exact@40 exact:40:0:0=fresh@40:e40";
        // In MP4 a point in the first group still gets libVLC's own seek, 150 before the point.
        QTest::newRow("MP4, the first group of pictures: libVLC's own seek lands there")
            << "media:time:0 seek:200=exact@200 exact:200:0:0=start@200:t50:e150";
        // With 40 ms frames, 4520 is two frames before the point's frame at 4600, so only it
        // answers 1. The later 4560 answers 0 because the stand is asked once.
        QTest::newRow("libVLC is asked to stand two frames before the point's frame, once, then plays on")
            << "media:keytime:700 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 near:4440:40=0 near:4520:40=1 "
               "near:4560:40=0 standing=- sound=0 play=reveal:resume sound=0 released=- sound=1";
        // overshot answers 1 only the first time, and a later near is no longer taken.
        QTest::newRow("libVLC went past the point out of sight: it stands there, once")
            << "media:keyplace:0 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 overshot=1 overshot=0 near:4560:40=0 "
               "standing=- play=reveal:resume";
        // 4400 is too early to stand, and after Play a near is not answered with a stand any more.
        QTest::newRow("Play before it stands ready: the start goes on from where libVLC is")
            << "media:keyplace:0 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 near:4400:40=0 play=reveal "
               "near:4560:40=0";
        QTest::newRow("Play while libVLC is asked to stand: it plays on")
            << "media:keyplace:0 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 near:4520:40=1 play=reveal:resume";
        // The new click replaces the pending ready start. A near before the new exact answer
        // stands nothing.
        QTest::newRow("a click again while it is made ready: the new point, its own key")
            << "media:keyplace:0 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 near:4520:40=1 still:9000=- "
               "near:8960:40=0 exact:9000:8000:0.8=ready@9000:p0.8:e1000 standing=- play=reveal";
        // Once libVLC ends out of sight the sound comes back on, and Play has to make a visible
        // start with the same numbers.
        QTest::newRow("libVLC ended out of sight: Play makes the start in sight")
            << "media:keyplace:0 still:4600=- exact:4600:4000:0.4=ready@4600:p0.4:e600 notready=- sound=1 "
               "play=start@4600:p0.4:e600 sound=0";
        // A flat exact answer prepares nothing. Play goes by time to the point itself (e0), with
        // the sound on from where libVLC lands.
        QTest::newRow("a flat picture is not made ready: libVLC's time is no guide just after its seek; "
                      "libVLC goes to the point itself, its sound on from where it lands")
            << "media:time:0 still:4600=- exact:4600:4000:0.4:flat=nothing play=start@4600:t4600:e0:landing";
        QTest::newRow("a seek while playing where the pictures look alike: the sound from where libVLC lands")
            << "media:time:0 seek:4600=exact@4600 exact:4600:4000:0.4:flat=start@4600:t4600:e0:landing";
        // In key-time media a flat answer still starts by the key's place (e600 = 4600 − 4000),
        // with no landing flag.
        QTest::newRow("the same in MPEG-TS: libVLC goes to the key frame's place, the time of its pictures tells the point")
            << "media:keytime:0 seek:4600=exact@4600 exact:4600:4000:0.4:flat=start@4600:p0.4:e600";
        // A last-frame answer prepares nothing, and Play at the end starts fresh from 0.
        QTest::newRow("the last frame, at the end, is not made ready: Play starts from the top")
            << "media:keyplace:0 still:2000=- exact:999:500:0.9:last=nothing end:0=fresh@0";
        // nopictures after media stops the hidden start. Play goes by time, 150 before the point,
        // as in MP4.
        QTest::newRow("a media without pictures is not made ready")
            << "media:time:0 nopictures=- still:4000=- exact:4000:3000:0.5=nothing play=start@4000:t3850:e150";
        // The sound.
        QTest::newRow("a media without pictures keeps its sound")
            << "media:time:0 nopictures=- seek:4000=start@4000:t3850:e150 sound=1 still:7000=- play=start@7000:t6850:e150 sound=1";
        // After began at 100, ticks up to 2100 answer 0 and 2101 answers 1, so the sound returns
        // once. A later tick answers 0 again.
        QTest::newRow("no picture for long after a start: the sound comes back")
            << "media:time:0 still:3000=- play=start@3000:t2850:e150 began:100=- tick:2000=0 tick:2100=0 tick:2101=1 "
               "sound=1 tick:2200=0";
        // Pictures at 300, 4000 and 6000 never reach the point. Only the tick at 6701, 701 ms
        // after the last picture, answers 1.
        QTest::newRow("pictures come but the point's never does: the sound comes back at last")
            << "media:keytime:0 still:3000=- play=start@3000:t400:e2600 began:100:2600=- picture:300=- tick:2200=0 "
               "picture:4000=- tick:4101=0 picture:6000=- tick:6700=0 tick:6701=1 sound=1";
        // The pictures come out 8000 before the point and the ticks keep answering 0. The sound
        // stays off until released.
        QTest::newRow("a key frame 8 s before the point: its sound stays off while libVLC plays out to the point")
            << "media:keyplace:0 seek:18000=exact@18000 exact:18000:10000:0.5=start@18000:p0.5:e8000 began:100:8000=- picture:300=- "
               "picture:4000=- tick:4101=0 picture:8000=- tick:8100=0 sound=0 released=- sound=1";
        // reset restores the sound that a pending start had turned off.
        QTest::newRow("a start's sound stays off until the point's picture, a stop brings it back")
            << "media:keytime:0 still:3000=- play=start@3000:t400:e2600 sound=0 reset=- sound=1";
        // Play while the exact frame is being asked answers await for as long as no answer has
        // come. The answer then prepares a hidden start.
        QTest::newRow("Play right after a click waits for the exact frame's key, then goes on out of sight")
            << "media:keyplace:0 still:8700=- asked=- play=await@8700 play=await@8700 exact:8700:4000:0.3=ready@8700:p0.3:e4700 "
               "play=reveal";
        // Once the request is dropped, Play goes by time straight to the point.
        QTest::newRow("Play right after a click, the exact frame dropped: libVLC goes to the time")
            << "media:keyplace:0 still:8700=- asked=- dropped=- play=start@8700:t8700:e0";
        // One decoder request at a time.
        QTest::newRow("no look while the exact frame is on its way")
            << "media:keyplace:0 look=1 asked=- look=0 exact:100=nothing look=1 asked=- dropped=- look=1";
    }

    // Each row gets a fresh StartPolicy, so rows never share state.
    void steps()
    {
        QFETCH(QString, steps);
        StartPolicy policy;
        QStringList seen;
        bool wrong = false;
        // SkipEmptyParts tolerates the double spaces left where literals are joined.
        for (const QString &s : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word without '=' is run but not checked. Its answer is still recorded for the
            // failure text.
            const int eq = s.indexOf(QLatin1Char('='));
            const QString call = eq < 0 ? s : s.left(eq);
            const QString answer = step(policy, call.split(QLatin1Char(':')));
            seen << call + QLatin1Char('=') + answer;
            // A mismatch only marks the row as wrong, so the run goes on and the message lists
            // every answer.
            if (eq >= 0 && answer != s.mid(eq + 1))
                wrong = true;
        }
        // The message is the whole run written back with the actual answers, ready to paste into
        // the row.
        QVERIFY2(!wrong, qPrintable(seen.join(QLatin1Char(' '))));
    }
};

CAPLUME_TEST_MAIN(TestStartPolicy)
#include "tst_startpolicy.moc"
