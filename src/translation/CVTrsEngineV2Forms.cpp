// Form translation: the texts of a form and its components, with the component memory that keeps the
// Romanian text of every property translated once.

#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsEngineV2Internal.h"

using namespace trsengine;

namespace
{
const QString pCaption = QStringLiteral("Caption");
const QString pText = QStringLiteral("Text");
const QString pHint = QStringLiteral("Hint");
const QString pFieldLabel = QStringLiteral("FieldLabel");
const QString pTitle = QStringLiteral("Title");
} // namespace

// Names are compared without regard to letter case, so "MainForm" and "mainform" count as one
// form; a form enters the list only at the end of TranslateForm.
bool TCVTrsEngineV2::FormAlreadyTranslated(const QString &AFormName) const
{
    return FTranslatedForms.contains(AFormName, Qt::CaseInsensitive);
}

// Already is taken once, before any component is done. On a form's first translation each found
// text is remembered in the component memory; on later calls the properties already hold
// translations, so the remembered Romanian text is looked up instead of the current value.
void TCVTrsEngineV2::TranslateForm(ITrsComponent *AForm, const TOtherTranslations &AOtherTranslations)
{
    if (!FcdsStdTrs->Active() || !AForm)
        return;
    OrderByTextRO();
    const QString FormName = AForm->Name();
    const bool Already = FormAlreadyTranslated(FormName);
    TranslateCompProps(*AForm, FormName, Already);
    // Owned components of class TForm are skipped here; only AForm's own properties were
    // translated above.
    AForm->ForEachComponent([&](ITrsComponent &AComp) {
        if (AComp.ClassName() != QLatin1String("TForm"))
            TranslateCompProps(AComp, FormName, Already);
    });
    if (AOtherTranslations)
        AOtherTranslations();
    // Appended only once, so the next TranslateForm of this form reads from the component memory.
    if (!FormAlreadyTranslated(FormName))
        FTranslatedForms.append(FormName);
}

void TCVTrsEngineV2::TranslateComponent(ITrsComponent *AComp, const QString &AFormName)
{
    if (!FcdsStdTrs->Active() || !AComp)
        return;
    // Unlike TranslateForm, the order is set only when the standard table is not already ordered
    // by TextRO.
    if (FcdsStdTrs->IndexFieldNames() != fTextRO)
        OrderByTextRO();
    TranslateCompProps(*AComp, AFormName, FormAlreadyTranslated(AFormName));
}

void TCVTrsEngineV2::TranslateCompProps(ITrsComponent &AComp, const QString &AFormName,
                                        bool AFormAlreadyTranslated)
{
    const QString ClassName = AComp.ClassName();
    // Components of this class get no translation at all.
    if (ClassName == QLatin1String("TIWCGJQGridCol"))
        return;
    // For menu items and actions '&' is removed before the lookup: "&Fisier" is looked up as
    // "Fisier". The property is then set without the accelerator, because the result differs from
    // the value.
    const bool RemoveAmp = ClassName == QLatin1String("TMenuItem") || ClassName == QLatin1String("TAction");
    const QString CompName = AComp.Name();

    // Only one of the two is translated: a component with both a Caption and a Text gets only its
    // Caption.
    const QString TextProp = AComp.PropKind(pCaption) != TTrsPropKind::None ? pCaption
                             : AComp.PropKind(pText) != TTrsPropKind::None  ? pText
                                                                            : QString();
    if (!TextProp.isEmpty())
        TranslateOneProp(AComp, TextProp, CompName, Text, RemoveAmp, AFormName, AFormAlreadyTranslated);
    if (AComp.PropKind(pHint) != TTrsPropKind::None)
        TranslateOneProp(AComp, pHint, CompName, Hint, false, AFormName, AFormAlreadyTranslated);
    // The label and the title are remembered under names of their own: under the component's name they
    // would meet the memory of its caption.
    if (AComp.PropKind(pFieldLabel) != TTrsPropKind::None)
        TranslateOneProp(AComp, pFieldLabel, CompName + QStringLiteral(".FieldLabel"), Text, false, AFormName,
                         AFormAlreadyTranslated);
    // Title needs the kind Text, whereas the other properties need any kind but None.
    if (AComp.PropKind(pTitle) == TTrsPropKind::Text)
        TranslateOneProp(AComp, pTitle, CompName + QStringLiteral(".Title"), Text, false, AFormName,
                         AFormAlreadyTranslated);
}

void TCVTrsEngineV2::TranslateOneProp(ITrsComponent &AComp, const QString &APropName,
                                      const QString &AMemoryName, TTextType AType, bool ARemoveAmp,
                                      const QString &AFormName, bool AFormAlreadyTranslated)
{
    const QString Value = AComp.GetTextProp(APropName);
    const QString ToTranslate = ARemoveAmp ? RemoveChar(Value, QLatin1Char('&')) : Value;
    const QString NewText =
        TranslateCompText(AType, AFormName, AMemoryName, ToTranslate, AFormAlreadyTranslated);
    // The property is written only when the text changed, so a text without a translation is left
    // as it was.
    if (NewText != Value)
        AComp.SetTextProp(APropName, NewText);
}

QString TCVTrsEngineV2::TranslateCompText(TTextType AType, const QString &AFormName, const QString &ACompName,
                                          const QString &ATextOrHint, bool AFormAlreadyTranslated)
{
    if (!FcdsStdTrs->Active())
        return ATextOrHint;
    if (FcdsStdTrs->IndexFieldNames() != fTextRO)
        OrderByTextRO();
    QString Result = ATextOrHint;
    // A text that TrimCtl leaves empty is returned as it is, and nothing is remembered for it.
    if (TrimCtl(ATextOrHint).isEmpty())
        return Result;
    const QVariantList MemoryKey{AFormName, ACompName, static_cast<int>(AType)};
    // If the memory has no record under (form, component, type), Result keeps the current text.
    if (AFormAlreadyTranslated) {
        if (FcdsComp->FindKey(MemoryKey))
            LookupText(FcdsComp->FieldByName(fTextRO)->AsString(), Result, false, QString(), false);
        return Result;
    }
    // A text found on the first translation is remembered under its form, component and type, so
    // that a later call can recover the original.
    if (LookupText(ATextOrHint, Result, false, QString(), false)) {
        // A text longer than the memory field is not remembered: it would come back cut.
        if (ATextOrHint.size() <= TrsMaxKeyLength)
            FcdsComp->AppendRecord({AFormName, ACompName, static_cast<int>(AType), ATextOrHint});
    } else {
        // Set back to the input, so nothing LookupText left in Result on a miss is returned.
        Result = ATextOrHint;
    }
    return Result;
}

void TCVTrsEngineV2::TranslateCompTStrings(QStringList &AStrings, const QString &AFormName,
                                           const QString &ACompName)
{
    OrderByTextRO();
    const bool Already = FormAlreadyTranslated(AFormName);
    for (qsizetype I = 0; I < AStrings.size(); ++I)
        AStrings[I] = TranslateCompText(
            Text, AFormName, ACompName + QStringLiteral("_Item") + QString::number(I), AStrings[I], Already);
}

void TCVTrsEngineV2::TranslateCompItems(ITrsComponent *AComp, const QString &AFormName,
                                        const QString &APropName)
{
    if (!AComp)
        return;
    QStringList Items;
    if (!AComp->GetItemsProp(APropName, Items))
        return;
    const QStringList Old = Items;
    TranslateCompTStrings(Items, AFormName, AComp->Name());
    // The list is written back only when some line changed.
    if (Items != Old)
        AComp->SetItemsProp(APropName, Items);
}
