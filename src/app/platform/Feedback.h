#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLabel;

// Success and error signals beside a message: a symbol a worker can tell without colour
// (tick / cross) and a tone (short high tone for success, low double tone for an error).
// Without an audio device (offscreen, CI) the tones are silently skipped.
class Feedback : public QObject
{
    Q_OBJECT
public:
    enum class Kind { None, Success, Error };
    Q_ENUM(Kind)

    explicit Feedback(QObject *parent = nullptr);
    ~Feedback() override;

    bool enabled() const { return FEnabled; }
    void setEnabled(bool enabled) { FEnabled = enabled; }

    // The symbol for a kind: "✔" (U+2714) for success, "✖" (U+2716) for an error, empty otherwise.
    static QString symbol(Kind kind);
    // The signal of an answer's message colour code: only code 2 is an error; every other code
    // (a red strip for an unknown code included) is a success.
    static Kind kindOfColour(int colourCode);
    // The text with its symbol in front ("✔ text"), or the text unchanged for Kind::None.
    static QString withSymbol(Kind kind, const QString &text);

    // When enabled: emits signalled(kind) and plays its tone; returns true when a tone was started.
    // A new signal cuts the previous tone short.
    bool signal(Kind kind);

    // 16-bit signed mono PCM (host byte order) of the tone of a kind at a sample rate (empty for None).
    static QByteArray tonePcm(Kind kind, int sampleRate = DefaultSampleRate);
    static constexpr int DefaultSampleRate = 22050;

    // True once an audio output was found and opened.
    bool audioAvailable() const;

signals:
    void signalled(Feedback::Kind kind);

private:
    struct Audio;
    bool FEnabled = true;
    std::unique_ptr<Audio> FAudio;
};
