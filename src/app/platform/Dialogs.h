#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QDialog;
class TCVTrsStringsV2;

// The window's dialogs. Input dialogs are asynchronous: InputQuery returns at once and the
// entered values arrive later through `done`, on the UI thread. Message boxes are modal.
class Dialogs
{
public:
    using InputDone = std::function<void(bool ok, QStringList values)>;

    virtual ~Dialogs();

    // One line per prompt; values[i] is the start value of line i (missing values start empty);
    // masked[i] true shows line i as a password (missing entries are unmasked).
    virtual void InputQuery(const QString &caption, const QStringList &prompts, const QStringList &values,
                            const QList<bool> &masked, InputDone done) = 0;
    virtual void ShowMessage(const QString &text) = 0;
};

// Qt dialogs sized for a 419 x 899 touch screen: large fonts and tall buttons.
// The button captions come from the message catalogue when it exists.
class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent);
    ~QtDialogs() override;

    void InputQuery(const QString &caption, const QStringList &prompts, const QStringList &values,
                    const QList<bool> &masked, InputDone done) override;
    void ShowMessage(const QString &text) override;

    // The input dialog now open, or null (tests and the demo tour answer it through this).
    QDialog *currentInput() const;

    // Button captions: the catalogue's rsOK and CUrsRenuntare, read each time a dialog opens, so
    // they follow the language. Without a catalogue: the Romanian texts. Tests may fix them instead.
    void setCatalogue(std::function<const TCVTrsStringsV2 *()> catalogue);
    void setButtonTexts(const QString &ok, const QString &cancel);

    // Font pixel size of dialog texts and the least height of a button (touch targets).
    static constexpr int FontPixelSize = 24;
    static constexpr int ButtonHeight = 64;

private:
    QPointer<QWidget> FParent;
    QPointer<QDialog> FCurrent;
    std::function<const TCVTrsStringsV2 *()> FCatalogue;
    QString FOk; // fixed by setButtonTexts; empty: from the catalogue
    QString FCancel;
    QString OkText() const;
    QString CancelText() const;
};

// Test double: records every call; an input stays pending until answer() completes it.
class RecordingDialogs : public Dialogs
{
public:
    struct Input {
        QString caption;
        QStringList prompts;
        QStringList values;
        QList<bool> masked;
    };

    void InputQuery(const QString &caption, const QStringList &prompts, const QStringList &values,
                    const QList<bool> &masked, InputDone done) override;
    void ShowMessage(const QString &text) override;

    // Completes the oldest pending input dialog; returns false when none is pending.
    bool answer(bool ok, QStringList values = {});
    bool hasPending() const { return !FPending.isEmpty(); }
    int pendingCount() const { return FPending.size(); }
    const Input &lastInput() const { return inputs.back(); }

    QList<Input> inputs;  // every InputQuery, in call order
    QStringList messages; // every ShowMessage text, in call order
    // Runs while a message "is open" (after it is recorded): what a worker or a timer does then.
    std::function<void(const QString &)> whileMessageOpen;

    void clear();

private:
    QList<InputDone> FPending;
};
