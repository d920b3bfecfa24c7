// The scanner facade behind the window's scanner port.

#include "app/MainFormScanner.h"

#include <QLabel>

#if __has_include("scanner/BarCodeScanner.h")
#define PLANT_HAVE_SCANNER 1
#include "scanner/BarCodeScanner.h"
#endif

#ifndef PLANT_HAVE_SCANNER
// Without the scanner library the kinds are remembered and no scan ever completes.
struct TScannerPort::Impl {
    TScannerKind kind = TScannerKind::No;
    Completed completed;
};

TScannerPort::TScannerPort(QLabel *, const QString &, Completed completed) : d(std::make_unique<Impl>())
{
    d->completed = std::move(completed);
}

TScannerPort::~TScannerPort() = default;

TScannerKind TScannerPort::Kind() const
{
    return d->kind;
}

void TScannerPort::SetKind(TScannerKind kind)
{
    d->kind = kind;
}

void TScannerPort::DoTriggerScan()
{
}
void TScannerPort::DoStopScan()
{
}
void TScannerPort::CreateDecodeManager()
{
}
void TScannerPort::DestroyDecodeManager()
{
}
#endif
