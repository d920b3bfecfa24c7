#pragma once

#include <QCommandLineOption>
#include <QString>

#include <functional>

class QWidget;

// A scripted walk through the terminal for machines without a display (and a check that every
// screen can be reached): logs in with a demo badge, opens every menu entry, answers its dialog,
// scans a demo barcode there, and writes a screenshot of each screen into a folder, with
// tour.txt listing what each screen showed. It drives the window only through its controls,
// found by their names, the way a worker's taps would.
struct DemoTourOptions {
    QString OutputDir;
    QString Badge = QStringLiteral("B1001");
    int StepTimeoutMs = 20000; // waiting for a screen, a dialog or an answer
};

// The terminal's option "--tour DIR"; its description (Romanian at source) goes through translate.
QCommandLineOption DemoTourOption(const std::function<QString(const QString &)> &translate);

// Runs the tour once the event loop runs and then quits the application: exit code 0 when every
// screen was reached and answered without an error message, 1 otherwise.
void StartDemoTour(QWidget *window, const DemoTourOptions &options);

// The tour itself, for callers that run their own loop; returns the number of failed steps.
int RunDemoTour(QWidget *window, const DemoTourOptions &options);
