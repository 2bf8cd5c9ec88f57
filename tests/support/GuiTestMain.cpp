#include <QGuiApplication>
#include <gtest/gtest.h>

// For tests of code that needs screens: a QGuiApplication, on the offscreen platform unless
// the environment chose another.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
