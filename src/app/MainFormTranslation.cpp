// The window's use of the translation engine: the language list, the process-wide engine, the
// form translation, and the message catalogue that exists even without a language.

#include "app/MainForm.h"
#include "app/platform/AppLog.h"
#include "translation/CVTrsStringsV2.h"

#include <QDir>
#include <QFileInfo>

#ifdef PLANT_HAVE_ENGINE
#include "app/platform/QtTrsComponent.h"
#include "translation/CVTrsEngineV2.h"
#endif

TCVTrsStringsV2 &TMainForm::Trs() const
{
#ifdef PLANT_HAVE_ENGINE
    if (TrsStrings)
        return *TrsStrings;
#endif
    // No language in the translation folder: the catalogue keeps its Romanian texts.
    if (!FOwnStrings)
        const_cast<TMainForm *>(this)->FOwnStrings = std::make_unique<TCVTrsStringsV2>();
    return *FOwnStrings;
}

const TCVTrsStringsV2 &TMainForm::LogTrs() const
{
    if (FLogStrings)
        return *FLogStrings;
    auto english = std::make_unique<TCVTrsStringsV2>();
#ifdef PLANT_HAVE_ENGINE
    // A table of its own: the window's engine stays in the worker's language.
    if (!FTrsPath.isEmpty() && QFileInfo::exists(FTrsPath + QStringLiteral("English.cds"))) {
        try {
            TCVTrsEngineV2 engine(FTrsPath, QStringLiteral("English"));
            for (const TCVTrsStringsV2::TEntry &entry : TCVTrsStringsV2::Entries())
                (*english).*entry.Member = (*engine.TS()).*entry.Member;
        } catch (const std::exception &e) {
            qCWarning(lcApp).noquote() << "English table not read for the log:" << e.what();
        }
    }
#endif
    FLogStrings = std::move(english);
    return *FLogStrings;
}

#ifdef PLANT_HAVE_ENGINE

QStringList TMainForm::TrsLanguages(const QString &folder) const
{
    QStringList list;
    GetTrsLanguages(folder, list);
    return list;
}

void TMainForm::CreateEngine(const QString &asciiName)
{
    CreateTrsEngine(FTrsPath, asciiName, QString(), QString(), QString(), QString(), 0);
    qCInfo(lcApp).noquote() << "translation table loaded:" << asciiName << "from" << FTrsPath;
}

void TMainForm::FreeEngine()
{
    if (TrsEngine)
        FreeTrsEngine();
}

bool TMainForm::EngineExists() const
{
    return TrsEngine != nullptr;
}

void TMainForm::EngineSetLanguage(const QString &asciiName)
{
    TrsEngine->SetLangASCIIName(asciiName, QString());
    qCInfo(lcApp).noquote() << "translation table loaded:" << asciiName << "from" << FTrsPath;
}

QString TMainForm::EngineLangASCIIName() const
{
    return TrsEngine->LangASCIIName();
}

void TMainForm::TranslateWindow()
{
    if (!TrsEngine)
        return;
    QtTrsComponent form(this);
    TrsEngine->TranslateForm(&form, {});
}

#else

// Until the engine is part of the build the window runs with its Romanian texts.
QStringList TMainForm::TrsLanguages(const QString &) const
{
    return {};
}
void TMainForm::CreateEngine(const QString &)
{
}
void TMainForm::FreeEngine()
{
}
bool TMainForm::EngineExists() const
{
    return false;
}
void TMainForm::EngineSetLanguage(const QString &)
{
}
QString TMainForm::EngineLangASCIIName() const
{
    return QString();
}
void TMainForm::TranslateWindow()
{
}

#endif
