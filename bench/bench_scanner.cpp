// Camera scanning at 1280x720: the pipeline's own cost of a taken frame (decode copy, luminance,
// worker thread and hand-over back to the user-interface thread) against zxing-cpp's ReadBarcode of the
// same luminance image without a barcode, and the user-interface thread's cost per frame (view image
// plus bookkeeping) for NV12 and RGB32 frames.

#include "scanner/CameraViewImage.h"
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/ZXingDelphiScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

namespace
{

using PixelFormat = TImageFolderFrameSource::TPixelFormat;
using Clock = std::chrono::steady_clock;

// A camera-like picture without a barcode: a lit gradient with some objects, edges and sensor noise.
QImage Scene()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1280, 720);
    g.setColorAt(0, QColor(180, 170, 150));
    g.setColorAt(1, QColor(70, 80, 90));
    p.fillRect(image.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 40; ++i) {
        p.setPen(
            QPen(QColor::fromRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)), 1 + rng.bounded(6)));
        p.setBrush(QColor::fromRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256), 120));
        p.drawRect(rng.bounded(1200), rng.bounded(680), 20 + rng.bounded(300), 20 + rng.bounded(200));
    }
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

QVideoFrame SceneFrame(PixelFormat AFormat)
{
    static const QImage scene = Scene();
    return TImageFolderFrameSource::MakeFrame(scene, AFormat);
}

// A new frame with the same pixels.
QVideoFrame CopyFrame(const QVideoFrame &AFrame)
{
    QVideoFrame src(AFrame), dst(AFrame.surfaceFormat());
    src.map(QVideoFrame::ReadOnly);
    dst.map(QVideoFrame::WriteOnly);
    for (int p = 0; p < src.planeCount(); ++p)
        std::memcpy(dst.bits(p), src.bits(p), std::size_t(std::min(src.mappedBytes(p), dst.mappedBytes(p))));
    dst.unmap();
    src.unmap();
    return dst;
}

// A frame source that never delivers by itself: the benchmark hands frames to the scanner directly.
class TIdleSource : public IFrameSource
{
public:
    void SetActive(bool AActive) override { FActive = AActive; }
    bool IsActive() const override { return FActive; }

private:
    bool FActive = false;
};

// CPU time of the whole process (every thread), in seconds: the cost of work spread over the
// user-interface thread and a worker, unaffected by how long other programs keep the cores.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct TSpent {
    double Cpu = 0, Wall = 0;
};

// One taken frame through the camera scanner with a decoder that does nothing: the copy, the worker
// thread and the hand-over, until the user-interface thread has finished the decode's work.
TSpent TakenFrameOwn(TZXingDelphi_BarCodeScanner &AScanner, const QVideoFrame &AFrame)
{
    const double c0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    for (int i = 0; i < 4; ++i)
        AScanner.HandleFrame(AFrame); // three counted, the fourth taken
    while (AScanner.ScanInProgress())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {ProcessCpuSeconds() - c0, std::chrono::duration<double>(Clock::now() - t0).count()};
}

void BM_TakenFrameAgainstDecode(benchmark::State &state)
{
    const PixelFormat format = state.range(0) == 0 ? PixelFormat::Nv12 : PixelFormat::Rgb32;
    const QVideoFrame frame = SceneFrame(format);
    TZXingDelphi_BarCodeScanner scanner(nullptr, nullptr, std::make_unique<TIdleSource>());
    scanner.SetDecodeFunc([](const TLuminanceImage &) { return TDecodeResult(); });
    TLuminanceImage lum;
    CopyLuminance(frame, lum);
    if (ReadBarcodeDefault(lum).Found)
        state.SkipWithError("the scene holds a barcode");
    TSpent own, decode;
    for (auto _ : state) {
        const TSpent o = TakenFrameOwn(scanner, frame);
        own.Cpu += o.Cpu;
        own.Wall += o.Wall;
        const double c0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ReadBarcodeDefault(lum));
        decode.Cpu += ProcessCpuSeconds() - c0;
        decode.Wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double n = double(state.iterations());
    state.counters["own_cpu_ms"] = own.Cpu / n * 1e3;
    state.counters["decode_cpu_ms"] = decode.Cpu / n * 1e3;
    state.counters["own_cpu_pct"] = own.Cpu / decode.Cpu * 100;
    state.counters["own_wall_ms"] = own.Wall / n * 1e3;
    state.counters["decode_wall_ms"] = decode.Wall / n * 1e3;
    state.SetLabel(format == PixelFormat::Nv12 ? "NV12" : "RGB32");
}
BENCHMARK(BM_TakenFrameAgainstDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A decoder held closed while the frames are measured, so every frame is a frame during a decode.
struct THeldDecoder {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    TDecodeFunc Func()
    {
        return [this](const TLuminanceImage &) {
            std::unique_lock<std::mutex> lock(Lock);
            Changed.wait(lock, [this] { return Open; });
            return TDecodeResult();
        };
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Open = true;
        Changed.notify_all();
    }
};

// The user-interface thread's work for one frame that is shown and not taken: the view image (YUV by our
// own downscaling loop to the view's display width, RGB in place) and the frame bookkeeping. The second
// argument is the display width in device pixels: the window's 419 at device pixel ratio 1 or 2.
void BM_UiThreadPerFrame(benchmark::State &state)
{
    const PixelFormat format = state.range(0) == 0 ? PixelFormat::Nv12 : PixelFormat::Rgb32;
    const QVideoFrame frame = SceneFrame(format);
    TCameraViewImage view;
    view.SetDisplayWidth(int(state.range(1)));
    qint64 pixels = 0;
    QObject::connect(&view, &TCameraViewImage::ImageChanged, [&] { pixels += view.Image().width(); });
    {
        TZXingDelphi_BarCodeScanner scanner(nullptr, &view, std::make_unique<TIdleSource>());
        THeldDecoder held;
        scanner.SetDecodeFunc(held.Func());
        for (int i = 0; i < 4; ++i) // start a decode and keep it running
            scanner.HandleFrame(frame);
        for (auto _ : state) {
            // A new frame each time, as from a camera (a frame keeps its converted image).
            state.PauseTiming();
            const QVideoFrame fresh = CopyFrame(frame);
            state.ResumeTiming();
            scanner.HandleFrame(fresh);
        }
        held.Release();
    }
    benchmark::DoNotOptimize(pixels);
    state.SetLabel(QStringLiteral("%1, view %2x%3")
                       .arg(QLatin1String(format == PixelFormat::Nv12 ? "NV12" : "RGB32"))
                       .arg(view.Image().width())
                       .arg(view.Image().height())
                       .toStdString());
}
BENCHMARK(BM_UiThreadPerFrame)
    ->Args({0, 419})
    ->Args({0, 838})
    ->Args({1, 419})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// For comparison in the same run: Qt's own conversion of a new NV12 frame at full size, what the view
// image cost before it was drawn by our own loop.
void BM_QtFrameConversion(benchmark::State &state)
{
    const QVideoFrame frame = SceneFrame(PixelFormat::Nv12);
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame fresh = CopyFrame(frame);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh.toImage());
    }
    state.SetLabel("NV12");
}
BENCHMARK(BM_QtFrameConversion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A taken frame where nothing is found, on the worker thread: zxing-cpp alone against the terminal's
// decoding (zxing-cpp, then ZBar on the same luminance, then the guards), alternately in one run. The
// argument is the frame height (1280x720, or the scene scaled to 1920x1080).
void BM_NothingFoundAgainstZxingAlone(benchmark::State &state)
{
    QImage scene = Scene();
    if (state.range(0) != 720)
        scene = scene.scaled(1920, 1080);
    TLuminanceImage lum;
    CopyLuminance(scene, lum);
    // The second argument 1: the picture exposed dark (grey levels 40 to 90), where the fixed threshold
    // pass runs once more at the area's own middle level.
    if (state.range(1) == 1) {
        for (std::uint8_t &v : lum.Pixels)
            v = std::uint8_t(40 + 50 * v / 255);
    }
    if (ReadBarcodeGuarded(lum, true).Found)
        state.SkipWithError("the scene holds a barcode");
    // CPU time of this thread: the cost, whatever share of a core the machine leaves us.
    const auto threadCpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    double zxing = 0, guarded = 0;
    for (auto _ : state) {
        const double t0 = threadCpu();
        benchmark::DoNotOptimize(ReadBarcodeDefault(lum));
        const double t1 = threadCpu();
        benchmark::DoNotOptimize(ReadBarcodeGuarded(lum, true));
        const double t2 = threadCpu();
        zxing += t1 - t0;
        guarded += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["zxing_ms"] = zxing / n * 1e3;
    state.counters["guarded_ms"] = guarded / n * 1e3;
    state.counters["ratio"] = guarded / zxing;
    state.SetLabel(QStringLiteral("%1x%2%3")
                       .arg(lum.Width)
                       .arg(lum.Height)
                       .arg(state.range(1) == 1 ? QStringLiteral(" dark") : QString())
                       .toStdString());
}
BENCHMARK(BM_NothingFoundAgainstZxingAlone)
    ->Args({720, 0})
    ->Args({1080, 0})
    ->Args({720, 1})
    ->Args({1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The decode copy alone.
void BM_LuminanceCopy(benchmark::State &state)
{
    const PixelFormat format = state.range(0) == 0 ? PixelFormat::Nv12 : PixelFormat::Rgb32;
    const QVideoFrame frame = SceneFrame(format);
    TLuminanceImage lum;
    for (auto _ : state)
        CopyLuminance(frame, lum);
    state.SetLabel(format == PixelFormat::Nv12 ? "NV12" : "RGB32");
}
BENCHMARK(BM_LuminanceCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Frames of other formats than YUV and RGB are drawn by Qt's conversion, which needs the GUI application.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
