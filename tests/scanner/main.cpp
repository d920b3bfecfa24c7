// Entry point of the scanner suite: a QGuiApplication (on the offscreen platform unless another is set),
// because the view-image cases compare with Qt's own frame conversion, which needs it. Being an object of
// the program, this main is linked instead of the common one of the test_main library.
#include <QGuiApplication>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PlantTerminalTests"));
    QCoreApplication::setApplicationName(QStringLiteral("PlantTerminalTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
