#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLabel;

// Success and error signals beside a message: a symbol a worker can tell without colour
// (tick / cross) and a tone (short high tone for success, low double tone for an error).
// Without an audio device (offscreen, CI) the tones are silently skipped.
class Feedback : public QObject {
  Q_OBJECT
public:
  enum class Kind { None, Success, Error };

  explicit Feedback(QObject* parent = nullptr);
  ~Feedback() override;

  bool enabled() const { return FEnabled; }
  void setEnabled(bool enabled) { FEnabled = enabled; }

  // The symbol for a kind: "✔" (U+2714) for success, "✖" (U+2716) for an error, empty otherwise.
  static QString symbol(Kind kind);
  // The message colour code of an answer (0 green, 2 red, ...) as a kind: 2 and unknown codes are
  // errors, 0 is success, 1 (cyan) and 3 (white) give no signal.
  static Kind kindOfColour(int colourCode);
  // The text with its symbol in front ("✔ text"), or the text unchanged for Kind::None.
  static QString withSymbol(Kind kind, const QString& text);

  // Plays the tone of the kind when enabled; returns true when a tone was started.
  bool signal(Kind kind);

  // 16-bit signed mono little-endian PCM at sampleRate() of the tone of a kind (empty for None).
  static QByteArray tonePcm(Kind kind);
  static constexpr int sampleRate() { return 22050; }

  // True once an audio output was found and opened.
  bool audioAvailable() const;

signals:
  void signalled(Feedback::Kind kind);

private:
  struct Audio;
  bool FEnabled = true;
  std::unique_ptr<Audio> FAudio;
};
