/*
 * Turns a success or error kind into a tick or cross symbol for message text and into a short
 * tone. Tones are rendered on demand as 16-bit mono PCM from fixed segment tables. signal() looks
 * up the default audio output on its first call, settles a format, and plays each tone through one
 * sink reading one buffer, stopping the previous tone first. With no device, no usable format or a
 * failed start it stays silent and returns false.
 */
#include "app/platform/Feedback.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QtMath>

#include <cmath>

#if __has_include(<QAudioSink>)
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#define FEEDBACK_HAS_AUDIO 1
#else
#define FEEDBACK_HAS_AUDIO 0
#endif

Q_LOGGING_CATEGORY(lcFeedback, "terminal.feedback")

namespace
{

struct Segment {
    // Zero writes zeros for the span, which is the gap between the error tone's two beeps.
    double hz; // 0: silence
    int ms;
};

// Success: one short high beep. Error: two longer low beeps with a gap, a rhythm as well as a
// pitch that a worker tells apart without looking.
const Segment SuccessTone[] = {{1320.0, 120}};
const Segment ErrorTone[] = {{330.0, 160}, {0.0, 80}, {330.0, 160}};

// Each segment adds rate*ms/1000 samples, back to back. At 22050 Hz the 120 ms success beep gives
// 2646 samples, 5292 bytes. The amplitude is 0.45 of full scale, shaped by a linear ramp at both
// ends.
template <size_t N> QByteArray Render(const Segment (&segments)[N], int rate)
{
    QByteArray pcm;
    // At 22050 Hz this is 110 samples; qMax keeps it at least 1, so the ramp never divides by zero
    // at very low rates.
    const int fade = qMax(1, rate / 200); // 5 ms ramps avoid clicks
    for (const Segment &s : segments) {
        // Widened to qint64 so rate*ms cannot overflow int before the division.
        const int n = int(qint64(rate) * s.ms / 1000);
        const qsizetype start = pcm.size();
        pcm.resize(start + qsizetype(n) * 2);
        auto *out = reinterpret_cast<qint16 *>(pcm.data() + start);
        for (int i = 0; i < n; ++i) {
            double v = 0;
            if (s.hz > 0) {
                // The smaller distance to either end sets the ramp: i=0 gives 0, i=55 gives 0.5,
                // and from i=110 to 110 samples before the end it is 1.
                const double ramp = qMin(1.0, qMin(double(i) / fade, double(n - 1 - i) / fade));
                v = 0.45 * ramp * std::sin(2.0 * M_PI * s.hz * i / rate);
            }
            out[i] = qint16(qRound(v * 32767));
        }
    }
    return pcm;
}

} // namespace

struct Feedback::Audio {
    bool probed = false;
#if FEEDBACK_HAS_AUDIO
    QAudioFormat format;
    std::unique_ptr<QAudioSink> sink;
    QBuffer buffer;
#endif
};

Feedback::Feedback(QObject *parent) : QObject(parent), FAudio(std::make_unique<Audio>())
{
}

Feedback::~Feedback()
{
#if FEEDBACK_HAS_AUDIO
    if (FAudio->sink)
        FAudio->sink->stop();
#endif
}

QString Feedback::symbol(Kind kind)
{
    switch (kind) {
    case Kind::Success:
        return QString(QChar(0x2714));
    case Kind::Error:
        return QString(QChar(0x2716));
    case Kind::None:
        break;
    }
    return {};
}

Feedback::Kind Feedback::kindOfColour(int colourCode)
{
    // Only code 2 maps to Error; any other value, unknown codes included, maps to Success.
    return colourCode == 2 ? Kind::Error : Kind::Success;
}

QString Feedback::withSymbol(Kind kind, const QString &text)
{
    if (kind == Kind::None)
        return text;
    return symbol(kind) + QLatin1Char(' ') + text;
}

QByteArray Feedback::tonePcm(Kind kind, int sampleRate)
{
    if (sampleRate <= 0)
        return {};
    switch (kind) {
    case Kind::Success:
        return Render(SuccessTone, sampleRate);
    case Kind::Error:
        return Render(ErrorTone, sampleRate);
    case Kind::None:
        break;
    }
    return {};
}

bool Feedback::audioAvailable() const
{
#if FEEDBACK_HAS_AUDIO
    return FAudio->sink != nullptr;
#else
    return false;
#endif
}

bool Feedback::signal(Kind kind)
{
    if (!FEnabled || kind == Kind::None)
        return false;
    // Emitted before any audio check, so listeners see each signal even on a machine that stays
    // silent.
    emit signalled(kind);
#if FEEDBACK_HAS_AUDIO
    Audio &a = *FAudio;
    if (!a.probed) {
        // Looked up once, on the first signal: a machine without sound (offscreen, CI, a server)
        // simply stays silent.
        a.probed = true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            qCInfo(lcFeedback) << "no audio output; success and error tones are off";
            return false;
        }
        a.format.setChannelCount(1);
        a.format.setSampleFormat(QAudioFormat::Int16);
        a.format.setSampleRate(DefaultSampleRate);
        if (!device.isFormatSupported(a.format))
            a.format.setSampleRate(device.preferredFormat().sampleRate());
        if (!device.isFormatSupported(a.format)) {
            qCInfo(lcFeedback) << "audio output takes no 16-bit mono; success and error tones are off";
            return false;
        }
        a.sink = std::make_unique<QAudioSink>(device, a.format);
    }
    if (!a.sink)
        return false;
    // Stopping first cuts the previous tone short. QBuffer::setData does nothing while the buffer
    // is open, so the buffer is closed before new data goes in.
    a.sink->stop();
    a.buffer.close();
    a.buffer.setData(tonePcm(kind, a.format.sampleRate()));
    a.buffer.open(QIODevice::ReadOnly);
    a.sink->start(&a.buffer);
    if (a.sink->error() != QAudio::NoError) {
        qCInfo(lcFeedback) << "audio output failed; success and error tones are off";
        // probed stays true, so after this every later signal returns false without trying the
        // device again.
        a.sink.reset();
        return false;
    }
    return true;
#else
    return false;
#endif
}
