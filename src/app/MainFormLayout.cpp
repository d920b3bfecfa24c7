// The widget tree of the window: the settings layer underneath, the main panel over it with the
// barcode bar, the pages and the scan button, the communication overlay and the camera view.
// Sizes are logical pixels; Qt scales them by the device pixel ratio, so touch targets keep their
// size on dense screens.

#include "app/MainForm.h"
#include "app/widgets/FittedFont.h"
#include "app/widgets/TFitButton.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// White is the window's base colour, the settings layer's fill and each strip's starting fill;
// band grey fills the toolbars and the settings title band; line grey colours the one-pixel
// separators.
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBandGrey(0xF0, 0xF0, 0xF0);
const QColor kLineGrey(0xC8, 0xC8, 0xC8);

// Sizes are set in pixels, not points, so the text matches the widget sizes around it. Every other
// font property stays at QFont's default.
QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Sets the object name and hands back the same pointer with its own type, so a widget can be
// created and named in one expression. These names are relied on: BuildScreen's style rule selects
// the toolbar by its name, and UpdateBusy finds every back button by the "sbtnBack" prefix.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int px, bool bold = false)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setFont(pixelFont(px, bold));
    return l;
}

// B lets a TFitButton be built through the same helper while the return type stays QPushButton, so
// B must derive from QPushButton. With no focus policy, a tap on the button leaves the keyboard
// focus where it was, for example in the barcode field.
template <class B = QPushButton>
QPushButton *button(QWidget *parent, const char *name, const QString &text, int px, int height)
{
    auto *b = named(new B(text, parent), name);
    b->setFont(pixelFont(px));
    b->setMinimumHeight(height);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Only a minimum size is set, so a layout may still widen the button. Callers that need an exact
// square, such as the settings button, fix the size afterwards.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, int px, int width, int height)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setFont(pixelFont(px));
    b->setMinimumSize(width, height);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A memo is display only: read-only, never focused and never selectable. Its text arrives through
// setPlainText when a dispatch answer is applied. The default 20 px size is raised to 35 px for
// the remnants memo.
QPlainTextEdit *memo(QWidget *parent, const char *name, int px = 20)
{
    auto *m = named(new QPlainTextEdit(parent), name);
    m->setReadOnly(true);
    m->setFocusPolicy(Qt::NoFocus);
    m->setFont(pixelFont(px));
    m->setFrameShape(QFrame::NoFrame);
    m->setTextInteractionFlags(Qt::NoTextInteraction);
    return m;
}

// A strip starts white, the same colour ResetStrip returns it to. Only its rectangle height is
// fixed; the answer's colour code later refills it through MsgColorToAlphaColor.
TRectangle *strip(QWidget *parent, const char *name, int height)
{
    auto *r = named(new TRectangle(parent), name);
    r->setFillColor(kWhite);
    r->setFixedRectHeight(height);
    return r;
}

// A message label of a strip: the server's message in the design font when it fits, else in a
// smaller font down to a readable least size, so a long answer is never cut off by the strip.
class TFitLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // QLabel's own painting is replaced. FittedFont receives a test that measures the word-wrapped
    // text with the candidate font, using the same area and flags that drawText then uses. A font
    // that passes therefore paints text no taller than the strip's inner area.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The 2 px inset on every side keeps the wrapped text off the coloured strip's edge. Both
        // the measuring and the drawing use this inset area.
        const QRect area = contentsRect().adjusted(2, 2, -2, -2);
        const int flags = int(alignment()) | Qt::TextWordWrap;
        painter.setFont(FittedFont(font(), [&](const QFont &f) {
            return QFontMetrics(f).boundingRect(area, flags, text()).height() <= area.height();
        }));
        // The pen comes from the label's palette, as QLabel's own painting would use it. Without
        // this, the painter's default pen would be used.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, flags, text());
    }
};

// The rows of a combo box's drop-down list, as tall as the combo box itself: the default rows
// (under 30 pixels) are too small a target for a gloved finger.
class TTouchItemDelegate : public QStyledItemDelegate
{
public:
    // The combo box is the parent, so the delegate is deleted together with it under QObject
    // ownership.
    TTouchItemDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The larger of the two heights wins. If the style asks for 26 px and FHeight is 44, the
        // row is 44 px; a row whose content asks for 50 px keeps 50.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(qMax(s.height(), FHeight));
        return s;
    }

private:
    int FHeight;
};

// The message starts as "..." until the first answer arrives. With an Ignored size policy in both
// directions, a long message never enlarges the strip. The strip's fixed height and the layout
// decide the label's size, and paintEvent shrinks the text to fit it.
QLabel *messageLabel(QWidget *parent, const char *name, int px)
{
    auto *l = named(new TFitLabel(QStringLiteral("..."), parent), name);
    l->setFont(pixelFont(px));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return l;
}

// The tick or cross of the last answer, at the right of a message strip.
QLabel *symbolLabel(QWidget *parent, const char *name)
{
    // The 44 px minimum width keeps room for the tick or cross even while ResetStrip has cleared
    // it. The message label beside it therefore keeps the same width whether a symbol is shown or
    // not.
    auto *l = label(parent, name, QString(), 34, true);
    l->setMinimumWidth(44);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The separator is a 1 px frame that only paints its background colour.
QFrame *line(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background:%1;").arg(kLineGrey.name()));
    return f;
}

} // namespace

// The layer is a child of the form, not of the main panel. Because it is created before MainPanel,
// the panel is stacked above it. LayoutOverlays gives it the whole window, and it shows only where
// the panel has been moved right, which is what SettingsOpen tests with x > 0.
QWidget *TMainForm::BuildSettingsLayer()
{
    Rectangle3 = named(new TRectangle(this), "Rectangle3");
    Rectangle3->setFillColor(kWhite);
    auto *v = new QVBoxLayout(Rectangle3);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The settings occupy the part of the window left of the main panel's visible strip.
    rCorvida = strip(Rectangle3, "rCorvida", 42);
    // The title band overrides the strip's white with band grey.
    rCorvida->setFillColor(kBandGrey);
    auto *hc = new QHBoxLayout(rCorvida);
    // The right margin of 63 px recurs in every settings block, so all content ends at the same
    // edge, left of the panel strip that stays visible.
    hc->setContentsMargins(10, 0, 63, 0);
    Label2 = label(rCorvida, "Label2", QStringLiteral("Corvida 15"), 20, true);
    btnSetariAdmin = button(rCorvida, "btnSetariAdmin", QStringLiteral("Setări"), 18, 40);
    btnSetariAdmin->setMinimumWidth(150);
    hc->addWidget(Label2, 1);
    hc->addWidget(btnSetariAdmin);
    v->addWidget(rCorvida);

    rConfig = strip(Rectangle3, "rConfig", 107);
    auto *gc = new QGridLayout(rConfig);
    gc->setContentsMargins(10, 6, 63, 6);
    lblLanguage = label(rConfig, "lblLanguage", QStringLiteral("Limbă"), 18);
    cbxLimba = named(new QComboBox(rConfig), "cbxLimba");
    Label1 = label(rConfig, "Label1", QStringLiteral("Configurație"), 18);
    cbxDenConfigPardix = named(new QComboBox(rConfig), "cbxDenConfigPardix");
    // Both combo boxes get the same 44 px height, and their list rows are made just as tall
    // through the touch delegate.
    for (QComboBox *c : {cbxLimba, cbxDenConfigPardix}) {
        c->setFont(pixelFont(18));
        c->setMinimumHeight(44);
        c->setItemDelegate(new TTouchItemDelegate(44, c));
    }
    gc->addWidget(lblLanguage, 0, 0);
    gc->addWidget(cbxLimba, 0, 1);
    gc->addWidget(Label1, 1, 0);
    gc->addWidget(cbxDenConfigPardix, 1, 1);
    gc->setColumnStretch(1, 1);
    v->addWidget(rConfig);
    v->addWidget(line(Rectangle3));

    rAdminSettings = named(new TRectangle(Rectangle3), "rAdminSettings");
    rAdminSettings->setFillColor(kWhite);
    auto *ga = new QGridLayout(rAdminSettings);
    ga->setContentsMargins(10, 8, 63, 8);
    ga->setVerticalSpacing(10);
    // Each widget that ends a row advances the row counter. Separators take a row of their own
    // across all three columns: label, widened field, and switch.
    int row = 0;
    lblServer = label(rAdminSettings, "lblServer", QStringLiteral("Server"), 18);
    edtServer = named(new QLineEdit(rAdminSettings), "edtServer");
    edtServer->setFont(pixelFont(20));
    edtServer->setMinimumHeight(48);
    // These hints make the on-screen keyboard suited to a server address: no automatic capital at
    // the start and URL characters.
    edtServer->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhUrlCharactersOnly);
    ga->addWidget(lblServer, row, 0);
    ga->addWidget(edtServer, row++, 1, 1, 2);
    // HTTPS on the same port; the server's certificate is checked (Settings.ini [Server] CAFile).
    lblHttps = label(rAdminSettings, "lblHttps", QStringLiteral("Conexiune securizată (HTTPS)"), 18);
    lblHttps->setWordWrap(true);
    // HTTPS starts off. The stored settings decide the shown state elsewhere.
    SwitchHttps = named(new TSwitch(rAdminSettings), "SwitchHttps");
    SwitchHttps->setChecked(false);
    ga->addWidget(lblHttps, row, 0, 1, 2);
    ga->addWidget(SwitchHttps, row++, 2);
    ga->addWidget(line(rAdminSettings), row++, 0, 1, 3);

    Label4 = label(rAdminSettings, "Label4", QStringLiteral("Software"), 18);
    ScanerZXingDelphi =
        toolButton(rAdminSettings, "ScanerZXingDelphi", QStringLiteral("Intern"), 18, 100, 48);
    ScanerZXing = toolButton(rAdminSettings, "ScanerZXing", QStringLiteral("ZXing"), 18, 100, 48);
    lblZebra = label(rAdminSettings, "lblZebra", QStringLiteral("Zebra"), 18);
    ScanerZebra = toolButton(rAdminSettings, "ScanerZebra", QStringLiteral("Zebra"), 18, 100, 48);
    // A long translated caption wraps instead of squeezing the kind buttons' captions.
    Label4->setWordWrap(true);
    lblZebra->setWordWrap(true);
    // In an exclusive group, checking one scanner kind unchecks the other two. The form
    // stylesheet's checked rule highlights the one chosen. None of the three is checked here.
    Scaner = named(new QButtonGroup(this), "Scaner");
    Scaner->setExclusive(true);
    for (QToolButton *b : {ScanerZXingDelphi, ScanerZXing, ScanerZebra}) {
        b->setCheckable(true);
        Scaner->addButton(b);
    }
    ga->addWidget(Label4, row, 0);
    // The built-in kind may use the width of the ZXing kind, which the terminal never shows (start-up):
    // a long translated caption then keeps the design font.
    ga->addWidget(ScanerZXingDelphi, row, 1, 1, 2, Qt::AlignLeft);
    // ZXing shares column 2 with the right half of the built-in kind's span, and only here does
    // the row counter move on.
    ga->addWidget(ScanerZXing, row++, 2);
    ga->addWidget(lblZebra, row, 0);
    ga->addWidget(ScanerZebra, row++, 1);
    ga->addWidget(line(rAdminSettings), row++, 0, 1, 3);

    lblLogoutAutomat = label(rAdminSettings, "lblLogoutAutomat",
                             QStringLiteral("Logout automat în caz de inactivitate după"), 18);
    lblLogoutAutomat->setWordWrap(true);
    ga->addWidget(lblLogoutAutomat, row++, 0, 1, 3);
    edtMinLogout = named(new QSpinBox(rAdminSettings), "edtMinLogout");
    // The minutes run from 0 to 100000. There are no arrow buttons, so the value is typed.
    edtMinLogout->setRange(0, 100000);
    edtMinLogout->setFont(pixelFont(20));
    edtMinLogout->setMinimumHeight(48);
    // The minutes are typed on the number pad: the spin box's arrows are too small for gloved hands.
    edtMinLogout->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtMinLogout->setInputMethodHints(Qt::ImhDigitsOnly);
    lblMinLogout = label(rAdminSettings, "lblMinLogout", QStringLiteral("minute"), 18);
    // The spin box spans the first two columns, and the "minute" caption sits in the switch
    // column.
    ga->addWidget(edtMinLogout, row, 0, 1, 2);
    ga->addWidget(lblMinLogout, row++, 2);
    ga->addWidget(line(rAdminSettings), row++, 0, 1, 3);

    lblLogoutBackgroud =
        label(rAdminSettings, "lblLogoutBackgroud", QStringLiteral("Logout la părăsirea aplicației"), 18);
    lblLogoutBackgroud->setWordWrap(true);
    SwitchLogoutBackgroud = named(new TSwitch(rAdminSettings), "SwitchLogoutBackgroud");
    SwitchLogoutBackgroud->setChecked(false);
    ga->addWidget(lblLogoutBackgroud, row, 0, 1, 2);
    ga->addWidget(SwitchLogoutBackgroud, row++, 2);
    ga->addWidget(line(rAdminSettings), row++, 0, 1, 3);

    lblSemnale = label(rAdminSettings, "lblSemnale", QStringLiteral("Semnale sonore"), 18);
    lblSemnale->setWordWrap(true);
    SwitchSemnale = named(new TSwitch(rAdminSettings), "SwitchSemnale");
    // Sound signals start on, unlike the two other switches.
    SwitchSemnale->setChecked(true);
    ga->addWidget(lblSemnale, row, 0, 1, 2);
    ga->addWidget(SwitchSemnale, row++, 2);
    // Which values the plant's settings file gives (shown only when it gives some).
    lblSetariFabrica = label(rAdminSettings, "lblSetariFabrica", QString(), 14);
    lblSetariFabrica->setWordWrap(true);
    lblSetariFabrica->hide();
    ga->addWidget(lblSetariFabrica, row++, 0, 1, 3);
    // The stretch row under the last setting, plus the layer's closing stretch, keeps every row
    // packed at the top whatever the window's height.
    ga->setRowStretch(row, 1);
    ga->setColumnStretch(1, 1);
    v->addWidget(rAdminSettings);
    v->addStretch(1);
    return Rectangle3;
}

// One page with its toolbar; operation screens get the back, "ABC" and "123" buttons.
QWidget *TMainForm::BuildScreen(const QString &name, QFrame **toolbar, const QString &toolbarName)
{
    // Every page gets a QVBoxLayout with the toolbar as its first item. Callers cast the page
    // layout to QVBoxLayout and append their widgets below the toolbar. That cast holds only
    // because of this layout.
    auto *page = new QWidget(TabControl1);
    page->setObjectName(name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new QFrame(page);
    bar->setObjectName(toolbarName);
    bar->setFixedHeight(48);
    // The rule selects the toolbar by its object name. A bare background rule would also reach
    // every QFrame inside it, and QLabel is a QFrame.
    bar->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;}").arg(toolbarName, kBandGrey.name()));
    v->addWidget(bar);
    if (toolbar)
        *toolbar = bar;
    // Pages join the stack in call order. The first page added, the login page, becomes the
    // stack's current page.
    TabControl1->addWidget(page);
    return page;
}

void TMainForm::BuildLayout()
{
    // The white palette and the design size are set before any child exists.
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Corvida 15"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWhite);
    pal.setColor(QPalette::Base, kWhite);
    setPalette(pal);
    resize(DesignWidth, DesignHeight);
    // Set on the form, these rules reach every button and line edit in both layers. The checked
    // rule is what marks the chosen scanner kind.
    setStyleSheet(QStringLiteral(
        "QPushButton, QToolButton { background:#E8E8E8; border:1px solid #B0B0B0; border-radius:6px; "
        "padding:4px 8px; color:black; }"
        "QPushButton:pressed, QToolButton:pressed, QToolButton:checked { background:#9EC9F0; "
        "border-color:#3A7BBF; }"
        "QLineEdit { border:1px solid #909090; border-radius:4px; padding:2px 6px; "
        "background:white; }"));

    // The layer's pointer is already stored in Rectangle3, so the returned value is not needed
    // here.
    BuildSettingsLayer();

    // The panel fills its own white background, so it hides the settings layer everywhere it
    // covers it.
    MainPanel = named(new QWidget(this), "MainPanel");
    MainPanel->setAutoFillBackground(true);
    MainPanel->setPalette(pal);
    auto *v = new QVBoxLayout(MainPanel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The bar's visibility is toggled by UseKeyboardKind through the "ABC" and "123" buttons.
    pnlBarCode = named(new QFrame(MainPanel), "pnlBarCode");
    pnlBarCode->setFixedHeight(49);
    auto *hb = new QHBoxLayout(pnlBarCode);
    hb->setContentsMargins(10, 0, 10, 0);
    hb->setSpacing(10);
    edtBarCode = named(new QLineEdit(pnlBarCode), "edtBarCode");
    edtBarCode->setFont(pixelFont(20));
    edtBarCode->setMinimumHeight(40);
    // The form filters this field's key presses. Return or Enter submits the typed code through
    // SubmitBarCodeEdit and is consumed.
    edtBarCode->installEventFilter(this);
    btnCodBareOK = button(pnlBarCode, "btnCodBareOK", QStringLiteral("OK"), 20, 44);
    btnCodBareOK->setFixedWidth(73);
    hb->addWidget(edtBarCode, 1);
    hb->addWidget(btnCodBareOK);
    v->addWidget(pnlBarCode);

    // The page stack takes all the height left between the barcode bar and the scan button.
    TabControl1 = named(new QStackedWidget(MainPanel), "TabControl1");
    v->addWidget(TabControl1, 1);

    // The caption doubles as the button's state. The click handler starts a scan when the caption
    // equals the catalogue's scan word and stops one otherwise. Start and stop switch the caption
    // for the built-in kind only.
    sbtnStartSoftwareScanner =
        button(MainPanel, "sbtnStartSoftwareScanner", QStringLiteral("Scanează"), 20, 48);
    sbtnStartSoftwareScanner->setFixedHeight(48);
    v->addWidget(sbtnStartSoftwareScanner);

    // TabLogin
    TabLogin = BuildScreen(QStringLiteral("TabLogin"), &ToolBarLogin, QStringLiteral("ToolBarLogin"));
    {
        auto *hl = new QHBoxLayout(ToolBarLogin);
        hl->setContentsMargins(0, 0, 0, 0);
        // The settings button is a fixed 48 px square. UpdateBusy disables it while codes or calls
        // are pending, so settings cannot open mid-dispatch.
        sbtnSettings = toolButton(ToolBarLogin, "sbtnSettings", QString(), 20, 48, 48);
        sbtnSettings->setFixedSize(48, 48);
        sbtnSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        sbtnSettings->setIconSize(QSize(30, 30));
        sbtnSettings->setProperty("look", QStringLiteral("detailstoolbutton"));
        hl->addWidget(sbtnSettings);
        hl->addStretch(1);
        // BuildScreen gave every page a QVBoxLayout, which is what makes this cast hold.
        auto *lv = static_cast<QVBoxLayout *>(TabLogin->layout());
        lblAutentificare = label(TabLogin, "lblAutentificare", QStringLiteral("Autentificare"), 30);
        lblAutentificare->setAlignment(Qt::AlignCenter);
        lblSimbolLogin = symbolLabel(TabLogin, "lblSimbolLogin");
        // Equal stretches above and below centre the title and the login symbol vertically.
        lv->addStretch(1);
        lv->addWidget(lblAutentificare);
        lv->addWidget(lblSimbolLogin);
        lv->addStretch(1);
    }

    // TabMenu
    TabMenu = BuildScreen(QStringLiteral("TabMenu"), &ToolBarMenu, QStringLiteral("ToolBarMenu"));
    {
        auto *hl = new QHBoxLayout(ToolBarMenu);
        hl->setContentsMargins(0, 0, 0, 0);
        // The exit button is in UpdateBusy's list, so it is disabled while anything is pending.
        sbtnIesire = toolButton(ToolBarMenu, "sbtnIesire", QString(), 20, 64, 48);
        sbtnIesire->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        sbtnIesire->setIconSize(QSize(30, 30));
        sbtnIesire->setProperty("look", QStringLiteral("arrowlefttoolbutton"));
        hl->addWidget(sbtnIesire);
        hl->addStretch(1);
        // With widgetResizable set, the button column follows the viewport's width. Together with
        // the hidden horizontal bar, the menu only ever scrolls vertically.
        VertScrollBoxMenu = named(new QScrollArea(TabMenu), "VertScrollBoxMenu");
        VertScrollBoxMenu->setWidgetResizable(true);
        VertScrollBoxMenu->setFrameShape(QFrame::NoFrame);
        // The column is as wide as the window; a long caption shrinks instead (TFitButton).
        VertScrollBoxMenu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *column = new QWidget(VertScrollBoxMenu);
        column->setObjectName(QStringLiteral("VertScrollBoxMenuContent"));
        column->setAutoFillBackground(true);
        auto *cv = new QVBoxLayout(column);
        cv->setContentsMargins(10, 10, 10, 10);
        cv->setSpacing(8);
        // Each entry names the member to fill, its object name and its caption. Captions are UTF-8
        // byte strings, which is why fromUtf8 converts them below.
        const struct {
            QPushButton **field;
            const char *name;
            const char *text;
        } entries[] = {
            {&sbtnInregistrare, "sbtnInregistrare", "Înregistrare Locație"},
            {&sbtnInregistrareCadru, "sbtnInregistrareCadru", "Înregistrare Locație Cadru"},
            {&sbtnInregistrareProfil, "sbtnInregistrareProfil", "Înregistrare Locație Profil"},
            {&sbtnCrearePachet, "sbtnCrearePachet", "Creare Pachet"},
            {&sbtnContinutPachet, "sbtnContinutPachet", "Conținut Pachet"},
            {&sbtnLivrareNumar, "sbtnLivrareNumar", "Livrare după Număr"},
            {&sbtnLivrareGrupa, "sbtnLivrareGrupa", "Livrare după Grupă"},
            {&sbtnLocatiiCom, "sbtnLocatiiCom", "Locații Comandă"},
            {&sbtnLocatiiTocCcv, "sbtnLocatiiTocCcv", "Locații Toc, Cercevele"},
            {&sbtnGestiuneResturi, "sbtnGestiuneResturi", "Gestiune Resturi din Optimizare"},
        };
        // TFitButton is built through the QPushButton-typed helper and stored in the member
        // through its address. Every menu entry is therefore a fixed 64 px high button.
        for (const auto &e : entries) {
            *e.field = button<TFitButton>(column, e.name, QString::fromUtf8(e.text), 20, 64);
            (*e.field)->setFixedHeight(64);
            cv->addWidget(*e.field);
        }
        cv->addStretch(1);
        VertScrollBoxMenu->setWidget(column);
        TabMenu->layout()->addWidget(VertScrollBoxMenu);
        // The code list lies over the column, filling the page below the toolbar.
        lbCoduri = named(new QListWidget(TabMenu), "lbCoduri");
        lbCoduri->setFont(pixelFont(24));
        lbCoduri->setStyleSheet(QStringLiteral("QListWidget::item{min-height:56px;}"));
        lbCoduri->hide();
    }

    // The toolbar of an operation screen: back, "ABC", "123".
    auto operationBar = [this](QFrame *bar, const QString &suffix) {
        // Every operation toolbar is built by this lambda, so each one has its back, ABC and 123
        // buttons.
        auto *hl = new QHBoxLayout(bar);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(2);
        auto *back = new QToolButton(bar);
        // The "sbtnBack" prefix is load-bearing: UpdateBusy enables and disables back buttons by
        // searching for it. A back button named otherwise would stay active while codes wait.
        back->setObjectName(QStringLiteral("sbtnBack") + suffix);
        back->setText(QStringLiteral("Înapoi"));
        back->setFont(pixelFont(20));
        back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        back->setIconSize(QSize(28, 28));
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setProperty("look", QStringLiteral("arrowlefttoolbutton"));
        // The back button stretches across whatever width the two fixed 72 px keyboard buttons
        // leave.
        back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        back->setMinimumHeight(48);
        back->setFocusPolicy(Qt::NoFocus);
        auto *abc = new QToolButton(bar);
        abc->setObjectName(QStringLiteral("sbtnABC") + suffix);
        auto *n123 = new QToolButton(bar);
        n123->setObjectName(QStringLiteral("sbtn123") + suffix);
        abc->setText(QStringLiteral("ABC"));
        n123->setText(QStringLiteral("123"));
        for (QToolButton *b : {abc, n123}) {
            b->setFont(pixelFont(20));
            b->setFixedSize(72, 48);
            b->setFocusPolicy(Qt::NoFocus);
        }
        hl->addWidget(back, 1);
        hl->addWidget(abc);
        hl->addWidget(n123);
        // With the form as the context object, these connections end when the form is destroyed.
        // sbtnBackClick also ignores a tap while Busy.
        connect(back, &QToolButton::clicked, this, [this] { sbtnBackClick(); });
        connect(abc, &QToolButton::clicked, this, [this] { sbtnUseKeyboardABCClick(); });
        connect(n123, &QToolButton::clicked, this, [this] { sbtnUseKeyboard123Click(); });
    };
    // This one pointer is reused for every page whose toolbar is not kept in a member of its own.
    QFrame *bar = nullptr;

    // TabInregProdFinit
    TabInregProdFinit =
        BuildScreen(QStringLiteral("TabInregProdFinit"), &bar, QStringLiteral("ToolBarInreg"));
    operationBar(bar, QStringLiteral("Inreg"));
    {
        auto *lv = static_cast<QVBoxLayout *>(TabInregProdFinit->layout());
        // UpdateBusy disables this button during dispatch. After a default-location scan, the
        // dispatch answer writes the scanned location into its caption.
        btnInregProdFinit_Locatie = button<TFitButton>(TabInregProdFinit, "btnInregProdFinit_Locatie",
                                                       QStringLiteral("Locație prestabilită"), 20, 57);
        btnInregProdFinit_Locatie->setFixedHeight(57);
        // This strip carries only the symbol; the server's message goes to the memo below, which
        // takes the remaining height.
        RectangleInreg = strip(TabInregProdFinit, "RectangleInreg", 71);
        auto *hs = new QHBoxLayout(RectangleInreg);
        hs->setContentsMargins(8, 0, 8, 0);
        lblSimbolInreg = symbolLabel(RectangleInreg, "lblSimbolInreg");
        hs->addStretch(1);
        hs->addWidget(lblSimbolInreg);
        MemoInregProdFinit = memo(TabInregProdFinit, "MemoInregProdFinit");
        lv->addWidget(btnInregProdFinit_Locatie);
        lv->addWidget(RectangleInreg);
        lv->addWidget(MemoInregProdFinit, 1);
    }

    // TabLivrare
    TabLivrare = BuildScreen(QStringLiteral("TabLivrare"), &ToolBarLivrare, QStringLiteral("ToolBarLivrare"));
    operationBar(ToolBarLivrare, QStringLiteral("Livrare"));
    {
        auto *lv = static_cast<QVBoxLayout *>(TabLivrare->layout());
        rectLivrare = strip(TabLivrare, "rectLivrare", 47);
        auto *hl = new QHBoxLayout(rectLivrare);
        hl->setContentsMargins(10, 0, 10, 0);
        lblLivrare = label(rectLivrare, "lblLivrare", QStringLiteral("Livrare"), 20);
        lblNrLivrare = label(rectLivrare, "lblNrLivrare", QStringLiteral("..."), 24, true);
        hl->addWidget(lblLivrare);
        hl->addWidget(lblNrLivrare, 1);
        // When an answer marks the delivery finalised, the dispatch skips this strip's message and
        // colour and calls ShowDeliveryFinalised instead.
        rectLivrareMsg = strip(TabLivrare, "rectLivrareMsg", 74);
        auto *hm = new QHBoxLayout(rectLivrareMsg);
        hm->setContentsMargins(10, 0, 8, 0);
        lblLivrareMsg = messageLabel(rectLivrareMsg, "lblLivrareMsg", 26);
        lblSimbolLivrare = symbolLabel(rectLivrareMsg, "lblSimbolLivrare");
        hm->addWidget(lblLivrareMsg, 1);
        hm->addWidget(lblSimbolLivrare);
        MemoLivrare = memo(TabLivrare, "MemoLivrare");
        lv->addWidget(rectLivrare);
        lv->addWidget(rectLivrareMsg);
        lv->addWidget(MemoLivrare, 1);
    }

    // The two package screens share one arrangement.
    auto packageScreen = [&](const char *tab, const char *barName, const char *suffix, const char *band,
                             const char *caption, const char *counter, const char *msgRect,
                             const char *msgLabel, const char *symbol, const char *orderMemo,
                             const char *itemsMemo, QWidget **page, TRectangle **bandRect,
                             QLabel **captionLabel, QLabel **counterLabel, TRectangle **msgStrip,
                             QLabel **msg, QLabel **sym, QPlainTextEdit **order, QPlainTextEdit **items) {
        // The lambda builds both package screens alike and writes each widget into the member it
        // is given. The name strings and the pointers must therefore be passed in matching order.
        QFrame *tb = nullptr;
        *page = BuildScreen(QLatin1String(tab), &tb, QLatin1String(barName));
        operationBar(tb, QLatin1String(suffix));
        auto *lv = static_cast<QVBoxLayout *>((*page)->layout());
        *bandRect = strip(*page, band, 47);
        auto *hl = new QHBoxLayout(*bandRect);
        hl->setContentsMargins(10, 0, 10, 0);
        *captionLabel = label(*bandRect, caption, QStringLiteral("Articole introduse:"), 24);
        *counterLabel = label(*bandRect, counter, QStringLiteral("0"), 30, true);
        hl->addWidget(*captionLabel);
        hl->addWidget(*counterLabel, 1);
        *msgStrip = strip(*page, msgRect, 71);
        auto *hm = new QHBoxLayout(*msgStrip);
        hm->setContentsMargins(10, 0, 8, 0);
        *msg = messageLabel(*msgStrip, msgLabel, 26);
        *sym = symbolLabel(*msgStrip, symbol);
        hm->addWidget(*msg, 1);
        hm->addWidget(*sym);
        *order = memo(*page, orderMemo);
        (*order)->setFixedHeight(51);
        // Order lines are shown in blue, set through the palette's text colour rather than a
        // stylesheet.
        QPalette op = (*order)->palette();
        op.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
        (*order)->setPalette(op);
        (*order)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        *items = memo(*page, itemsMemo);
        lv->addWidget(*bandRect);
        lv->addWidget(*msgStrip);
        lv->addWidget(*order);
        lv->addWidget(*items, 1);
    };
    // This is the package-creation screen: the dispatch shows its answer count here and sends it
    // through the PachetMobile call.
    packageScreen("TabPachetMob", "ToolBarPachetMob", "PachetMob", "Rectangle2", "Label3",
                  "lblArtIntrodInPachet", "rectPachetMobMsg", "lblPachetMobMsg", "lblSimbolPachetMob",
                  "MemoOrderPachetMob", "MemoPachetMob", &TabPachetMob, &Rectangle2, &Label3,
                  &lblArtIntrodInPachet, &rectPachetMobMsg, &lblPachetMobMsg, &lblSimbolPachetMob,
                  &MemoOrderPachetMob, &MemoPachetMob);
    // This is the package-contents screen: the same arrangement, filled from the ContinutPachet
    // call.
    packageScreen("TabContinutPachet", "ToolBarContinutPachet", "ContinutPachet", "Rectangle5", "Label5",
                  "lblArtInContinutPachet", "rectContinutPachetMsg", "lblContinutPachetMsg",
                  "lblSimbolContinutPachet", "MemoOrderContinutPachet", "MemoContinutPachet",
                  &TabContinutPachet, &Rectangle5, &Label5, &lblArtInContinutPachet, &rectContinutPachetMsg,
                  &lblContinutPachetMsg, &lblSimbolContinutPachet, &MemoOrderContinutPachet,
                  &MemoContinutPachet);

    // TabLocatiiComanda
    TabLocatiiComanda =
        BuildScreen(QStringLiteral("TabLocatiiComanda"), &bar, QStringLiteral("ToolBarLocatiiComanda"));
    // This page has no symbol label, and DispatchOnActiveTab finishes a code scanned here without
    // any server call.
    operationBar(bar, QStringLiteral("LocatiiComanda"));
    {
        auto *lv = static_cast<QVBoxLayout *>(TabLocatiiComanda->layout());
        RectangleLocatiiCom = strip(TabLocatiiComanda, "RectangleLocatiiCom", 47);
        auto *hl = new QHBoxLayout(RectangleLocatiiCom);
        hl->setContentsMargins(10, 0, 10, 0);
        lblCodLocatiiCom =
            label(RectangleLocatiiCom, "lblCodLocatiiCom", QStringLiteral("Cod Intern"), 18, true);
        hl->addWidget(lblCodLocatiiCom, 1);
        MemoLocatiiCom = memo(TabLocatiiComanda, "MemoLocatiiCom");
        lv->addWidget(RectangleLocatiiCom);
        lv->addWidget(MemoLocatiiCom, 1);
    }

    // TabGestRest
    TabGestRest = BuildScreen(QStringLiteral("TabGestRest"), &bar, QStringLiteral("ToolBarGestRest"));
    operationBar(bar, QStringLiteral("GestRest"));
    {
        auto *lv = static_cast<QVBoxLayout *>(TabGestRest->layout());
        // As on the registration page, the strip holds only the symbol, and the answer's text
        // fills the memo in a large 35 px font.
        RectangleGestRest = strip(TabGestRest, "RectangleGestRest", 71);
        auto *hs = new QHBoxLayout(RectangleGestRest);
        hs->setContentsMargins(8, 0, 8, 0);
        lblSimbolGestRest = symbolLabel(RectangleGestRest, "lblSimbolGestRest");
        hs->addStretch(1);
        hs->addWidget(lblSimbolGestRest);
        MemoGestRest = memo(TabGestRest, "MemoGestRest", 35);
        lv->addWidget(RectangleGestRest);
        lv->addWidget(MemoGestRest, 1);
    }

    // TabLocatiiTocCcv
    TabLocatiiTocCcv =
        BuildScreen(QStringLiteral("TabLocatiiTocCcv"), &bar, QStringLiteral("ToolBarLocatiiTocCcv"));
    operationBar(bar, QStringLiteral("LocatiiTocCcv"));
    {
        auto *lv = static_cast<QVBoxLayout *>(TabLocatiiTocCcv->layout());
        RectangleLocatiiTocCcv = strip(TabLocatiiTocCcv, "RectangleLocatiiTocCcv", 71);
        auto *hm = new QHBoxLayout(RectangleLocatiiTocCcv);
        hm->setContentsMargins(10, 0, 8, 0);
        // Here the message strip holds the server's message, and the memo below lists the frames
        // returned by the TocCcv call.
        lblLocatiiTocCcvMsg = messageLabel(RectangleLocatiiTocCcv, "lblLocatiiTocCcvMsg", 26);
        lblSimbolLocatiiTocCcv = symbolLabel(RectangleLocatiiTocCcv, "lblSimbolLocatiiTocCcv");
        hm->addWidget(lblLocatiiTocCcvMsg, 1);
        hm->addWidget(lblSimbolLocatiiTocCcv);
        memoLocatiiTocCcvLista = memo(TabLocatiiTocCcv, "memoLocatiiTocCcvLista");
        lv->addWidget(RectangleLocatiiTocCcv);
        lv->addWidget(memoLocatiiTocCcvLista, 1);
    }

    // The camera view over the page area and the communication overlay over everything.
    imgCamera = named(new QLabel(MainPanel), "imgCamera");
    imgCamera->setAlignment(Qt::AlignCenter);
    imgCamera->setStyleSheet(QStringLiteral("background:black;"));
    imgCamera->hide();

    // The fixed 249×265 box is centred by LayoutOverlays. UpdateBusy shows and raises it while a
    // call is in flight, and TickCommunication fills the seconds label.
    rectComunicatie = named(new TRectangle(MainPanel), "rectComunicatie");
    rectComunicatie->setFillColor(QColor(0xFF, 0x69, 0xB4));
    rectComunicatie->setBorder(QColor(0xB2, 0x22, 0x22), 3);
    rectComunicatie->setCornerRadius(15);
    rectComunicatie->setFixedSize(249, 265);
    auto *oc = new QVBoxLayout(rectComunicatie);
    oc->setContentsMargins(12, 12, 12, 12);
    lblComunicatie =
        label(rectComunicatie, "lblComunicatie", QStringLiteral("Comunicație cu server-ul..."), 24, true);
    lblComunicatie->setWordWrap(true);
    lblComunicatie->setAlignment(Qt::AlignCenter);
    oc->addWidget(lblComunicatie);
    lblComunicatieSecunde = label(rectComunicatie, "lblComunicatieSecunde", QString(), 20);
    lblComunicatieSecunde->setAlignment(Qt::AlignCenter);
    lblComunicatieSecunde->setWordWrap(true);
    oc->addWidget(lblComunicatieSecunde);
    rectComunicatie->hide();

    // Codes that were not sent (refused past the waiting bound, or scanned under a screen that has
    // changed since), named at the foot of the window until the worker taps the strip.
    rectCoduriNetrimise = named(new TRectangle(MainPanel), "rectCoduriNetrimise");
    // NoteUnsent shows and raises this red notice and appends to its label. LayoutOverlays sizes
    // it only while it is visible.
    rectCoduriNetrimise->setFillColor(QColor(0xFF, 0x00, 0x00));
    rectCoduriNetrimise->setCornerRadius(8);
    auto *un = new QVBoxLayout(rectCoduriNetrimise);
    un->setContentsMargins(10, 6, 10, 6);
    lblCoduriNetrimise = label(rectCoduriNetrimise, "lblCoduriNetrimise", QString(), 18, true);
    lblCoduriNetrimise->setWordWrap(true);
    lblCoduriNetrimise->setStyleSheet(QStringLiteral("color:white;"));
    un->addWidget(lblCoduriNetrimise);
    rectCoduriNetrimise->hide();

    // Timers (off at design) and the slide of the main panel.
    TimerUseBarcode = named(new QTimer(this), "TimerUseBarcode");
    // The timer keeps repeating, but TimerUseBarcodeTimer stops it on entry. Each start therefore
    // gives one run about 10 ms later.
    TimerUseBarcode->setInterval(10);
    TimerKeppAlive = named(new QTimer(this), "TimerKeppAlive");
    // The keep-alive period comes from the options rather than a fixed design value. The logout
    // timer gets no interval here.
    TimerKeppAlive->setInterval(FOptions.KeepAliveMs);
    TimerLogout = named(new QTimer(this), "TimerLogout");

    // These filters are installed last, after every widget that LayoutOverlays and PlaceCodeList
    // touch has been created.
    MainPanel->installEventFilter(this);
    VertScrollBoxMenu->installEventFilter(this);
}

void TMainForm::LayoutOverlays()
{
    // Until BuildLayout has created the main panel, there is nothing to place.
    if (!MainPanel)
        return;
    Rectangle3->setGeometry(rect());
    // Without the fill flag, the panel is only resized and keeps its x. A panel moved right to
    // reveal the settings therefore stays where it was.
    if (FMainPanelFills)
        MainPanel->setGeometry(rect());
    else
        MainPanel->resize(size());
    // The box is centred in the panel. For example, a 480×800 panel puts it at (480−249)/2 = 115
    // and (800−265)/2 = 267.
    rectComunicatie->move((MainPanel->width() - rectComunicatie->width()) / 2,
                          (MainPanel->height() - rectComunicatie->height()) / 2);
    // The camera view covers exactly the page area, between the barcode bar and the scan button.
    imgCamera->setGeometry(TabControl1->geometry());
    if (!rectCoduriNetrimise->isHidden()) {
        // The notice spans the panel minus 10 px on each side. Its height follows the wrapped text
        // when heightForWidth gives one, else its size hint, and is capped at a third of the
        // panel. For example, a 480×800 panel gives w = 460 and a cap of 266; a 90 px notice lands
        // at y = 700.
        const int w = MainPanel->width() - 20;
        const int h = std::min(rectCoduriNetrimise->heightForWidth(w) > 0 ? rectCoduriNetrimise->heightForWidth(w)
                                                                           : rectCoduriNetrimise->sizeHint().height(),
                               MainPanel->height() / 3);
        rectCoduriNetrimise->setGeometry(10, MainPanel->height() - h - 10, w, h);
    }
    // The code list follows every overlay pass, so a window resize also moves it.
    PlaceCodeList();
}

void TMainForm::PlaceCodeList()
{
    // This guard lets a resize that arrives before the menu page exists pass harmlessly.
    if (!lbCoduri || !VertScrollBoxMenu)
        return;
    // The menu page is laid out only once shown; until then its entries' area has no size yet.
    if (TabMenu->layout())
        TabMenu->layout()->activate();
    // The list and the scroll area are both children of the menu page, so the scroll area's
    // geometry is already in the list's coordinates.
    lbCoduri->setGeometry(VertScrollBoxMenu->geometry());
}
