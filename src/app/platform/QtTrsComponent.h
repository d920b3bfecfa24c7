#pragma once

#include <QPointer>
#include <QString>

#include "translation/TrsComponent.h"

class QObject;

// The translation engine's view of a Qt form.
//
// - Name: the objectName. Class name: the design class of the control ("TLabel", "TButton",
//   "TSpeedButton", "TComboBox", "TMemo", "TGroupBox", "TEdit", "TListBox", ...); a dialog or
//   other window inside the form is "TForm", which the engine skips.
// - Components of a form: every named object under it, depth first in creation order, without
//   going into windows of their own (an open dialog is a form of its own).
// - Text properties: "Caption" of the form (its window title); "Text" of labels, buttons, tool
//   buttons and check boxes; "Text" of a group box is its title; "Hint" (the tool tip) of every
//   widget. Edits, number boxes and memos offer no "Text": what they hold is data, not design.
// - Item lists: "Items" of combo boxes and list boxes, "Lines" of memos (one line each).
//
// Usage: QtTrsComponent form(mainWindow); TrsEngine->TranslateForm(&form, nullptr);
class QtTrsComponent : public ITrsComponent
{
public:
    // `isForm` true: `object` is a form and the named objects under it are its components;
    // false: one component, owning nothing.
    explicit QtTrsComponent(QObject *object, bool isForm = true);
    ~QtTrsComponent() override;

    // The design class name given to a Qt object.
    static QString DesignClassName(const QObject *object);

    QObject *object() const { return FObject; }

    QString Name() const override;
    QString ClassName() const override;
    void ForEachComponent(const std::function<void(ITrsComponent &AComp)> &AVisit) override;
    TTrsPropKind PropKind(const QString &APropName) const override;
    QString GetTextProp(const QString &APropName) const override;
    void SetTextProp(const QString &APropName, const QString &AValue) override;
    bool GetItemsProp(const QString &APropName, QStringList &AItems) const override;
    void SetItemsProp(const QString &APropName, const QStringList &AItems) override;

private:
    QPointer<QObject> FObject;
    bool FIsForm;
};
