#pragma once
// The real window on the offscreen platform, driven by control names, with recording dialogs and
// application events raised by the test, against the demo plant server on a free loopback port
// (a fresh database for each test group).

#include "DemoData.h"
#include "PlantDb.h"
#include "PlantServer.h"
#include "app/MainForm.h"
#include "app/platform/ApplicationEvents.h"
#include "app/platform/Dialogs.h"
#include "app/widgets/BoundedText.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

class TerminalWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dbDir = std::make_unique<QTemporaryDir>();
        StartServer(0);
    }
    static void TearDownTestSuite()
    {
        server.reset();
        dbDir.reset();
    }

    // A server on the port (0: a free one) with a fresh database.
    static void StartServer(int port)
    {
        plantserver::PlantServerConfig config;
        config.dbPath = dbDir->filePath(QStringLiteral("plant%1.sqlite").arg(++dbCount));
        config.port = port;
        server = std::make_unique<plantserver::PlantServer>(config);
        ASSERT_TRUE(server->start());
        serverPort = server->port();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\n");
    }

    void TearDown() override { w.reset(); }

    QString DataFile(const QString &name) const { return dataDir.filePath(name); }

    void WriteSettings(const QString &text)
    {
        QFile f(DataFile(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Creates and shows the window; `settings` is written first unless empty.
    void Open(TMainFormOptions options = TMainFormOptions())
    {
        if (!settings.isEmpty())
            WriteSettings(settings);
        options.DataDir = dataPath.isEmpty() ? dataDir.path() : dataPath;
        // Never the machine's own plant file: the test's, written when `plantSettings` is set.
        if (options.PlantSettingsFile == TSettingsLayers::DefaultPlantFile())
            options.PlantSettingsFile = plantDir.filePath(QStringLiteral("Settings.ini"));
        if (!plantSettings.isEmpty()) {
            QFile f(options.PlantSettingsFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(plantSettings.toUtf8());
        }
        options.TranslationDir = translationDir.isEmpty() ? emptyTrs.path() : translationDir;
        options.ServerPort = serverPort;
        options.DialogsImpl = &dialogs;
        options.AppEvents = &events;
        w = std::make_unique<TMainForm>(options);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    template <class T = QWidget> T *Ctl(const char *name) const
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    QWidget *Tab() const { return w->TabControl1->currentWidget(); }
    QString TabName() const { return Tab()->objectName(); }

    // Types a barcode, presses OK and waits until its dispatch has finished.
    void Scan(const QString &code)
    {
        QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
        w->edtBarCode->setText(code);
        w->btnCodBareOK->click();
        ASSERT_TRUE(done.wait(10000)) << "no dispatch for " << qPrintable(code);
    }

    void Login(const QString &badge = QStringLiteral("B1001"))
    {
        Scan(badge);
        ASSERT_EQ(TabName(), QStringLiteral("TabMenu"))
            << dialogs.messages.join(QLatin1Char('|')).toStdString();
    }

    // Clicks a control and waits until the server calls it started are done.
    void Click(const char *name)
    {
        auto *b = Ctl<QAbstractButton>(name);
        ASSERT_NE(b, nullptr);
        b->click();
        WaitIdle();
    }

    // Waits until no server call runs and no code waits (calls run off the window's thread).
    void WaitIdle(int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (w->Busy() && t.elapsed() < ms)
            QTest::qWait(5);
        ASSERT_FALSE(w->Busy()) << "the window stayed busy";
    }

    // Answers the input dialog in front and waits for what it starts.
    bool AnswerDialog(bool ok, const QStringList &values)
    {
        const bool answered = dialogs.answer(ok, values);
        WaitIdle();
        return answered;
    }

    static QColor Fill(QWidget *rect) { return rect->property("fillColor").value<QColor>(); }

    static inline std::unique_ptr<QTemporaryDir> dbDir;
    static inline std::unique_ptr<plantserver::PlantServer> server;
    static inline int serverPort = 0;
    static inline int dbCount = 0;

    QTemporaryDir dataDir;
    QTemporaryDir emptyTrs;
    QString translationDir;
    QString dataPath; // empty: the temporary folder
    QString settings;
    QTemporaryDir plantDir;
    QString plantSettings; // the plant's settings file, written by Open when set
    RecordingDialogs dialogs;
    ApplicationEvents events;
    std::unique_ptr<TMainForm> w;
};

inline const QColor kGreen(0x00, 0x80, 0x00);
inline const QColor kCyan(0x00, 0xFF, 0xFF);
inline const QColor kRed(0xFF, 0x00, 0x00);
inline const QColor kWhite(0xFF, 0xFF, 0xFF);
