// Start-up, the settings file and its side files, and the settings layer with its lock.

#include "WindowFixture.h"
#include "app/platform/PasswordHash.h"
#include "app/widgets/BoundedText.h"
#include "app/widgets/TSwitch.h"
#include "storage/FunctiiGenerale.h"
#include "storage/IniFile.h"

#include <QComboBox>
#include <QSpinBox>

namespace
{

// Fixture for the start-up tests; it adds nothing to TerminalWindow and only groups these tests
// under their own name.
class Startup : public TerminalWindow
{
};

TEST_F(Startup, FirstStartWithAnEmptyDataFolder)
{
    settings.clear();
    // The folder sits under a path the test has not created, so the isDir check after Open shows
    // that start-up makes the data folder itself.
    const QString folder = dataDir.filePath(QStringLiteral("new/CVVelkan_Pardix"));
    dataPath = folder;
    Open();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // On a first start the written settings file holds exactly one section with one key, the
    // generated device identifier, which is 20 characters long.
    TIniFile ini(folder + QStringLiteral("/Settings.ini"));
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("Server")});
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Server")), QStringList{QStringLiteral("DeviceID")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("DeviceID"), QString()).size(), 20);
    // With no settings the ZXingDelphi scanner is pressed, so the barcode panel and the
    // software-scanner button show, the logout is 0 minutes, and logout on leaving is on.
    EXPECT_TRUE(w->ScanerZXingDelphi->isChecked());
    EXPECT_FALSE(w->pnlBarCode->isHidden());
    EXPECT_FALSE(w->sbtnStartSoftwareScanner->isHidden());
    EXPECT_EQ(w->edtMinLogout->value(), 0);
    EXPECT_TRUE(w->SwitchLogoutBackgroud->isChecked());
    EXPECT_EQ(w->ScannerKind(), TScannerKind::ZXingDelphi);
    EXPECT_EQ(w->ActiveTab(), w->TabLogin);
    EXPECT_TRUE(w->rAdminSettings->isHidden());
    EXPECT_EQ(w->cbxLimba->count(), 0); // no language: the catalogue keeps its Romanian texts
    // "Setări" is the caption of the locked admin button; the settings-layer tests below see it
    // become "Schimbă parola" once unlocked.
    EXPECT_EQ(w->btnSetariAdmin->text(), QStringLiteral("Setări"));
    EXPECT_FALSE(w->Connection().Connected());
}

TEST_F(Startup, SettingsValuesAndUnreadableValues)
{
    // Each case gives the settings text, the scanner button expected pressed, whether the barcode
    // panel and start button show, the scanner kind, the logout minutes and the background switch.
    const struct {
        const char *ini;
        const char *pressed;
        bool barVisible;
        TScannerKind kind;
        int minutes;
        bool background;
    } cases[] = {
        {"[Honeywell]\nScanerType=Zebra\n", "ScanerZebra", false, TScannerKind::ZebraDataWedge, 0, true},
        {"[Honeywell]\nScanerType=zebra\n", "ScanerZXingDelphi", true, TScannerKind::ZXingDelphi, 0, true},
        {"[Honeywell]\nScanerType=ZXing\n", "ScanerZXing", true, TScannerKind::ZXing, 0, true},
        {"[Honeywell]\nScanerType=Honeywell\n", "ScanerZXingDelphi", true, TScannerKind::ZXingDelphi, 0,
         true},
        {"[Server]\nLogoutAuto=abc\nLogoutAutoBackgroud=yes\n", "ScanerZXingDelphi", true,
         TScannerKind::ZXingDelphi, 0, true},
        {"[Server]\nLogoutAuto=15\nLogoutAutoBackgroud=0\n", "ScanerZXingDelphi", true,
         TScannerKind::ZXingDelphi, 15, false},
    };
    // The second case shows that the value is matched case by case: "zebra" is not "Zebra" and
    // falls back to ZXingDelphi, as the unknown "Honeywell" does. "abc" reads as 0 minutes, and
    // "yes" leaves the switch on, while "0" turns it off.
    for (const auto &c : cases) {
        // Labels every failure with the case's settings text, so a failing row can be told apart.
        SCOPED_TRACE(c.ini);
        settings = QString::fromUtf8(c.ini);
        Open();
        EXPECT_TRUE(Ctl<QToolButton>(c.pressed)->isChecked());
        EXPECT_EQ(!w->pnlBarCode->isHidden(), c.barVisible);
        EXPECT_EQ(!w->sbtnStartSoftwareScanner->isHidden(), c.barVisible);
        EXPECT_EQ(w->ScannerKind(), c.kind);
        EXPECT_EQ(w->edtMinLogout->value(), c.minutes);
        EXPECT_EQ(w->SwitchLogoutBackgroud->isChecked(), c.background);
        // Closes the window so the next case opens a fresh one from its own settings text.
        w.reset();
    }
}

TEST_F(Startup, DeviceIdentifierIsKeptAndRemadeWhenDeleted)
{
    Open();
    const QString first = w->FDeviceId;
    w.reset();
    // With the fixture's text cleared, nothing new is written, so the second start must read back
    // the identifier that the first start stored.
    settings.clear();
    Open();
    EXPECT_EQ(w->FDeviceId, first);
    // The connection's user name is the fixed prefix followed by the device identifier.
    EXPECT_EQ(w->Connection().Param(QStringLiteral("DSAuthenticationUser")),
              QStringLiteral("TeumxeqZrhphj8") + first);
    w.reset();
    // Writes the key empty and then removes it and flushes the file, so the next start finds no
    // identifier and makes a new one of 20 characters.
    IniWriteString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Server"),
                   QStringLiteral("DeviceID"), QString());
    TIniFile ini(DataFile(QStringLiteral("Settings.ini")));
    ini.DeleteKey(QStringLiteral("Server"), QStringLiteral("DeviceID"));
    ini.UpdateFile();
    Open();
    EXPECT_NE(w->FDeviceId, first);
    EXPECT_EQ(w->FDeviceId.size(), 20);
}

// The plant's file gives every user's defaults; the user's own file overrides key by key; the
// device keeps its own identifier; the settings screen names what comes from the plant; closing
// the window leaves the plant's values to the plant (a later change of the plant's file reaches
// the user).
TEST_F(Startup, PlantSettingsGiveDefaultsTheUserOverrides)
{
    plantSettings = QStringLiteral("; the plant's defaults\n[Server]\nHostName=127.0.0.1\nProtocol=https\n"
                                   "DeviceID=shared\nAuthUserPrefix=PlantUser\n"
                                   "[Honeywell]\nScanerType=Zebra\n[Configuratie]\nSemnale=0\n");
    // The user's file sets only Semnale, so every other plant key is expected to show through.
    settings = QStringLiteral("[Configuratie]\nSemnale=1\n");
    Open();
    EXPECT_EQ(w->edtServer->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(w->SwitchHttps->isChecked());
    EXPECT_EQ(w->ScannerKind(), TScannerKind::ZebraDataWedge);
    EXPECT_TRUE(w->SwitchSemnale->isChecked()); // the user's value
    // The plant's DeviceID is not taken; the device still makes its own identifier, while
    // AuthUserPrefix from the plant's file replaces the connection's user prefix.
    EXPECT_NE(w->FDeviceId, QStringLiteral("shared"));
    EXPECT_EQ(w->FDeviceId.size(), 20);
    EXPECT_EQ(w->Connection().Param(QStringLiteral("DSAuthenticationUser")), QStringLiteral("PlantUser") + w->FDeviceId);
    // The note lists each plant key in use as "[Section] Key", leaving out Semnale, which the user
    // overrides, and DeviceID, which the device keeps. It also names the plant file's path.
    auto *note = Ctl<QLabel>("lblSetariFabrica");
    EXPECT_FALSE(note->isHidden());
    for (const char *key : {"[Server] HostName", "[Server] Protocol", "[Honeywell] ScanerType"})
        EXPECT_TRUE(WithoutLayoutMarks(note->text()).contains(QLatin1String(key))) << key << " " << note->text().toStdString();
    EXPECT_FALSE(note->text().contains(QLatin1String("Semnale"))) << note->text().toStdString();
    EXPECT_FALSE(note->text().contains(QLatin1String("DeviceID"))) << note->text().toStdString();
    EXPECT_TRUE(WithoutLayoutMarks(note->text()).contains(plantDir.filePath(QStringLiteral("Settings.ini"))));
    // No message is expected because every plant value here is valid.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    w.reset(); // saves the settings

    // After close the user's file holds none of the plant's values, only the user's Semnale and
    // the device's own identifier.
    TIniFile user(DataFile(QStringLiteral("Settings.ini")));
    for (const char *key : {"HostName", "Protocol"})
        EXPECT_FALSE(user.ValueExists(QStringLiteral("Server"), QLatin1String(key))) << key;
    EXPECT_FALSE(user.ValueExists(QStringLiteral("Honeywell"), QStringLiteral("ScanerType")));
    EXPECT_EQ(user.ReadString(QStringLiteral("Configuratie"), QStringLiteral("Semnale"), QString()), QStringLiteral("1"));
    EXPECT_NE(user.ReadString(QStringLiteral("Server"), QStringLiteral("DeviceID"), QString()), QStringLiteral("shared"));

    // The plant's later change reaches the user; a value the worker changed stays the worker's.
    plantSettings.replace(QStringLiteral("HostName=127.0.0.1"), QStringLiteral("HostName=localhost"));
    settings.clear();
    // HostName now comes from the changed plant file, which shows the earlier close did not freeze
    // the old value in the user's file.
    Open();
    EXPECT_EQ(w->edtServer->text(), QStringLiteral("localhost"));
    // Clicking a scanner button makes the value the worker's own, so close stores it in the user's
    // file even though the plant's file says Zebra.
    w->ScanerZXingDelphi->click();
    w.reset();
    EXPECT_EQ(IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Honeywell"),
                            QStringLiteral("ScanerType"), QString()),
              QStringLiteral("ZXingDelphi"));
    // Without a plant's file the note is hidden.
    plantSettings.clear();
    // The fixture text is cleared and the file is also removed from disk, so no plant file exists
    // when the window opens.
    QFile::remove(plantDir.filePath(QStringLiteral("Settings.ini")));
    Open();
    EXPECT_TRUE(Ctl<QLabel>("lblSetariFabrica")->isHidden());
}

// The settings file may hold the server's credentials: the data folder is its owner's only (0700)
// and the file 0600, also when an older installation left them open to others, and after every
// write of the settings.
TEST_F(Startup, SettingsFileAndDataFolderAreTheOwnersOnly)
{
    // Keeps Qt's owner, group and other permission flags and leaves out the flags for the current
    // user, so the comparisons see only the mode bits.
    const QFileDevice::Permissions bits = QFileDevice::Permissions(0x7077);
    // The Qt flags for 0755: rwx for the owner and r-x for the group and others.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString folder = dataDir.filePath(QStringLiteral("home/CVVelkan_Pardix"));
    dataPath = folder;
    // A fresh folder, then one an older installation made with 0755 and a 0644 file.
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older installation" : "first start");
        if (older) {
            QFile::setPermissions(folder, open);
            QFile::setPermissions(folder + QStringLiteral("/Settings.ini"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
        } else {
            settings.clear();
        }
        Open();
        // Start-up narrows the folder to 0700 and the file to 0600, in both the fresh case and the
        // loosened one.
        EXPECT_EQ(QFileInfo(folder).permissions() & bits,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Settings.ini")).permissions() & bits,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Changing a value makes close write the file again, and the check after close shows the
        // rewrite keeps 0600.
        w->edtMinLogout->setValue(7);
        w.reset(); // writes the file again
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Settings.ini")).permissions() & bits,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Every key with a fixed set of values says an unknown value in one message (and the log), and
// uses a value no less safe: a misspelt protocol stays secure. The camera's symbology keys are said
// in the same message, each keeping its default.
TEST_F(Startup, UnknownValuesOfFixedSetKeysAreSaidOnce)
{
    // The plant's file gives the unknown ScanerType and an out-of-range Reads, so the messages
    // must name the plant file as well as the user's.
    plantSettings = QStringLiteral("[Honeywell]\nScanerType=Honeywell\n[Scanner]\nReads=9\n");
    settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nProtocol=htps\n[Log]\nLevel=verbose\n"
                              "[Configuratie]\nSemnale=da\n[Scanner]\nItfLengths=13\n");
    Open();
    // The misspelt "htps" falls back to https, the secure choice.
    EXPECT_TRUE(w->SwitchHttps->isChecked());
    EXPECT_EQ(w->ScannerKind(), TScannerKind::ZXingDelphi);
    EXPECT_TRUE(w->SwitchSemnale->isChecked());
    // Whole lines in as few boxes as show them uncut.
    ASSERT_GE(dialogs.messages.size(), 2) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    for (const QString &box : dialogs.messages)
        EXPECT_LE(box.size(), kMessageMaxChars) << box.toStdString();
    const QString m = dialogs.messages.join(QLatin1Char('\n'));
    // Six bad keys are expected: Protocol, ScanerType, Level, Semnale, ItfLengths and Reads, each
    // said once as "Setarea [".
    EXPECT_EQ(m.count(QStringLiteral("Setarea [")), 6);
    // Each entry quotes the bad value, lists the allowed set and says the value used instead, for
    // example "se folosește 14" for ItfLengths=13.
    for (const char *part : {"Protocol=„htps”", "http, https", "se folosește https", "ScanerType=„Honeywell”",
                             "Level=„verbose”", "Semnale=„da”", "[Scanner] ItfLengths=„13”", "se folosește 14",
                             "[Scanner] Reads=„9”", "1–5, EAN_13:1–5"})
        EXPECT_TRUE(m.contains(QString::fromUtf8(part))) << part << "\n" << m.toStdString();
    EXPECT_TRUE(m.contains(plantDir.filePath(QStringLiteral("Settings.ini")))) << m.toStdString();
    // Said at the start only: the settings layer reads the keys again without a word.
    dialogs.messages.clear();
    // Opening and closing the settings layer reads the keys again, and the empty list shows this
    // second reading says nothing.
    w->sbtnSettings->click();
    w->sbtnSettings->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(Startup, SideFilesOfferTheConfigurationBeforeTheFirstLogin)
{
    // The two side files are read line by line and paired by position: code FAB with Fabrică, DEP
    // with Depozit, OFE with Oferte.
    SaveStringToFileUTF8(QStringLiteral("FAB\nDEP\nOFE"),
                         DataFile(QStringLiteral("FListaCodConfigPardix.Text")));
    SaveStringToFileUTF8(QStringLiteral("Fabrică\nDepozit\nOferte"),
                         DataFile(QStringLiteral("cbxDenConfigPardix.Items.Text")));
    settings += QStringLiteral("[Configuratie]\nCod=DEP\n");
    Open();
    EXPECT_EQ(w->cbxDenConfigPardix->count(), 3);
    // Cod=DEP is the second code, so the combo box starts at index 1.
    EXPECT_EQ(w->cbxDenConfigPardix->currentIndex(), 1);
    EXPECT_EQ(w->FCodConfigPardix, QStringLiteral("DEP"));
    // Choosing another configuration writes its code at once.
    w->cbxDenConfigPardix->setCurrentIndex(2);
    // The change handler is called directly after the index is set, and it writes OFE to the
    // settings file without waiting for close.
    w->cbxDenConfigPardixChange();
    EXPECT_EQ(IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Configuratie"),
                            QStringLiteral("Cod"), QString()),
              QStringLiteral("OFE"));
}

TEST_F(Startup, ConfigurationNameBeyondTheCodeListIsIgnored)
{
    // The names file has more lines than the codes file, so Depozit at index 1 has no code.
    SaveStringToFileUTF8(QStringLiteral("FAB"), DataFile(QStringLiteral("FListaCodConfigPardix.Text")));
    SaveStringToFileUTF8(QStringLiteral("Fabrică\nDepozit"),
                         DataFile(QStringLiteral("cbxDenConfigPardix.Items.Text")));
    settings += QStringLiteral("[Configuratie]\nCod=FAB\n");
    Open();
    w->cbxDenConfigPardix->setCurrentIndex(1);
    w->cbxDenConfigPardixChange();
    // Choosing a name with no code keeps the previous code, both in memory and in the file.
    EXPECT_EQ(w->FCodConfigPardix, QStringLiteral("FAB"));
    EXPECT_EQ(IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Configuratie"),
                            QStringLiteral("Cod"), QString()),
              QStringLiteral("FAB"));
}

// Fixture for the settings-layer tests, with helpers to slide the layer and to read the stored
// password.
class SettingsLayer : public TerminalWindow
{
protected:
    // The spy is made before the click, so a finish signal sent during the click is still caught.
    // The ASSERT fails the test, but on timeout it returns only from this helper.
    void Slide()
    {
        QSignalSpy done(w.get(), &TMainForm::settingsSlideFinished);
        w->sbtnSettings->click();
        ASSERT_TRUE(done.wait(5000));
    }
    // Reads the raw stored value from the user's settings file, empty when the key is absent.
    QString StoredPassword() const
    {
        return IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Configuratie"),
                             QStringLiteral("ParolaSetari"), QString());
    }
};

TEST_F(SettingsLayer, OpeningAndClosingSavesTheSettingsAndLocksAgain)
{
    Open();
    Slide();
    EXPECT_TRUE(w->SettingsOpen());
    // While open, the main panel slides right until only the settings button and a 5-pixel margin
    // stay visible.
    EXPECT_EQ(w->MainPanel->x(), w->width() - w->sbtnSettings->width() - 5);
    // Barcodes are dropped and the camera does not start while the settings are open.
    QSignalSpy dispatched(w.get(), &TMainForm::dispatchFinished);
    // A barcode scanned while the settings are open does not start the use-barcode timer.
    w->ScannerCompleted(QString(), QStringLiteral("B1001"));
    EXPECT_FALSE(w->TimerUseBarcode->isActive());
    w->sbtnStartSoftwareScanner->click();
    EXPECT_TRUE(w->imgCamera->isHidden());

    Click("btnSetariAdmin"); // no password: unlocked at once
    EXPECT_FALSE(w->rAdminSettings->isHidden());
    EXPECT_EQ(w->btnSetariAdmin->text(), QStringLiteral("Schimbă parola"));
    // The surrounding spaces are expected to be trimmed when the value is saved.
    w->edtServer->setText(QStringLiteral("  plant-server.local  "));
    w->edtMinLogout->setValue(7);
    Click("ScanerZebra");
    // Closing the layer saves the settings and locks the admin part again.
    Slide();
    EXPECT_FALSE(w->SettingsOpen());
    EXPECT_TRUE(w->rAdminSettings->isHidden());
    EXPECT_EQ(w->MainPanel->geometry(), w->rect());

    TIniFile ini(DataFile(QStringLiteral("Settings.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("HostName"), QString()),
              QStringLiteral("plant-server.local"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Honeywell"), QStringLiteral("ScanerType"), QString()),
              QStringLiteral("Zebra"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Server"), QStringLiteral("LogoutAuto"), -1), 7);
    // The scan button pressed above switched the logout on leaving off.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("LogoutAutoBackgroud"), QString()),
              QStringLiteral("0"));
    // Reopening shows the admin part locked, and the button has its locked caption back.
    Slide();
    EXPECT_TRUE(w->rAdminSettings->isHidden());
    EXPECT_EQ(w->btnSetariAdmin->text(), QStringLiteral("Setări"));
}

TEST_F(SettingsLayer, PasswordChangeIsStoredHashedAndUnlocksOnlyWithTheSameText)
{
    Open();
    Slide();
    Click("btnSetariAdmin");
    // Once unlocked, a second click asks for a new password, twice, in masked single-field
    // dialogs.
    Click("btnSetariAdmin"); // unlocked: change the password
    ASSERT_TRUE(dialogs.hasPending());
    EXPECT_EQ(dialogs.lastInput().caption, QStringLiteral("Noua Parolă"));
    EXPECT_EQ(dialogs.lastInput().masked, QList<bool>{true});
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("Secret7")}));
    EXPECT_EQ(dialogs.lastInput().caption, QStringLiteral("Reintroduceți Parola"));
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("Secret7")}));
    // Only a hash is stored, and the plain text does not appear in it.
    const QString stored = StoredPassword();
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret7")));

    const struct {
        const char *entered;
        bool unlocks;
    } cases[] = {{"secret7", false}, {"Secret7 ", false}, {"", false}, {"Secret7", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entered);
        Slide();
        // A close followed by an open relocks the layer, so each case starts locked.
        Slide(); // every toggle locks
        Click("btnSetariAdmin");
        ASSERT_TRUE(dialogs.hasPending());
        EXPECT_EQ(dialogs.lastInput().caption, QStringLiteral("Parolă"));
        EXPECT_EQ(dialogs.lastInput().masked, QList<bool>{true});
        ASSERT_TRUE(dialogs.answer(true, {QString::fromUtf8(c.entered)}));
        EXPECT_EQ(!w->rAdminSettings->isHidden(), c.unlocks);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()); // a wrong password shows nothing
}

TEST_F(SettingsLayer, DifferentRepeatedPasswordKeepsTheStoredOne_EmptyRemovesIt)
{
    Open();
    Slide();
    Click("btnSetariAdmin");
    Click("btnSetariAdmin");
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("a1")}));
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("a2")}));
    // A repeat that differs shows "Parolă greșită!" and stores nothing, so the key stays empty, as
    // it was before.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Parolă greșită!")});
    EXPECT_TRUE(StoredPassword().isEmpty());

    // The layer is still unlocked, so the click goes straight to the change dialogs.
    Click("btnSetariAdmin");
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("a1")}));
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("a1")}));
    EXPECT_FALSE(StoredPassword().isEmpty());
    Click("btnSetariAdmin");
    // An empty password entered twice removes the stored one.
    ASSERT_TRUE(dialogs.answer(true, {QString()}));
    ASSERT_TRUE(dialogs.answer(true, {QString()}));
    EXPECT_TRUE(StoredPassword().isEmpty());
    Slide();
    Slide();
    // With no password stored, the relocked layer unlocks without any dialog.
    Click("btnSetariAdmin");
    EXPECT_FALSE(dialogs.hasPending());
    EXPECT_FALSE(w->rAdminSettings->isHidden());
}

TEST_F(SettingsLayer, PlainPasswordOfAnOlderInstallationUnlocksOnceAndIsReplacedByItsHash)
{
    // A plain password as an older installation stored it.
    settings += QStringLiteral("[Configuratie]\nParolaSetari=1234\n");
    Open();
    Slide();
    Click("btnSetariAdmin");
    ASSERT_TRUE(dialogs.answer(true, {QStringLiteral("1234")}));
    EXPECT_FALSE(w->rAdminSettings->isHidden());
    // After one successful unlock with the plain text, the stored value is replaced by a hash that
    // verifies against the same text.
    const QString stored = StoredPassword();
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("1234"), stored), PasswordHash::VerifyResult::Match);
}

TEST_F(SettingsLayer, ScannerKindSwitching)
{
    Open();
    Slide();
    Click("btnSetariAdmin");
    const struct {
        const char *button;
        bool bar;
        TScannerKind kind;
    } cases[] = {
        {"ScanerZebra", false, TScannerKind::ZebraDataWedge},
        {"ScanerZXingDelphi", true, TScannerKind::ZXingDelphi},
        {"ScanerZebra", false, TScannerKind::ZebraDataWedge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(!w->pnlBarCode->isHidden(), c.bar);
        EXPECT_EQ(!w->sbtnStartSoftwareScanner->isHidden(), c.bar);
        EXPECT_EQ(w->ScannerKind(), c.kind);
    }
    // Only one of the exclusive group is pressed.
    EXPECT_FALSE(w->ScanerZXingDelphi->isChecked());
    EXPECT_TRUE(w->ScanerZebra->isChecked());
}

} // namespace
