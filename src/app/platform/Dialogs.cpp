#include "app/platform/Dialogs.h"
#include "app/widgets/BoundedText.h"

#include "translation/CVTrsStringsV2.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Dialogs::~Dialogs() = default;

namespace
{

void MakeTouchFriendly(QWidget *dialog)
{
    QFont f = dialog->font();
    f.setPixelSize(QtDialogs::FontPixelSize);
    dialog->setFont(f);
    // A style sheet of the window would stop the font from reaching the dialog's controls; the
    // dialog's own sheet wins over any inherited one.
    dialog->setStyleSheet(QStringLiteral("* { font-size: %1px; }").arg(QtDialogs::FontPixelSize));
}

void SizeButtons(QDialogButtonBox *box)
{
    for (QAbstractButton *b : box->buttons()) {
        b->setMinimumHeight(QtDialogs::ButtonHeight);
        b->setMinimumWidth(120);
    }
}

} // namespace

QtDialogs::QtDialogs(QWidget *parent) : FParent(parent)
{
}

QtDialogs::~QtDialogs()
{
    // An input still open belongs to a window that is going away: close it without an answer.
    if (FCurrent)
        delete FCurrent.data();
}

void QtDialogs::setButtonTexts(const QString &ok, const QString &cancel)
{
    FOk = ok;
    FCancel = cancel;
}

void QtDialogs::setCatalogue(std::function<const TCVTrsStringsV2 *()> catalogue)
{
    FCatalogue = std::move(catalogue);
}

namespace
{
const TCVTrsStringsV2 &Catalogue(const std::function<const TCVTrsStringsV2 *()> &get)
{
    if (const TCVTrsStringsV2 *c = get ? get() : nullptr)
        return *c;
    static const TCVTrsStringsV2 romanian;
    return romanian;
}
} // namespace

QString QtDialogs::OkText() const
{
    return FOk.isEmpty() ? Catalogue(FCatalogue).rsOK : FOk;
}

QString QtDialogs::CancelText() const
{
    return FCancel.isEmpty() ? Catalogue(FCatalogue).CUrsRenuntare : FCancel;
}

QDialog *QtDialogs::currentInput() const
{
    return FCurrent.data();
}

void QtDialogs::InputQuery(const QString &caption, const QStringList &prompts, const QStringList &values,
                           const QList<bool> &masked, InputDone done)
{
    auto *dialog = new QDialog(FParent);
    dialog->setObjectName(QStringLiteral("InputQueryDialog"));
    dialog->setWindowTitle(caption);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    MakeTouchFriendly(dialog);
    // Nearly the width of the hand-held's screen: the field and both buttons are easy to hit.
    if (FParent)
        dialog->setMinimumWidth(qMax(280, FParent->width() - 40));

    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(caption, dialog);
    title->setObjectName(QStringLiteral("lblCaption"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);

    QList<QLineEdit *> edits;
    for (int i = 0; i < prompts.size(); ++i) {
        auto *label = new QLabel(prompts[i], dialog);
        label->setVisible(!prompts[i].isEmpty()); // an empty prompt takes no room
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        auto *edit = new QLineEdit(i < values.size() ? values[i] : QString(), dialog);
        edit->setObjectName(QStringLiteral("edtValue%1").arg(i));
        edit->setMinimumHeight(ButtonHeight);
        if (i < masked.size() && masked[i])
            edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        edits.append(edit);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(OkText());
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(CancelText());
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    SizeButtons(buttons);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // `finished` fires once, for OK, Cancel, Escape and closing the window alike; the values are
    // read before the dialog deletes itself.
    QObject::connect(dialog, &QDialog::finished, dialog, [edits, done = std::move(done)](int result) {
        QStringList entered;
        for (QLineEdit *e : edits)
            entered.append(e->text());
        if (done)
            done(result == QDialog::Accepted, entered);
    });

    FCurrent = dialog;
    dialog->open();
    if (!edits.isEmpty())
        edits.first()->setFocus();
}

namespace
{
// QMessageBox sizes itself when shown and turns word wrap off whenever its text is narrower than
// its own limit; with the label's least width that is every text, so a long line ran off the
// right edge. After its own sizing the label wraps and the box takes the height it then needs.
class TWrappingMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        label->setWordWrap(true);
        // Its own sizing follows the screen (up to half of it) and not the window: on a screen wider
        // than the window it chose one long line. The box is as wide as the window allows instead,
        // and as high as its wrapped text needs.
        int w = width();
        if (QWidget *owner = parentWidget())
            w = std::max(280, owner->window()->width() - 20);
        else if (screen())
            w = std::min(w, screen()->availableGeometry().width() - 20);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label->setMinimumWidth(0);
        layout()->invalidate();
        layout()->activate();
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
        setFixedSize(w, h);
        if (QWidget *owner = parentWidget())
            move(owner->window()->geometry().center() - rect().center());
    }
};
} // namespace

void QtDialogs::ShowMessage(const QString &text)
{
    TWrappingMessageBox box(FParent);
    box.setObjectName(QStringLiteral("MessageDialog"));
    // Server and error texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // A huge text would freeze the box's layout, and a long word (a file path) would run off its
    // right edge: the text is cut to what the box can show and long words get break points.
    box.setText(BoundedMessageText(text));
    box.setIcon(QMessageBox::NoIcon);
    QPushButton *ok = box.addButton(OkText(), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setMinimumHeight(ButtonHeight);
    ok->setMinimumWidth(120);
    MakeTouchFriendly(&box);
    // A message box takes at most half the screen's width on its own, a narrow column of many lines
    // on a hand-held; like the input dialogs it is nearly as wide as the window.
    if (FParent) {
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(qMax(200, FParent->width() - 100));
    }
    box.exec();
}

void RecordingDialogs::InputQuery(const QString &caption, const QStringList &prompts,
                                  const QStringList &values, const QList<bool> &masked, InputDone done)
{
    inputs.append({caption, prompts, values, masked});
    FPending.append(std::move(done));
}

void RecordingDialogs::ShowMessage(const QString &text)
{
    messages.append(text);
    // A copy: the hook may clear or replace itself while it runs.
    if (const auto hook = whileMessageOpen)
        hook(text);
}

bool RecordingDialogs::answer(bool ok, QStringList values)
{
    if (FPending.isEmpty())
        return false;
    // Taken off the list first: the completion may open the next dialog.
    InputDone done = FPending.takeFirst();
    if (done)
        done(ok, std::move(values));
    return true;
}

void RecordingDialogs::clear()
{
    inputs.clear();
    messages.clear();
    FPending.clear();
}
