// Languages: the start-up choice, the switch that retranslates the window and the catalogue.

#include "WindowFixture.h"
#include "app/widgets/TFitButton.h"
#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsStringsV2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

namespace
{

struct Row {
    const char *text;
    const char *textRO;
    const char *varName;
};

void WriteTable(const QString &file, const std::vector<Row> &rows)
{
    TDSClientDataSet t;
    TCVTrsEngineV2::CreazaTabelTraducere(t);
    for (const Row &r : rows) {
        t.Append();
        t.FieldByName(QStringLiteral("Text"))->SetAsString(QString::fromUtf8(r.text));
        t.FieldByName(QStringLiteral("TextRO"))->SetAsString(QString::fromUtf8(r.textRO));
        if (*r.varName)
            t.FieldByName(QStringLiteral("VarName"))->SetAsString(QString::fromUtf8(r.varName));
        t.Post();
    }
    t.SaveToFile(file);
}

class Language : public TerminalWindow
{
protected:
    void SetUp() override
    {
        TerminalWindow::SetUp();
        ASSERT_TRUE(trs.isValid());
        WriteTable(trs.filePath(QStringLiteral("English.cds")),
                   {{"Login", "Autentificare", ""},
                    {"Back", "Înapoi", ""},
                    {"Scan", "Scanează", ""},
                    {"Scan", "Scanează", "rsScaneaza"},
                    {"Settings", "Setări", "rsSetari"},
                    {"Default location", "Locație prestabilită", "rsLocatiePrestabilita"}});
        WriteTable(trs.filePath(QStringLiteral("Romana.cds")), {});
        translationDir = trs.path();
    }
    void Choose(const QString &ascii)
    {
        const int index = w->cbxLimba->findText(LangToUnicodeName(ascii));
        ASSERT_GE(index, 0) << qPrintable(ascii);
        w->cbxLimba->setCurrentIndex(index);
        w->cbxLimbaChange();
    }
    QString StoredLanguage() const { return ReadLangFromIni(dataDir.path() + QLatin1Char('/'), false); }

    QTemporaryDir trs;
};

TEST_F(Language, StoredLanguageOutsideTheListFallsBackToEnglish)
{
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("Deutsch"));
    Open();
    EXPECT_EQ(w->cbxLimba->count(), 2);
    EXPECT_EQ(w->cbxLimba->currentText(), LangToUnicodeName(QStringLiteral("English")));
    EXPECT_EQ(StoredLanguage(), QStringLiteral("English"));
    ASSERT_NE(TrsEngine, nullptr);
    EXPECT_EQ(w->lblAutentificare->text(), QStringLiteral("Login"));
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scan"));
    EXPECT_EQ(w->btnSetariAdmin->text(), QStringLiteral("Settings"));
    EXPECT_EQ(w->Trs().rsScaneaza, QStringLiteral("Scan"));
}

// A stored language whose table is refused (another layout) leaves the window in English, the table
// that is fine, and the refusal box says so in English, naming the file.
TEST_F(Language, RefusedTableFallsBackToEnglishAndSaysSoInEnglish)
{
    WriteTable(trs.filePath(QStringLiteral("English.cds")),
               {{"Login", "Autentificare", ""},
                {"Scan", "Scanează", ""},
                {"Scan", "Scanează", "rsScaneaza"},
                {"Incompatible file", "Fișier incompatibil", "rsFisierIncompatibil"}});
    {
        TClientDataSet t;
        // Keys, but no Text: a table of another program's layout.
        t.FieldDefs().Add(QStringLiteral("TextRO"), ftWideString, 255);
        t.FieldDefs().Add(QStringLiteral("VarName"), ftWideString, 255);
        t.CreateDataSet();
        t.SaveToFile(trs.filePath(QStringLiteral("Ruski.cds")));
    }
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("Ruski"));
    Open();
    ASSERT_NE(TrsEngine, nullptr);
    EXPECT_EQ(w->cbxLimba->currentText(), LangToUnicodeName(QStringLiteral("English")));
    EXPECT_EQ(w->lblAutentificare->text(), QStringLiteral("Login"));
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.first().startsWith(QStringLiteral("Incompatible file")))
        << dialogs.messages.first().toStdString();
    EXPECT_TRUE(dialogs.messages.first().contains(QStringLiteral("Ruski.cds")))
        << dialogs.messages.first().toStdString();
}

TEST_F(Language, SwitchRetranslatesTheWindowBothWays)
{
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("English"));
    // A camera that starts (a folder with a picture without a code): one that fails returns to idle.
    QTemporaryDir frames;
    QImage blank(64, 48, QImage::Format_Grayscale8);
    blank.fill(200);
    ASSERT_TRUE(blank.save(frames.filePath(QStringLiteral("blank.png"))));
    TMainFormOptions options;
    options.CameraSource = frames.path();
    Open(options);
    const struct {
        const char *ascii;
        const char *login;
        const char *scan;
        const char *settingsButton;
        const char *back;
    } steps[] = {
        {"Romana", "Autentificare", "Scanează", "Setări", "Înapoi"},
        {"English", "Login", "Scan", "Settings", "Back"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.ascii);
        Choose(QString::fromUtf8(s.ascii));
        EXPECT_EQ(w->lblAutentificare->text(), QString::fromUtf8(s.login));
        EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QString::fromUtf8(s.scan));
        EXPECT_EQ(w->btnSetariAdmin->text(), QString::fromUtf8(s.settingsButton));
        EXPECT_EQ(Ctl<QToolButton>("sbtnBackInreg")->text(), QString::fromUtf8(s.back));
        EXPECT_EQ(StoredLanguage(), QString::fromUtf8(s.ascii));
    }
    // The scan button still works in the language now shown (its caption is compared with the
    // catalogue of that language).
    w->sbtnStartSoftwareScanner->click();
    EXPECT_FALSE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Stop"));
    w->sbtnStartSoftwareScanner->click();
    EXPECT_TRUE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scan"));
}

TEST_F(Language, ServerHearsTheLanguageAtLogin)
{
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("English"));
    Open();
    Login();
    Click("sbtnGestiuneResturi");
    Scan(QStringLiteral("R9999"));
    // The demo server answers in English for any language but Romanian.
    const QString english = WithoutLayoutMarks(w->MemoGestRest->toPlainText());
    Click("sbtnBackGestRest");
    Click("sbtnIesire");
    Choose(QStringLiteral("Romana"));
    Login();
    Click("sbtnGestiuneResturi");
    Scan(QStringLiteral("R9999"));
    EXPECT_NE(WithoutLayoutMarks(w->MemoGestRest->toPlainText()), english);
}

// A translated caption longer than the window is drawn smaller instead of widening the menu column
// (which then scrolled sideways and cut the caption off); a caption that fits keeps the design font.
TEST_F(Language, LongMenuCaptionsFitTheWindow)
{
    const struct {
        const char *button;
        const char *textRO;
        const char *text;
        bool designFont;
    } cases[] = {
        {"sbtnInregistrareProfil", "Înregistrare Locație Profil", "Регистрация места хранения профилей",
         false},
        {"sbtnGestiuneResturi", "Gestiune Resturi din Optimizare", "Управление остатками после оптимизации",
         false},
        {"sbtnCrearePachet", "Creare Pachet", "Создание пакета", true},
    };
    std::vector<Row> rows;
    for (const auto &c : cases)
        rows.push_back({c.text, c.textRO, ""});
    WriteTable(trs.filePath(QStringLiteral("English.cds")), rows);
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("English"));
    Open();
    w->TabControl1->setCurrentWidget(w->TabMenu);
    QApplication::processEvents();
    EXPECT_FALSE(w->VertScrollBoxMenu->horizontalScrollBar()->isVisible());
    const int room = w->VertScrollBoxMenu->viewport()->width();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *b = Ctl<TFitButton>(c.button);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->text(), QString::fromUtf8(c.text));
        EXPECT_LE(b->geometry().right(), room);
        const QFont f = b->fittedFont();
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(b->text()), b->textRoom());
        EXPECT_EQ(f.pixelSize() == b->font().pixelSize(), c.designFont) << f.pixelSize();
    }
}

// The scanner-kind row of the administrator settings: a long translated label wraps, and the kind
// button keeps room for its whole caption left of the main panel's visible strip.
TEST_F(Language, ScannerKindRowKeepsItsCaptionsWhole)
{
    WriteTable(trs.filePath(QStringLiteral("English.cds")),
               {{"Программный сканер", "Software", ""}, {"Встроенный", "Intern", ""}});
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("English"));
    Open();
    QSignalSpy slid(w.get(), &TMainForm::settingsSlideFinished);
    w->sbtnSettings->click();
    ASSERT_TRUE(slid.wait(5000));
    Click("btnSetariAdmin"); // no password: unlocked at once
    ASSERT_FALSE(w->rAdminSettings->isHidden());
    QApplication::processEvents();
    QToolButton *kind = w->ScanerZXingDelphi;
    ASSERT_EQ(kind->text(), QStringLiteral("Встроенный"));
    EXPECT_GE(kind->width(), qMax(100, kind->sizeHint().width()));
    EXPECT_LE(kind->geometry().right(), w->rAdminSettings->width() - w->sbtnSettings->width());
    QLabel *label = w->Label4;
    EXPECT_LT(label->geometry().right(), kind->x());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

// The language list's rows are as tall as the combo box (a gloved finger's target), not the
// style's short menu rows.
TEST_F(Language, LanguageListRowsAreTouchTargets)
{
    Open();
    for (QComboBox *c : {w->cbxLimba, w->cbxDenConfigPardix}) {
        SCOPED_TRACE(c->objectName().toStdString());
        c->addItem(QStringLiteral("Română"));
        EXPECT_GE(c->view()->sizeHintForRow(0), c->minimumHeight());
    }
}

} // namespace
