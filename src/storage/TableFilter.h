#pragma once
// The filter expressions of a cursor: comparisons of fields with fields or literals (=, <>, <, >, <=, >=),
// IS [NOT] NULL, AND, OR, NOT and parentheses; keywords in any letter case; field names bare or in
// brackets; string literals in single quotes ('' for a quote); numbers. A comparison with a null side is
// unknown, and a record passes only when the whole expression is true. Internal to the table store.

#include "storage/TableStoreValues.h"

namespace tablestore
{

struct TRecord;

class TFilterExpr
{
public:
    // Raises EDatabaseError with the reason for an expression outside this language.
    static std::unique_ptr<TFilterExpr> Parse(const QString &Text);
    ~TFilterExpr();

    // Resolves field names against the fields of the data; raises for unknown fields or for literals that
    // do not fit the type of the field they are compared with.
    void Bind(const std::vector<TFieldDef> &Fields);
    bool Bound() const { return FBound; }
    bool Accepts(const TRecord &Rec) const;

    struct TNode;

private:
    TFilterExpr() = default;
    std::unique_ptr<TNode> FRoot;
    bool FBound = false;
};

} // namespace tablestore
