#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "translation/TrsComponent.h"

class QObject;

// The translation engine's view of a Qt form: the component name is the objectName; the owned
// components are every named descendant widget/object of the form (the form owns them all, the
// walk does not go deeper through a component); the class name is the design class of the
// control ("TLabel", "TButton", "TSpeedButton", "TComboBox", "TMemo", "TGroupBox", "TForm", ...).
// Text properties: "Text" (labels, buttons, tool buttons, edits' placeholder is not text),
// "Caption" for the form's window title, "Title" for group boxes, "Hint" from the tool tip, and the
// item lists "Items" (combo boxes, list widgets) and "Lines" (memos, one line each).
//
// Usage: QtTrsComponent form(mainWindow); TrsEngine->TranslateForm(&form, nullptr);
class QtTrsComponent : public TrsComponent
{
public:
    // `owner` true: `object` is a form and its named descendants are its components.
    explicit QtTrsComponent(QObject *object, bool owner = true);
    ~QtTrsComponent() override;

    // The design class name given to a Qt object.
    static QString DesignClassName(const QObject *object);

    QObject *object() const { return FObject; }

private:
    QPointer<QObject> FObject;
    bool FOwner;
    mutable std::vector<std::unique_ptr<QtTrsComponent>> FChildren;
};
