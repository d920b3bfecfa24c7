// The support log's cost per server call: one call line (method, time, colour) through Qt's logging,
// the message handler and the rotating file, against the floor of appending the same bytes with a
// bare write(2). The level that leaves call lines out shows what a filtered line costs.

#include "server/DSConnection.h"
#include "storage/SupportLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{

const QString kMethod = QStringLiteral("TDataSnapVelkanMobile.GestRest_PrelucreazaCodBare");

void BM_SupportLogCallLine(benchmark::State &state)
{
    QTemporaryDir dir;
    TSupportLog::InstallMessageHandler();
    const auto level = state.range(0) ? TSupportLog::TLevel::Info : TSupportLog::TLevel::Warning;
    if (!TSupportLog::Open(dir.filePath(QStringLiteral("Log")), level)) {
        state.SkipWithError("log not opened");
        return;
    }
    TDBXValue colour(TDBXDataType::Int32, QStringLiteral("OutMsgColor"));
    colour.SetInt32(2);
    qint64 ns = 12345678;
    for (auto _ : state)
        LogServerCall(kMethod, ++ns, &colour, QString());
    TSupportLog::Close();
    state.SetLabel(state.range(0) ? "written (info)" : "filtered (warning)");
}
BENCHMARK(BM_SupportLogCallLine)->Arg(1)->Arg(0);

// The floor: the same line's bytes appended with one write(2), as the log does, without formatting.
void BM_RawAppendLine(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("raw.log")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const QByteArray line =
        "2026-12-14 12:34:56.789 I plant.server: call TDataSnapVelkanMobile.GestRest_PrelucreazaCodBare "
        "12.3 ms colour 2 red\n";
    qint64 size = 0;
    for (auto _ : state) {
        // The log starts a new file at 1 MiB; so does the floor, to write into a file of the same size.
        if (size + line.size() > 1024 * 1024) {
            ::ftruncate(fd, 0);
            size = 0;
        }
        size += ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    }
    ::close(fd);
}
BENCHMARK(BM_RawAppendLine);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
