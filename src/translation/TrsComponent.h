#pragma once

// The component interface of form translation: what the engine needs to know about a form and the
// components it owns, independent of the user-interface toolkit. The terminal adapts its widgets to it;
// tests use a plain fake form.

#include <QString>
#include <QStringList>

#include <functional>

// What a component's class offers under a property name.
enum class TTrsPropKind {
    None,  // the class has no property of that name
    Text,  // a UTF-16 string property
    Other, // a property of another type (an object, a number, an 8-bit string ...)
};

class ITrsComponent
{
public:
    virtual ~ITrsComponent() = default;

    // The component's name (a form's name for a form).
    virtual QString Name() const = 0;
    // The exact class name ("TForm", "TMenuItem", "TLabel" ...).
    virtual QString ClassName() const = 0;

    // Visits the components this one owns, directly, in the order of its component list. The reference
    // handed to AVisit is valid during the call only.
    virtual void ForEachComponent(const std::function<void(ITrsComponent &AComp)> &AVisit) = 0;

    // Whether the class has a property of that name ("Caption", "Text", "Hint", "FieldLabel", "Title"
    // ...) and of which kind.
    virtual TTrsPropKind PropKind(const QString &APropName) const = 0;
    // The value of a property as text. A property that cannot be read as text raises an exception.
    virtual QString GetTextProp(const QString &APropName) const = 0;
    // Writes a property from text. A property that cannot be written as text raises an exception.
    virtual void SetTextProp(const QString &APropName, const QString &AValue) = 0;

    // Item lists (the lines of a list or combo box) under a property name such as "Items"; a component
    // without such a list answers false and leaves AItems alone.
    virtual bool GetItemsProp(const QString &APropName, QStringList &AItems) const
    {
        (void)APropName;
        (void)AItems;
        return false;
    }
    virtual void SetItemsProp(const QString &APropName, const QStringList &AItems)
    {
        (void)APropName;
        (void)AItems;
    }
};
