/*
 * Implements ITrsComponent over an in-memory property map, so translation code can read and write
 * the texts of a tree of named components. Prop and Items fill a component, and Own adds a child
 * that shares the parent's write log. Each of the three returns a reference, so a form can be
 * built in one chained expression. ForEachComponent visits only the direct children and leaves
 * deeper ones to the caller's recursion. SetTextProp counts each write and appends "Name.Prop" to
 * the shared log, so a test can check what was written and in what order.
 */
#pragma once

// A plain form for the tests of form translation: named components with properties kept in a map, and a
// log of every property written.

#include "translation/TrsComponent.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TFakeComp : public ITrsComponent
{
public:
    TFakeComp(QString AName, QString AClassName, QStringList *AWriteLog = nullptr)
        : FName(std::move(AName)), FClassName(std::move(AClassName)), FWriteLog(AWriteLog)
    {
    }

    // A text property (or, with AIsText false, one of another type holding AValue for inspection).
    TFakeComp &Prop(const QString &AProp, const QString &AValue, bool AIsText = true)
    {
        // Setting the same property again replaces both its value and its kind. Entries are kept
        // in key order by QMap, not in insertion order.
        FProps[AProp] = {AValue, AIsText};
        return *this;
    }
    TFakeComp &Items(const QStringList &AItems)
    {
        FItems = AItems;
        // This flag is what lets an empty list given here differ from a component with no list at
        // all in GetItemsProp.
        FHasItems = true;
        return *this;
    }
    // A component owned by this one; the write log is shared.
    TFakeComp &Own(const QString &AName, const QString &AClassName)
    {
        // Children are held through unique_ptr, so the reference returned below stays valid when
        // later calls to Own grow the vector.
        FOwned.push_back(std::make_unique<TFakeComp>(AName, AClassName, FWriteLog));
        return *FOwned.back();
    }

    // For an unknown property QMap::value yields a default TProp, so Get returns an empty string
    // instead of throwing as GetTextProp does.
    QString Get(const QString &AProp) const { return FProps.value(AProp).Value; }
    const QStringList &ItemList() const { return FItems; }
    int Writes() const { return FWrites; }

    QString Name() const override { return FName; }
    QString ClassName() const override { return FClassName; }
    void ForEachComponent(const std::function<void(ITrsComponent &)> &AVisit) override
    {
        for (auto &C : FOwned)
            AVisit(*C);
    }
    TTrsPropKind PropKind(const QString &AProp) const override
    {
        if (!FProps.contains(AProp))
            return TTrsPropKind::None;
        // A property added with AIsText false reports Other, so code that checks the kind first
        // does not read or write it as text.
        return FProps.value(AProp).IsText ? TTrsPropKind::Text : TTrsPropKind::Other;
    }
    QString GetTextProp(const QString &AProp) const override
    {
        if (!FProps.contains(AProp))
            throw std::runtime_error("no such property");
        return FProps.value(AProp).Value;
    }
    void SetTextProp(const QString &AProp, const QString &AValue) override
    {
        // Writing to an unknown or non-text property throws before any state changes, so FWrites
        // and the log stay untouched and the test sees the exception.
        if (!FProps.contains(AProp) || !FProps[AProp].IsText)
            throw std::runtime_error("not a text property");
        FProps[AProp].Value = AValue;
        ++FWrites;
        if (FWriteLog)
            FWriteLog->append(FName + QLatin1Char('.') + AProp);
    }
    bool GetItemsProp(const QString &AProp, QStringList &AItems) const override
    {
        // Only a property spelled exactly "Items", and only after Items() was called, reports a
        // list; any other name returns false and leaves AItems as it was.
        if (!FHasItems || AProp != QLatin1String("Items"))
            return false;
        AItems = FItems;
        return true;
    }
    void SetItemsProp(const QString &AProp, const QStringList &AItems) override
    {
        // A write to any other name, or to a component without a list, is ignored without an
        // error.
        if (FHasItems && AProp == QLatin1String("Items"))
            FItems = AItems;
    }

private:
    struct TProp {
        QString Value;
        bool IsText = true;
    };
    QString FName;
    QString FClassName;
    // Not owned and may be null; when set, it must outlive this component and all the children
    // made by Own.
    QStringList *FWriteLog;
    QMap<QString, TProp> FProps;
    QStringList FItems;
    bool FHasItems = false;
    std::vector<std::unique_ptr<TFakeComp>> FOwned;
    // Counts only successful SetTextProp calls; SetItemsProp does not change it.
    int FWrites = 0;
};
