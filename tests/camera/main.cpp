// The camera tests need a GUI application, and GStreamer must find the virtual camera's plug-in (and
// only use a registry of its own) before Qt's camera support starts it.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
#ifdef VIRTUAL_CAMERA_PLUGIN_DIR
    // Under tests/camera/pipewire-camera.sh the PipeWire camera is the only one.
    if (qEnvironmentVariableIsEmpty("PLANT_PIPEWIRE_CAMERA")) {
        qputenv("GST_PLUGIN_PATH", VIRTUAL_CAMERA_PLUGIN_DIR);
        qputenv("GST_REGISTRY", VIRTUAL_CAMERA_PLUGIN_DIR "/registry.bin");
    }
#endif
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("PlantTerminalTests"));
    QApplication::setApplicationName(QStringLiteral("PlantTerminalTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
