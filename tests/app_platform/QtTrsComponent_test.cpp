/*
 * Tests QtTrsComponent, which presents a Qt widget tree through the ITrsComponent interface. It
 * reports each object's objectName as its name and a T-prefixed class name, e.g. QToolButton as
 * TSpeedButton, QPlainTextEdit as TMemo and QDialog as TForm. It also exposes named properties of
 * a kind Text, Other or None. ForEachComponent visits the named widgets under a form, including
 * those inside a scroll area's page, and lists an open child dialog but not that dialog's
 * controls. Text properties map to a window title, a label or button text, a group title or a
 * tooltip. Items and Lines map to a combo box's list and a memo's lines.
 */
#include "app/platform/QtTrsComponent.h"

#include "storage/Exceptions.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

namespace
{

// Creates a W child of parent, names it and appends it to parent's layout. The parent must already
// have a layout, which is why SetUp installs a QVBoxLayout before the first call.
template <class W> W *Named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    parent->layout()->addWidget(w);
    return w;
}

// A small form shaped like the window: nested panels, a scroll area, an open dialog.
class QtTrsComponentTest : public testing::Test
{
protected:
    // Owned by the fixture. Every widget below is its Qt child and is deleted with it, so the raw
    // pointers stay valid for the whole test.
    QWidget form;
    QLabel *label;
    QToolButton *toggle;
    QComboBox *combo;
    QPlainTextEdit *memo;
    QLineEdit *edit;
    QGroupBox *group;
    QLabel *deep;

    void SetUp() override
    {
        form.setObjectName(QStringLiteral("MainForm"));
        form.setWindowTitle(QStringLiteral("Terminal"));
        // Constructing the layout with &form installs it as form's layout, which Named relies on.
        new QVBoxLayout(&form);
        label = Named<QLabel>(&form, "lblAutentificare");
        label->setText(QStringLiteral("Autentificare"));
        toggle = Named<QToolButton>(&form, "ScanerZebra");
        toggle->setCheckable(true);
        toggle->setText(QStringLiteral("Zebra"));
        toggle->setToolTip(QStringLiteral("Scaner Zebra"));
        combo = Named<QComboBox>(&form, "cbxDenConfigPardix");
        combo->addItems({QStringLiteral("Fabrică"), QStringLiteral("Depozit")});
        // Index 1 is selected so that ItemListsKeepTheSelection can check the selection survives a
        // list swap.
        combo->setCurrentIndex(1);
        memo = Named<QPlainTextEdit>(&form, "MemoLivrare");
        memo->setPlainText(QStringLiteral("rând 1\nrând 2"));
        edit = Named<QLineEdit>(&form, "edtServer");
        edit->setText(QStringLiteral("127.0.0.1"));
        group = Named<QGroupBox>(&form, "grpScaner");
        group->setTitle(QStringLiteral("Scaner"));
        // A page inside a scroll area: still a component of the form.
        auto *scroll = Named<QScrollArea>(&form, "VertScrollBoxMenu");
        // The page starts without a parent; setWidget below reparents it into the scroll area, and
        // it must still be found as a component.
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("pageMenu"));
        new QVBoxLayout(page);
        deep = Named<QLabel>(page, "lblDeep");
        deep->setText(QStringLiteral("Înregistrare"));
        scroll->setWidget(page);
        // An open dialog is a form of its own: neither it nor its controls are the window's.
        auto *dialog = new QDialog(&form);
        dialog->setObjectName(QStringLiteral("InputQueryDialog"));
        auto *inDialog = new QLabel(dialog);
        inDialog->setObjectName(QStringLiteral("lblCaption"));
    }

    // Wraps form anew and records each visited component's name and class. The ordered map makes
    // the comparison independent of visiting order, but a repeated name would keep only its last
    // class.
    std::map<QString, QString> Components()
    {
        QtTrsComponent f(&form);
        std::map<QString, QString> seen;
        f.ForEachComponent([&](ITrsComponent &c) { seen[c.Name()] = c.ClassName(); });
        return seen;
    }
};

TEST_F(QtTrsComponentTest, ComponentsAreTheNamedControlsOfThisWindowOnly)
{
    const auto seen = Components();
    // Ten entries: form itself is not among the components, and lblCaption, which sits inside the
    // dialog, is absent.
    const std::map<QString, QString> expected{
        {QStringLiteral("lblAutentificare"), QStringLiteral("TLabel")},
        {QStringLiteral("ScanerZebra"), QStringLiteral("TSpeedButton")},
        {QStringLiteral("cbxDenConfigPardix"), QStringLiteral("TComboBox")},
        {QStringLiteral("MemoLivrare"), QStringLiteral("TMemo")},
        {QStringLiteral("edtServer"), QStringLiteral("TEdit")},
        {QStringLiteral("grpScaner"), QStringLiteral("TGroupBox")},
        {QStringLiteral("VertScrollBoxMenu"), QStringLiteral("TScrollArea")},
        {QStringLiteral("pageMenu"), QStringLiteral("TWidget")},
        {QStringLiteral("lblDeep"), QStringLiteral("TLabel")},
        {QStringLiteral("InputQueryDialog"), QStringLiteral("TForm")},
    };
    EXPECT_EQ(seen, expected);
    QtTrsComponent f(&form);
    EXPECT_EQ(f.Name(), QStringLiteral("MainForm"));
    // On the window, Caption is a text property that reads the window title.
    EXPECT_EQ(f.PropKind(QStringLiteral("Caption")), TTrsPropKind::Text);
    EXPECT_EQ(f.GetTextProp(QStringLiteral("Caption")), QStringLiteral("Terminal"));
}

// Which class offers which property: the engine picks "Caption", else "Text", then "Hint".
TEST_F(QtTrsComponentTest, PropertiesByClass)
{
    // The expected kinds for Caption, Text, Items and Lines on one control.
    struct Row {
        QObject *object;
        TTrsPropKind caption, text, items, lines;
    };
    const TTrsPropKind N = TTrsPropKind::None, T = TTrsPropKind::Text, O = TTrsPropKind::Other;
    const Row rows[] = {
        {label, N, T, N, N}, {toggle, N, T, N, N}, {group, N, T, N, N},
        {combo, N, N, O, N}, {memo, N, N, N, O},   {edit, N, N, N, N}, // an edit's content is data
    };
    for (const Row &r : rows) {
        QtTrsComponent c(r.object, false);
        SCOPED_TRACE(r.object->objectName().toStdString());
        EXPECT_EQ(c.PropKind(QStringLiteral("Caption")), r.caption);
        EXPECT_EQ(c.PropKind(QStringLiteral("Text")), r.text);
        // Every control offers Hint as text, and none offers Title.
        EXPECT_EQ(c.PropKind(QStringLiteral("Hint")), T);
        EXPECT_EQ(c.PropKind(QStringLiteral("Title")), N);
        EXPECT_EQ(c.PropKind(QStringLiteral("Items")), r.items);
        EXPECT_EQ(c.PropKind(QStringLiteral("Lines")), r.lines);
    }
    QtTrsComponent e(edit, false);
    // Text on a line edit has kind None, and reading or writing it throws. The check after
    // confirms that the failed write left the content as it was.
    EXPECT_THROW(e.GetTextProp(QStringLiteral("Text")), Exception);
    EXPECT_THROW(e.SetTextProp(QStringLiteral("Text"), QStringLiteral("x")), Exception);
    EXPECT_EQ(edit->text(), QStringLiteral("127.0.0.1"));
}

TEST_F(QtTrsComponentTest, WritesReachTheControls)
{
    // A temporary wrapper writes through at once; on a label, Text sets the label's text.
    QtTrsComponent(label, false).SetTextProp(QStringLiteral("Text"), QStringLiteral("Login"));
    EXPECT_EQ(label->text(), QStringLiteral("Login"));
    QtTrsComponent t(toggle, false);
    t.SetTextProp(QStringLiteral("Text"), QStringLiteral("Zebra (EN)"));
    t.SetTextProp(QStringLiteral("Hint"), QStringLiteral("Zebra scanner"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Zebra (EN)"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Zebra scanner"));
    // On a group box, Text writes the title.
    QtTrsComponent(group, false).SetTextProp(QStringLiteral("Text"), QStringLiteral("Scanner"));
    EXPECT_EQ(group->title(), QStringLiteral("Scanner"));
    QtTrsComponent(&form).SetTextProp(QStringLiteral("Caption"), QStringLiteral("Terminal EN"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Terminal EN"));
}

TEST_F(QtTrsComponentTest, ItemListsKeepTheSelection)
{
    QtTrsComponent c(combo, false);
    QStringList items;
    ASSERT_TRUE(c.GetItemsProp(QStringLiteral("Items"), items));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Fabrică"), QStringLiteral("Depozit")}));
    // Replacing two items with two keeps current index 1, so the current text becomes the second
    // new item.
    c.SetItemsProp(QStringLiteral("Items"), {QStringLiteral("Factory"), QStringLiteral("Warehouse")});
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Warehouse"));

    QtTrsComponent m(memo, false);
    ASSERT_TRUE(m.GetItemsProp(QStringLiteral("Lines"), items));
    EXPECT_EQ(items, (QStringList{QStringLiteral("rând 1"), QStringLiteral("rând 2")}));
    // Lines are written back joined with '\n'.
    m.SetItemsProp(QStringLiteral("Lines"), {QStringLiteral("line 1"), QStringLiteral("line 2")});
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("line 1\nline 2"));

    // GetItemsProp returns false on a control without a list and leaves the output list unchanged.
    QStringList untouched{QStringLiteral("x")};
    EXPECT_FALSE(QtTrsComponent(label, false).GetItemsProp(QStringLiteral("Items"), untouched));
    EXPECT_EQ(untouched, QStringList{QStringLiteral("x")});
}

} // namespace
