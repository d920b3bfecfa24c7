// Test entry point: a QCoreApplication exists for every suite (event loops, QStandardPaths).
#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PlantTerminalTests"));
    QCoreApplication::setApplicationName(QStringLiteral("PlantTerminalTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
