/*
 * Checks the feedback tones by decoding their PCM: Analyse reads the samples as signed 16-bit
 * values and measures beeps, pitch, peak, edge samples and duration. Each tone is checked at three
 * device rates. The colour-code mapping, the text symbols and the enable switch with its signalled
 * emissions are tested separately.
 */
#include "app/platform/Feedback.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct ToneShape {
    int beeps = 0;      // runs of sound separated by silence of at least 20 ms
    double pitchHz = 0; // from zero crossings of the first beep
    int peak = 0;
    int firstSample = 0;
    int lastSample = 0;
    double seconds = 0;
};

// Silence means a run of samples with magnitude at most 200 lasting rate/50 samples, which is 20
// ms; at 48000 Hz that is 960 samples. quiet starts full, so the first loud sample opens beep 1.
ToneShape Analyse(const QByteArray &pcm, int rate)
{
    ToneShape t;
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int n = int(pcm.size() / 2);
    t.seconds = double(n) / rate;
    if (n == 0)
        return t;
    t.firstSample = s[0];
    t.lastSample = s[n - 1];
    const int silenceRun = rate / 50;
    int quiet = silenceRun, crossings = 0, firstBeepEnd = -1, firstBeepStart = -1;
    for (int i = 0; i < n; ++i) {
        t.peak = qMax(t.peak, std::abs(int(s[i])));
        if (std::abs(s[i]) > 200) {
            if (quiet >= silenceRun) {
                ++t.beeps;
                if (t.beeps == 1)
                    firstBeepStart = i;
            }
            quiet = 0;
        } else {
            ++quiet;
            // When quiet reaches silenceRun, i - quiet is the index of the first beep's last loud
            // sample.
            if (t.beeps == 1 && firstBeepEnd < 0 && quiet >= silenceRun)
                firstBeepEnd = i - quiet;
        }
        // Sign changes are counted only within the first beep, giving about two per cycle.
        if (t.beeps == 1 && firstBeepEnd < 0 && i > 0 && (s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    }
    // A first beep that lasts until the end of the data ends at the last sample.
    if (firstBeepEnd < 0)
        firstBeepEnd = n - 1;
    // Half the crossings are cycles; for example, 264 crossings over 0.1 s give 1320 Hz.
    t.pitchHz = crossings / 2.0 / (double(firstBeepEnd - firstBeepStart) / rate);
    return t;
}

TEST(Feedback, SuccessIsOneShortHighBeepErrorTwoLowOnes)
{
    // Each rate must give the same pitch, so the tone is built for the rate it is given.
    for (int rate : {Feedback::DefaultSampleRate, 44100, 48000}) {
        const ToneShape ok = Analyse(Feedback::tonePcm(Feedback::Kind::Success, rate), rate);
        const ToneShape err = Analyse(Feedback::tonePcm(Feedback::Kind::Error, rate), rate);
        EXPECT_EQ(ok.beeps, 1) << rate;
        EXPECT_EQ(err.beeps, 2) << rate;
        EXPECT_GT(ok.pitchHz, 2.5 * err.pitchHz) << rate; // a different pitch, not only a rhythm
        EXPECT_NEAR(ok.pitchHz, 1320, 60) << rate;        // the same pitch whatever the device rate
        EXPECT_LT(ok.seconds, err.seconds) << rate;
        EXPECT_LT(err.seconds, 0.6) << rate; // short enough not to hold up the next scan
        for (const ToneShape &t : {ok, err}) {
            EXPECT_LT(t.peak, 32767) << "no clipping";
            EXPECT_GT(t.peak, 8000) << "audible";
            EXPECT_LT(std::abs(t.firstSample), 500) << "starts without a click";
            EXPECT_LT(std::abs(t.lastSample), 500) << "ends without a click";
        }
    }
    // None yields no audio at all.
    EXPECT_TRUE(Feedback::tonePcm(Feedback::Kind::None).isEmpty());
}

// Only code 2 counts as an error; an unknown code paints the strip red yet is a success.
TEST(Feedback, ColourCodes)
{
    const std::pair<int, Feedback::Kind> table[] = {
        {0, Feedback::Kind::Success}, {1, Feedback::Kind::Success}, {2, Feedback::Kind::Error},
        {3, Feedback::Kind::Success}, {5, Feedback::Kind::Success}, {-1, Feedback::Kind::Success}};
    for (auto [code, kind] : table)
        EXPECT_EQ(Feedback::kindOfColour(code), kind) << code;
}

TEST(Feedback, SymbolsTellTheOutcomeWithoutColour)
{
    EXPECT_EQ(Feedback::withSymbol(Feedback::Kind::Success, QStringLiteral("OK")), QStringLiteral("✔ OK"));
    EXPECT_EQ(Feedback::withSymbol(Feedback::Kind::Error, QStringLiteral("Cod bare negăsit!")),
              QStringLiteral("✖ Cod bare negăsit!"));
    EXPECT_EQ(Feedback::withSymbol(Feedback::Kind::None, QStringLiteral("...")), QStringLiteral("..."));
    EXPECT_NE(Feedback::symbol(Feedback::Kind::Success), Feedback::symbol(Feedback::Kind::Error));
}

// Offscreen there is usually no sound device: signalling must still be harmless and repeatable.
TEST(Feedback, SignalsFollowTheSwitchAndAreHarmlessWithoutSound)
{
    // While disabled, signal returns false and emits nothing; None does the same when enabled.
    Feedback f;
    QSignalSpy spy(&f, &Feedback::signalled);
    f.setEnabled(false);
    EXPECT_FALSE(f.signal(Feedback::Kind::Error));
    EXPECT_EQ(spy.count(), 0);
    f.setEnabled(true);
    for (int i = 0; i < 3; ++i) {
        f.signal(Feedback::Kind::Error);
        f.signal(Feedback::Kind::Success);
    }
    EXPECT_FALSE(f.signal(Feedback::Kind::None));
    // All six emissions happen whether or not a sound device exists.
    ASSERT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(0).at(0).value<Feedback::Kind>(), Feedback::Kind::Error);
    EXPECT_EQ(spy.at(5).at(0).value<Feedback::Kind>(), Feedback::Kind::Success);
}

} // namespace
