#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>

namespace velmo::test {

// For a test that needs what a process chooses only once (Qt's platform, libsecret's bus): it
// runs again in a child of its test program with more environment. True in the child, where
// the test goes on. In the parent it runs the child with `environment` added, checks that the
// child passed, and returns false: the test ends there.
inline bool inChildRun(const QMap<QString, QString>& environment)
{
    const QString marker = QStringLiteral("VELMO_TEST_CHILD");
    if (qEnvironmentVariable(marker.toLatin1().constData()) == QLatin1String("1"))
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(marker, QStringLiteral("1"));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        childEnvironment.insert(it.key(), it.value());
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    return false;
}

} // namespace velmo::test
