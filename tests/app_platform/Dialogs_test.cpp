/*
 * Tests the dialog layer through two implementations. RecordingDialogs queues each InputQuery and
 * completes it only when the test calls answer(). QtDialogs builds real QDialog windows over a
 * styled, shown window. Input dialogs return at once and report later through an InputDone
 * callback; tests reach the open dialog with currentInput() and its widgets by the object names
 * edtValue0, edtValue1, btnOK and btnCancel. ShowMessage blocks in a modal loop, so each message
 * test queues a zero-delay timer that reads and closes the box from inside that loop. Button
 * captions are looked up when each dialog opens, from a catalogue provider or from texts set
 * later.
 */
#include "app/platform/Dialogs.h"
#include "app/widgets/BoundedText.h"
#include "translation/CVTrsStringsV2.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// Collects what a completion reported: how many times it ran, the ok flag and the values of the
// last run.
struct Answer {
    int calls = 0;
    bool ok = false;
    QStringList values;
    Dialogs::InputDone callback()
    {
        // The lambda captures this, so the Answer must outlive the dialog; each test keeps it on
        // the stack until its checks are done.
        return [this](bool o, QStringList v) {
            ++calls;
            ok = o;
            values = std::move(v);
        };
    }
};

// The password change asks twice: the second dialog is opened from the first one's completion.
TEST(RecordingDialogs, AnswersInOrderAndAllowsAChainedDialog)
{
    RecordingDialogs d;
    QStringList seen;
    d.InputQuery(QStringLiteral("Noua Parolă"), {QStringLiteral("Noua Parolă")}, {QString()}, {true},
                 [&](bool ok, QStringList v) {
                     seen << QStringLiteral("first:%1:%2").arg(ok).arg(v.value(0));
                     d.InputQuery(QStringLiteral("Reintroduceți Parola"),
                                  {QStringLiteral("Reintroduceți Parola")}, {QString()}, {true},
                                  [&](bool ok2, QStringList v2) {
                                      seen << QStringLiteral("second:%1:%2").arg(ok2).arg(v2.value(0));
                                  });
                 });
    // Only the first query is pending. Answering it runs its callback, which opens the second
    // query, so the pending count is 1 again rather than 0.
    ASSERT_EQ(d.pendingCount(), 1);
    EXPECT_TRUE(d.answer(true, {QStringLiteral("abc")}));
    ASSERT_EQ(d.pendingCount(), 1);
    EXPECT_EQ(d.lastInput().caption, QStringLiteral("Reintroduceți Parola"));
    EXPECT_EQ(d.lastInput().masked, QList<bool>{true});
    // A refusal given without values makes v2.value(0) an empty string, which gives the expected
    // "second:0:". After this the queue is empty, so the next answer has nothing to complete and
    // returns false.
    EXPECT_TRUE(d.answer(false));
    EXPECT_FALSE(d.answer(true));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first:1:abc"), QStringLiteral("second:0:")}));
    EXPECT_EQ(d.inputs.size(), 2);
}

class QtDialogsTest : public testing::Test
{
protected:
    QWidget window;
    // Declared after window, so it is built after the window and can take it as parent.
    QtDialogs dialogs{&window};
    void SetUp() override
    {
        // The window styles its buttons and edits; the dialogs must still get their large font.
        window.setStyleSheet(
            QStringLiteral("QPushButton { background:#E8E8E8; } QLineEdit { border:1px solid gray; }"));
        // The message-box test checks that the box and its label fit within this width and height.
        window.resize(419, 899);
        window.show();
    }
    QDialog *open(Answer &a)
    {
        // Two lines but only one mask entry, so the second line relies on the missing mask meaning
        // unmasked.
        dialogs.InputQuery(QStringLiteral("Parolă"), {QStringLiteral("Parolă"), QStringLiteral("Nume")},
                           {QString(), QStringLiteral("ion")}, {true}, a.callback());
        return dialogs.currentInput();
    }
};

TEST_F(QtDialogsTest, InputReturnsAtOnceAndMasksOnlyMaskedLines)
{
    Answer a;
    QDialog *dlg = open(a);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(a.calls, 0); // asynchronous: nothing answered yet
    EXPECT_TRUE(dlg->isVisible());
    auto *pass = dlg->findChild<QLineEdit *>(QStringLiteral("edtValue0"));
    auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("edtValue1"));
    ASSERT_TRUE(pass && name);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(name->echoMode(), QLineEdit::Normal); // no mask given for the second line
    EXPECT_EQ(name->text(), QStringLiteral("ion"));
    // Touch targets: buttons at least as tall as a finger, texts large.
    for (auto *b : dlg->findChildren<QPushButton *>()) {
        EXPECT_GE(b->minimumHeight(), QtDialogs::ButtonHeight);
        EXPECT_EQ(b->font().pixelSize(), QtDialogs::FontPixelSize);
    }
    EXPECT_EQ(name->font().pixelSize(), QtDialogs::FontPixelSize);
}

// One way of closing an input dialog, with the ok flag the completion must then report.
struct CloseCase {
    const char *name;
    std::function<void(QDialog *)> close;
    bool ok;
};

class QtDialogsClose : public QtDialogsTest, public testing::WithParamInterface<CloseCase>
{
};

TEST_P(QtDialogsClose, CompletesOnceWithTheEnteredValues)
{
    Answer a;
    QDialog *dlg = open(a);
    ASSERT_NE(dlg, nullptr);
    dlg->findChild<QLineEdit *>(QStringLiteral("edtValue0"))->setText(QStringLiteral("secret"));
    // The dialog is freed by a deferred delete, so the pointer only becomes null after the
    // DeferredDelete events are flushed on the next line.
    QPointer<QDialog> guard(dlg);
    GetParam().close(dlg);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.ok, GetParam().ok);
    // Both values arrive even on cancel or close, including the prefilled second line that was
    // never touched.
    EXPECT_EQ(a.values, (QStringList{QStringLiteral("secret"), QStringLiteral("ion")}));
    EXPECT_TRUE(guard.isNull()) << "a closed dialog is freed";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QtDialogsClose,
    testing::Values(
        CloseCase{"OkButton",
                  [](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click(); }, true},
        CloseCase{"CancelButton",
                  [](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); },
                  false},
        CloseCase{"WindowClosed", [](QDialog *d) { d->close(); }, false}),
    [](const testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

// The captions come from the catalogue of the language in use when a dialog opens.
TEST_F(QtDialogsTest, ButtonCaptionsFollowTheLanguage)
{
    // Opens a fresh dialog, joins its two button captions with '|', then rejects it so the next
    // call starts without a dialog open.
    const auto captions = [&] {
        Answer a;
        QDialog *dlg = open(a);
        const QString texts = dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->text() +
                              QLatin1Char('|') +
                              dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->text();
        dlg->reject();
        return texts;
    };
    EXPECT_EQ(captions(), QStringLiteral("OK|Renunțare")); // no catalogue: Romanian
    TCVTrsStringsV2 catalogue;
    const TCVTrsStringsV2 *current = nullptr;
    // The provider reads current at every open, so a catalogue chosen after this call still
    // reaches later dialogs, and a null result falls back to the default captions.
    dialogs.setCatalogue([&] { return current; });
    EXPECT_EQ(captions(), QStringLiteral("OK|Renunțare")); // no language yet
    catalogue.CUrsRenuntare = QStringLiteral("Cancel");
    current = &catalogue; // a language chosen after the dialogs were made
    EXPECT_EQ(captions(), QStringLiteral("OK|Cancel"));
    // Texts set explicitly win over the catalogue.
    dialogs.setButtonTexts(QStringLiteral("Da"), QStringLiteral("Nu"));
    EXPECT_EQ(captions(), QStringLiteral("Da|Nu"));
}

TEST_F(QtDialogsTest, MessageBoxIsModalAndShowsTheTextUnchanged)
{
    QString shown;
    bool wasModal = false;
    Qt::TextFormat format = Qt::AutoText;
    // The box blocks in its own loop; it is read and closed from that loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            wasModal = true;
            shown = box->text();
            format = box->textFormat();
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w))
                b->done(0);
    });
    // Markup, an ampersand and a percent sign: the box must show them as given, in plain-text
    // format.
    dialogs.ShowMessage(QStringLiteral("Eroare: <b>conexiune</b> & 100%"));
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shown, QStringLiteral("Eroare: <b>conexiune</b> & 100%"));
    EXPECT_EQ(format, Qt::PlainText) << "a server's text is never read as markup";
}

} // namespace

namespace
{

// A long word (a file path) wraps inside a box no wider than the window, and a huge text (a
// megabyte on one line, thousands of lines) is cut to what the box can show.
TEST_F(QtDialogsTest, MessageBoxWrapsLongWordsAndCutsHugeTexts)
{
    // The path has no spaces, so it can only wrap inside the word.
    const QString path = QStringLiteral("/var/lib/terminal/CVVelkan_Pardix/o-cale-foarte-lunga-fara-spatii/"
                                        "inca-un-nivel-de-foldere/Settings.ini");
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"long file name", QStringLiteral("Cannot write file \"%1\".").arg(path)},
        {"megabyte line", QString(1024 * 1024, QLatin1Char('M'))},
        {"many lines", QStringLiteral("linie\n").repeated(5000)},
        // A server error of ordinary words: on a screen wider than the window it must wrap too.
        {"long server error",
         QStringLiteral("Server connection failed: the secure connection to 10.0.0.5:57001 was not accepted "
                        "(the server's certificate was issued for another name than the server's). Check the "
                        "server name in the settings, or ask the administrator for the right certificate.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int boxWidth = 0, boxHeight = 0, labelWidth = 0, labelHeight = 0, lineHeight = 0;
        int neededHeight = 0, labelRight = 0;
        qsizetype shownChars = 0;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                boxWidth = box->width();
                boxHeight = box->height();
                labelWidth = label ? label->width() : 0;
                labelHeight = label ? label->height() : 0;
                // With word wrap this is the height the label needs at its actual width, otherwise
                // its size hint; a label at least this tall shows all of the text.
                neededHeight = label && label->wordWrap() ? label->heightForWidth(label->width())
                                                          : (label ? label->sizeHint().height() : 0);
                labelRight = label ? label->mapTo(box, QPoint(label->width(), 0)).x() : 0;
                lineHeight = label ? label->fontMetrics().height() : 0;
                shownChars = box->text().size();
                // Screenshots are saved only when PLANT_SHOT_DIR is set, named by the number of
                // characters shown.
                if (!qEnvironmentVariableIsEmpty("PLANT_SHOT_DIR"))
                    box->grab().save(qEnvironmentVariable("PLANT_SHOT_DIR") +
                                     QStringLiteral("/box-%1.png").arg(shownChars));
                box->done(0);
            }
        });
        dialogs.ShowMessage(c.text);
        EXPECT_GT(boxWidth, 0);
        EXPECT_LE(boxWidth, window.width());
        EXPECT_LE(labelWidth, window.width());
        // The shown text may exceed kMessageMaxChars by at most one character per kMaxUnbrokenRun
        // characters of that limit.
        EXPECT_LE(shownChars, qsizetype(kMessageMaxChars + kMessageMaxChars / kMaxUnbrokenRun));
        EXPECT_LE(boxHeight, window.height());
        // All of the text is inside the label, and the label inside the box.
        EXPECT_GE(labelHeight, neededHeight);
        EXPECT_LE(labelRight, boxWidth);
        if (QByteArray(c.name) == "long server error") {
            // Ordinary words must still fill at least three lines, so a box stretched to a wide
            // screen fails here.
            EXPECT_GE(labelHeight, 3 * lineHeight) << "the error wraps";
        }
        if (QByteArray(c.name) == "long file name") {
            EXPECT_GE(labelHeight, 2 * lineHeight) << "the path wraps";
        }
    }
}

} // namespace
