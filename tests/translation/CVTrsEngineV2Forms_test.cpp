// Form translation over the component interface, with a plain fake form.

#include "FakeTrsForm.h"
#include "TrsEngineTestUtil.h"

#include <QFile>

namespace
{

// Gives each test an engine open on English, whose table covers every Romanian text the fake forms
// hold, and a Ruski table that knows only two of them, so the fall back to the remembered Romanian
// can be seen for everything else.
class FormsTest : public TrsEngineFixture
{
protected:
    void SetUp() override
    {
        TrsEngineFixture::SetUp();
        // Each row gives the translated text, then its Romanian key; the three empty columns leave
        // the row without a variable name, a mark or an origin.
        WriteTrsTable(StdFile("English"), {{"Main window", "Fereastra principală", "", "", ""},
                                           {"Save", "Salvare", "", "", ""},
                                           {"Saves the list", "Salvează lista", "", "", ""},
                                           {"Delivery", "Livrare", "", "", ""},
                                           {"Package", "Pachet", "", "", ""},
                                           {"File", "Fișier", "", "", ""},
                                           {"Title EN", "Titlu", "", "", ""}});
        WriteTrsTable(StdFile("Ruski"),
                      {{"Сохранить", "Salvare", "", "", ""}, {"Доставка", "Livrare", "", "", ""}});
        // Opened once here, so a test that removes or replaces a table sets the language again to
        // make the engine reload it.
        FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"));
    }
    std::unique_ptr<TCVTrsEngineV2> FEng;
    // Handed to the fake components made with it; each property write adds an entry such as
    // "MainForm.Caption", which lets the tests check the order and the number of writes.
    QStringList FWrites;
};

TEST_F(FormsTest, FirstTranslationThenLanguageChanges)
{
    TFakeComp Form("MainForm", "TMainForm", &FWrites);
    Form.Prop("Caption", "Fereastra principală");
    TFakeComp &Btn = Form.Own("btnSalvare", "TButton").Prop("Text", "Salvare").Prop("Hint", "Salvează lista");
    // A number is written back as it is and still gets a memory row (checked below), unlike a text
    // the table does not know.
    TFakeComp &Lbl = Form.Own("lblNr", "TLabel").Prop("Text", "12.5");
    TFakeComp &Unknown = Form.Own("lblNou", "TLabel").Prop("Text", "Text fără traducere");
    TFakeComp &Tab = Form.Own("TabLivrare", "TTabItem").Prop("Text", "Livrare");

    // First pass: each text is taken from the screen, which still shows Romanian, and stored in
    // the memory before it is replaced; a null callback is accepted.
    FEng->TranslateForm(&Form, nullptr);
    EXPECT_EQ(Form.Get("Caption"), QStringLiteral("Main window"));
    EXPECT_EQ(Btn.Get("Text"), QStringLiteral("Save"));
    EXPECT_EQ(Btn.Get("Hint"), QStringLiteral("Saves the list"));
    EXPECT_EQ(Lbl.Get("Text"), QStringLiteral("12.5"));
    EXPECT_EQ(Tab.Get("Text"), QStringLiteral("Delivery"));
    // Asked in lower case for a form named MainForm, so this check passes only if the lookup
    // ignores letter case.
    EXPECT_TRUE(FEng->FormAlreadyTranslated(QStringLiteral("mainform")));
    // The form's own caption first.
    ASSERT_FALSE(FWrites.isEmpty());
    EXPECT_EQ(FWrites.first(), QStringLiteral("MainForm.Caption"));
    // Text and hint are remembered apart; a text without a translation is not remembered.
    TDSClientDataSet *Comp = FEng->cdsComp();
    // The memory key is the form name, the component name and a property index: 0 holds the text,
    // 1 the hint.
    EXPECT_TRUE(Comp->FindKey(QVariantList{"MainForm", "btnSalvare", 0}));
    EXPECT_EQ(Comp->FieldByName("TextRO")->AsString(), QStringLiteral("Salvare"));
    EXPECT_TRUE(Comp->FindKey(QVariantList{"MainForm", "btnSalvare", 1}));
    EXPECT_EQ(Comp->FieldByName("TextRO")->AsString(), QStringLiteral("Salvează lista"));
    EXPECT_TRUE(Comp->FindKey(QVariantList{"MainForm", "lblNr", 0}));
    EXPECT_FALSE(Comp->FindKey(QVariantList{"MainForm", "lblNou", 0}));

    // Russian: translated from the remembered Romanian texts; what Russian lacks goes back to Romanian.
    FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
    // Second pass: the screen now shows English, which the Ruski table, keyed on Romanian, could
    // not find, so the results below can only come from the memory rows; the hint and caption
    // Ruski lacks return to their Romanian.
    FEng->TranslateForm(&Form, nullptr);
    EXPECT_EQ(Btn.Get("Text"), QStringLiteral("Сохранить"));
    EXPECT_EQ(Tab.Get("Text"), QStringLiteral("Доставка"));
    EXPECT_EQ(Btn.Get("Hint"), QStringLiteral("Salvează lista"));
    EXPECT_EQ(Form.Get("Caption"), QStringLiteral("Fereastra principală"));
    EXPECT_EQ(Lbl.Get("Text"), QStringLiteral("12.5"));
    EXPECT_EQ(Unknown.Get("Text"), QStringLiteral("Text fără traducere"));

    // Back to English from the memory, not from the Russian on screen.
    FEng->SetLangASCIIName(QStringLiteral("English"), QString());
    FEng->TranslateForm(&Form, nullptr);
    EXPECT_EQ(Btn.Get("Text"), QStringLiteral("Save"));
    EXPECT_EQ(Form.Get("Caption"), QStringLiteral("Main window"));

    // A language without a table leaves the translated form as it is.
    const int Writes = static_cast<int>(FWrites.size());
    FEng->SetLangASCIIName(QStringLiteral("Deutsch"), QString());
    bool Called = false;
    // A callback that stays false shows the pass ended before translating anything.
    FEng->TranslateForm(&Form, [&] { Called = true; });
    EXPECT_FALSE(Called);
    EXPECT_EQ(FWrites.size(), Writes);
    EXPECT_EQ(Btn.Get("Text"), QStringLiteral("Save"));
}

TEST_F(FormsTest, ClosedStandardTableChangesNothing)
{
    // The language is set again below so the engine tries to reopen the table and finds it gone.
    QFile::remove(StdFile("English"));
    FEng->SetLangASCIIName(QStringLiteral("English"), QString());
    TFakeComp Form("MainForm", "TMainForm", &FWrites);
    Form.Prop("Caption", "Salvare");
    bool Called = false;
    FEng->TranslateForm(&Form, [&] { Called = true; });
    EXPECT_FALSE(Called);
    EXPECT_TRUE(FWrites.isEmpty());
    // The form is not marked, unlike MainForm in the test above, so it is not taken as translated.
    EXPECT_FALSE(FEng->FormAlreadyTranslated(QStringLiteral("MainForm")));
}

TEST_F(FormsTest, WhichComponentsAndPropertiesAreVisited)
{
    TFakeComp Form("Form1", "TForm1", &FWrites);
    Form.Own("frmInner", "TForm").Prop("Caption", "Salvare");
    // The class name only begins with "TForm", so this component is visited and its caption
    // translated, while its own button is not.
    TFakeComp &Derived = Form.Own("frmDerived", "TFormDerivat").Prop("Caption", "Salvare");
    Derived.Own("btnNested", "TButton").Prop("Text", "Salvare");
    Form.Own("col1", "TIWCGJQGridCol").Prop("Caption", "Salvare");
    TFakeComp &Menu = Form.Own("mnuFisier", "TMenuItem").Prop("Caption", "&Fișier");
    TFakeComp &MenuNoTrs = Form.Own("mnuAlt", "TAction").Prop("Caption", "&Altceva");
    TFakeComp &Amp = Form.Own("btnAmp", "TButton").Prop("Text", "&Fișier");
    // The trailing false makes the fake hold Title as a value of another type, which must get no
    // write at all.
    TFakeComp &TitleObj = Form.Own("grid", "TGrid").Prop("Title", "Titlu", false);
    TFakeComp &TitleStr = Form.Own("panel", "TPanel").Prop("Title", "Titlu").Prop("Caption", "Pachet");
    TFakeComp &Both = Form.Own("edt", "TEdit").Prop("Caption", "Livrare").Prop("Text", "Pachet");
    // FieldLabel and Caption of one component are both translated and each gets its own memory
    // row, shown by the second pass below.
    TFakeComp &Label = Form.Own("fld", "TField").Prop("FieldLabel", "Livrare").Prop("Caption", "Pachet");

    bool Called = false;
    // The check inside runs during the pass: the callback is called before the form is marked as
    // translated.
    FEng->TranslateForm(&Form, [&] {
        Called = true;
        EXPECT_FALSE(FEng->FormAlreadyTranslated(QStringLiteral("Form1")));
    });
    EXPECT_TRUE(Called);
    // Owned components of class exactly "TForm" and grid columns are skipped; a component's own
    // components are not walked.
    for (const QString Name : {"frmInner", "col1", "btnNested"})
        EXPECT_FALSE(FWrites.contains(Name + ".Caption") || FWrites.contains(Name + ".Text"))
            << Name.toStdString();
    // frmDerived itself was translated, so the untouched btnNested shows the walk stops at the
    // form's own components rather than skipping frmDerived whole.
    EXPECT_EQ(Derived.Get("Caption"), QStringLiteral("Save"));
    // Menu items and actions lose their "&" even without a translation; other components keep it.
    EXPECT_EQ(Menu.Get("Caption"), QStringLiteral("File"));
    // "Altceva" has no row in the table, yet its "&" is gone: the stripping does not depend on the
    // lookup.
    EXPECT_EQ(MenuNoTrs.Get("Caption"), QStringLiteral("Altceva"));
    EXPECT_EQ(Amp.Get("Text"), QStringLiteral("&Fișier"));
    // A title of another type is never touched; a text title is translated.
    EXPECT_EQ(TitleObj.Writes(), 0);
    EXPECT_EQ(TitleStr.Get("Title"), QStringLiteral("Title EN"));
    EXPECT_EQ(TitleStr.Get("Caption"), QStringLiteral("Package"));
    // "Caption" wins over "Text".
    EXPECT_EQ(Both.Get("Caption"), QStringLiteral("Delivery"));
    // The Text stays Romanian although the table knows "Pachet", because only the Caption of this
    // component is taken.
    EXPECT_EQ(Both.Get("Text"), QStringLiteral("Pachet"));
    EXPECT_EQ(Label.Get("FieldLabel"), QStringLiteral("Delivery"));

    // Translated again: the label, title and caption of one component each come back from their own
    // memory.
    FEng->SetLangASCIIName(QStringLiteral("English"), QString());
    // The screen already shows English, which the table keyed on Romanian cannot find, so the
    // right results prove each property read its own memory row and not a shared one.
    FEng->TranslateForm(&Form, nullptr);
    EXPECT_EQ(Label.Get("FieldLabel"), QStringLiteral("Delivery"));
    EXPECT_EQ(Label.Get("Caption"), QStringLiteral("Package"));
    EXPECT_EQ(TitleStr.Get("Title"), QStringLiteral("Title EN"));
    EXPECT_EQ(TitleStr.Get("Caption"), QStringLiteral("Package"));
}

TEST_F(FormsTest, ListItemsAreRememberedPerLine)
{
    // No write list: the writes of this form are not counted.
    TFakeComp Form("Form1", "TForm1");
    TFakeComp &Cbx = Form.Own("cbxLista", "TComboBox").Items({"Livrare", "Pachet", "Nimic"});
    // Called directly with the form's name; each line is remembered under the component name with
    // "_Item" and its position from zero, and "Nimic", with no translation, gets no row.
    FEng->TranslateCompItems(&Cbx, QStringLiteral("Form1"));
    EXPECT_EQ(Cbx.ItemList(), QStringList({"Delivery", "Package", "Nimic"}));
    TDSClientDataSet *Comp = FEng->cdsComp();
    EXPECT_TRUE(Comp->FindKey(QVariantList{"Form1", "cbxLista_Item0", 0}));
    EXPECT_TRUE(Comp->FindKey(QVariantList{"Form1", "cbxLista_Item1", 0}));
    EXPECT_FALSE(Comp->FindKey(QVariantList{"Form1", "cbxLista_Item2", 0}));

    // The whole-form pass comes first; the lines are then redone in Ruski from their memory rows,
    // which is why "Pachet", now shown as "Package", returns to Romanian and "Nimic" stays as it
    // was.
    FEng->TranslateForm(&Form, nullptr);
    FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
    FEng->TranslateCompItems(&Cbx, QStringLiteral("Form1"));
    EXPECT_EQ(Cbx.ItemList(), QStringList({"Доставка", "Pachet", "Nimic"}));
}

TEST_F(FormsTest, TranslateComponentUsesTheFormsState)
{
    TFakeComp Form("Form1", "TForm1");
    TFakeComp &Btn = Form.Own("btn", "TButton").Prop("Text", "Livrare");
    FEng->TranslateForm(&Form, nullptr);
    FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
    // Only the form's name is given: the button's English text could not find the Ruski row, so
    // the result comes from the memory the whole-form pass stored under that name.
    FEng->TranslateComponent(&Btn, QStringLiteral("Form1"));
    EXPECT_EQ(Btn.Get("Text"), QStringLiteral("Доставка"));
}

} // namespace
