/*
 * Adapts a tree of Qt objects to the translation engine's ITrsComponent interface. A form instance
 * walks its named descendants with VisitNamed and hands each one to the visitor as a temporary
 * non-form QtTrsComponent that lives only for that callback. PropKind decides which property names
 * an object offers, from its Qt type and whether it is the form. GetTextProp and SetTextProp check
 * PropKind first, then reach the Qt getter or setter through TextKind, while the item-list methods
 * copy combo box, list widget or memo contents.
 */
#include "app/platform/QtTrsComponent.h"

#include "storage/Exceptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace
{

// The property names the engine asks for; every comparison below is exact and case-sensitive.
const QString pCaption = QStringLiteral("Caption");
const QString pText = QStringLiteral("Text");
const QString pHint = QStringLiteral("Hint");
const QString pItems = QStringLiteral("Items");
const QString pLines = QStringLiteral("Lines");

enum class TextOf { None, WindowTitle, LabelText, ButtonText, GroupTitle };

// The form flag is tested before any type, so a form of any class answers with its window title.
// QCheckBox, QRadioButton, QToolButton and QPushButton all reach ButtonText through
// QAbstractButton.
TextOf TextKind(const QObject *o, bool isForm)
{
    if (isForm)
        return TextOf::WindowTitle;
    if (qobject_cast<const QLabel *>(o))
        return TextOf::LabelText;
    if (qobject_cast<const QAbstractButton *>(o))
        return TextOf::ButtonText;
    if (qobject_cast<const QGroupBox *>(o))
        return TextOf::GroupTitle;
    return TextOf::None;
}

// Always throws an Exception naming the object, its design class and the property; a destroyed
// object gives an empty name.
[[noreturn]] void NoSuchProperty(const QObject *o, const QString &prop)
{
    throw Exception(QStringLiteral("%1 (%2) has no text property \"%3\"")
                        .arg(o ? o->objectName() : QString(), QtTrsComponent::DesignClassName(o), prop));
}

// Depth-first pre-order walk in children() order, so a named child is visited before its own
// children. An unnamed object is skipped, but its children are still searched.
void VisitNamed(QObject *parent, const std::function<void(QObject *)> &visit)
{
    for (QObject *child : parent->children()) {
        const auto *w = qobject_cast<QWidget *>(child);
        const bool ownWindow = w && w->isWindow();
        const QString name = child->objectName();
        // Qt's own helpers (scroll area viewports, line edits inside combo boxes) carry "qt_" names.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            visit(child);
        // A child that is a window of its own, such as a dialog parented to the form, is visited
        // itself when named (DesignClassName calls it "TForm"), but its widgets are not.
        if (!ownWindow)
            VisitNamed(child, visit);
    }
}

} // namespace

// FObject is a QPointer and turns null when the object is destroyed; the methods then treat the
// component as having no name and no properties.
QtTrsComponent::QtTrsComponent(QObject *object, bool isForm) : FObject(object), FIsForm(isForm)
{
}

QtTrsComponent::~QtTrsComponent() = default;

// The first match wins. Windows and dialogs are tested first, so a top-level widget of any type is
// named as a form.
QString QtTrsComponent::DesignClassName(const QObject *o)
{
    if (!o)
        return QString();
    if (const auto *w = qobject_cast<const QWidget *>(o);
        w && (w->isWindow() || qobject_cast<const QDialog *>(o))) {
        // The terminal's own form classes keep their names (TMainForm); any other window is a form.
        const QString own = QString::fromLatin1(o->metaObject()->className());
        // For example, a window class "TMainForm" keeps its name, while a QMessageBox becomes
        // "TForm".
        return own.startsWith(QLatin1Char('T')) ? own : QStringLiteral("TForm");
    }
    if (qobject_cast<const QLabel *>(o))
        return QStringLiteral("TLabel");
    if (qobject_cast<const QToolButton *>(o))
        return QStringLiteral("TSpeedButton");
    if (qobject_cast<const QCheckBox *>(o))
        return QStringLiteral("TCheckBox");
    if (qobject_cast<const QRadioButton *>(o))
        return QStringLiteral("TRadioButton");
    if (qobject_cast<const QPushButton *>(o))
        return QStringLiteral("TButton");
    if (qobject_cast<const QComboBox *>(o))
        return QStringLiteral("TComboBox");
    if (qobject_cast<const QPlainTextEdit *>(o))
        return QStringLiteral("TMemo");
    if (qobject_cast<const QLineEdit *>(o))
        return QStringLiteral("TEdit");
    if (qobject_cast<const QAbstractSpinBox *>(o))
        return QStringLiteral("TNumberBox");
    if (qobject_cast<const QListWidget *>(o))
        return QStringLiteral("TListBox");
    if (qobject_cast<const QGroupBox *>(o))
        return QStringLiteral("TGroupBox");
    if (qobject_cast<const QStackedWidget *>(o))
        return QStringLiteral("TTabControl");
    if (qobject_cast<const QTimer *>(o))
        return QStringLiteral("TTimer");
    // Our own widgets (TRectangle, TSwitch) and anything else: its class name, with Qt's
    // "Q" turned into the design "T".
    QString own = QString::fromLatin1(o->metaObject()->className());
    // For example, a plain QWidget becomes "TWidget", and a class already named "TSwitch" stays as
    // it is.
    if (own.startsWith(QLatin1Char('Q')))
        own[0] = QLatin1Char('T');
    return own;
}

QString QtTrsComponent::Name() const
{
    return FObject ? FObject->objectName() : QString();
}

QString QtTrsComponent::ClassName() const
{
    return DesignClassName(FObject);
}

// Only a form has components. Each visited object is wrapped in a stack QtTrsComponent that is
// destroyed when AVisit returns, so the visitor must not keep a reference to it.
void QtTrsComponent::ForEachComponent(const std::function<void(ITrsComponent &AComp)> &AVisit)
{
    if (!FIsForm || !FObject)
        return;
    VisitNamed(FObject, [&](QObject *o) {
        QtTrsComponent comp(o, false);
        AVisit(comp);
    });
}

// Caption belongs only to the form, Text only to non-form labels, buttons and group boxes, and
// Hint to any widget, including the form. Items belongs to combo and list boxes and Lines to plain
// text edits. For example, a QLineEdit answers None to Caption and Text but Text to Hint.
TTrsPropKind QtTrsComponent::PropKind(const QString &APropName) const
{
    if (!FObject)
        return TTrsPropKind::None;
    const TextOf kind = TextKind(FObject, FIsForm);
    if (APropName == pCaption)
        return kind == TextOf::WindowTitle ? TTrsPropKind::Text : TTrsPropKind::None;
    if (APropName == pText)
        return kind != TextOf::None && kind != TextOf::WindowTitle ? TTrsPropKind::Text : TTrsPropKind::None;
    if (APropName == pHint)
        return FObject->isWidgetType() ? TTrsPropKind::Text : TTrsPropKind::None;
    if (APropName == pItems)
        return qobject_cast<QComboBox *>(FObject) || qobject_cast<QListWidget *>(FObject)
                   ? TTrsPropKind::Other
                   : TTrsPropKind::None;
    if (APropName == pLines)
        return qobject_cast<QPlainTextEdit *>(FObject) ? TTrsPropKind::Other : TTrsPropKind::None;
    return TTrsPropKind::None;
}

QString QtTrsComponent::GetTextProp(const QString &APropName) const
{
    // PropKind gives None for a destroyed object or a mismatched type, so the static casts below
    // are reached only for a live object of the matching class.
    if (PropKind(APropName) != TTrsPropKind::Text)
        NoSuchProperty(FObject, APropName);
    // Hint is handled before the switch because every widget, the form included, carries a tool
    // tip.
    if (APropName == pHint)
        return static_cast<QWidget *>(FObject.data())->toolTip();
    switch (TextKind(FObject, FIsForm)) {
    case TextOf::WindowTitle:
        // A form that is not a widget has no window title and reads as empty.
        return FObject->isWidgetType() ? static_cast<QWidget *>(FObject.data())->windowTitle() : QString();
    case TextOf::LabelText:
        return static_cast<QLabel *>(FObject.data())->text();
    case TextOf::ButtonText:
        return static_cast<QAbstractButton *>(FObject.data())->text();
    case TextOf::GroupTitle:
        return static_cast<QGroupBox *>(FObject.data())->title();
    case TextOf::None:
        break;
    }
    // Reached only through TextOf::None, which PropKind has already rejected; it keeps every path
    // ending in a return or a throw.
    NoSuchProperty(FObject, APropName);
}

void QtTrsComponent::SetTextProp(const QString &APropName, const QString &AValue)
{
    if (PropKind(APropName) != TTrsPropKind::Text)
        NoSuchProperty(FObject, APropName);
    if (APropName == pHint) {
        static_cast<QWidget *>(FObject.data())->setToolTip(AValue);
        return;
    }
    // The same dispatch as GetTextProp; a non-widget form silently ignores the new caption.
    switch (TextKind(FObject, FIsForm)) {
    case TextOf::WindowTitle:
        if (FObject->isWidgetType())
            static_cast<QWidget *>(FObject.data())->setWindowTitle(AValue);
        return;
    case TextOf::LabelText:
        static_cast<QLabel *>(FObject.data())->setText(AValue);
        return;
    case TextOf::ButtonText:
        static_cast<QAbstractButton *>(FObject.data())->setText(AValue);
        return;
    case TextOf::GroupTitle:
        static_cast<QGroupBox *>(FObject.data())->setTitle(AValue);
        return;
    case TextOf::None:
        break;
    }
    NoSuchProperty(FObject, APropName);
}

// Returns false and leaves AItems untouched when the name is not offered, such as "Items" asked of
// a memo. After that check, the object's type alone decides which branch runs.
bool QtTrsComponent::GetItemsProp(const QString &APropName, QStringList &AItems) const
{
    if (PropKind(APropName) != TTrsPropKind::Other)
        return false;
    if (auto *c = qobject_cast<QComboBox *>(FObject)) {
        AItems.clear();
        for (int i = 0; i < c->count(); ++i)
            AItems << c->itemText(i);
        return true;
    }
    if (auto *l = qobject_cast<QListWidget *>(FObject)) {
        AItems.clear();
        for (int i = 0; i < l->count(); ++i)
            AItems << l->item(i)->text();
        return true;
    }
    if (auto *m = qobject_cast<QPlainTextEdit *>(FObject)) {
        const QString text = m->toPlainText();
        // An empty memo gives an empty list rather than one empty line, while "a\nb" gives two
        // items.
        AItems = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        return true;
    }
    return false;
}

// A name the object does not offer as Other is ignored without an error.
void QtTrsComponent::SetItemsProp(const QString &APropName, const QStringList &AItems)
{
    if (PropKind(APropName) != TTrsPropKind::Other)
        return;
    // Item texts are replaced in place: the selection and any item data stay.
    if (auto *c = qobject_cast<QComboBox *>(FObject)) {
        // Only the first min(count, AItems.size()) texts change. With 3 items and 5 texts, the
        // extra 2 texts are dropped; with 5 items and 3 texts, the last 2 items keep their text.
        for (int i = 0; i < c->count() && i < AItems.size(); ++i)
            c->setItemText(i, AItems[i]);
        return;
    }
    if (auto *l = qobject_cast<QListWidget *>(FObject)) {
        for (int i = 0; i < l->count() && i < AItems.size(); ++i)
            l->item(i)->setText(AItems[i]);
        return;
    }
    // Unlike the lists, a memo's whole text is replaced, so its line count follows AItems.
    if (auto *m = qobject_cast<QPlainTextEdit *>(FObject))
        m->setPlainText(AItems.join(QLatin1Char('\n')));
}
