#pragma once

#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "app/LaunchArguments.h"
#include "app/LoginItemController.h"
#include "calendar/CalendarReminderController.h"
#include "calendar/views/CalendarFeature.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipboardFeature.h"
#include "cloud/VelmoCloudController.h"
#include "cloud/views/CloudFeature.h"
#include "notch/NotchController.h"
#include "notch/views/NotchFeature.h"
#include "recording/RecordingController.h"
#include "recording/views/RecordingFeature.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace velmo::test {

// What the delegate's collaborators were asked to do.
struct DelegateCalls {
    int signIns = 0;
    int loginRefreshes = 0;
    int notchHides = 0; // once per coordinator shutdown
};

// What the fake recordings wait on until the test lets them finish. Its signal is public and
// carries nothing: a private signal's tag reaches an awaiting coroutine as a null reference.
class RecordingsGate : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

// A recording controller whose Studio draft and pending take the test decides. Its work
// for termination finishes when the test calls release().
class FakeRecordings : public RecordingController {
public:
    using RecordingController::RecordingController;

    bool draftWritable = true;
    bool pending = false;
    bool finishesAtOnce = false; // the work is already over when asked for
    int flushes = 0;
    int finishes = 0;
    int quitNows = 0; // asked to stop its work at once

    bool flushStudioDraft() override
    {
        ++flushes;
        return draftWritable;
    }
    bool hasPendingOperation() const override { return pending; }
    QCoro::Task<> finishForTermination() override
    {
        ++finishes;
        if (!finishesAtOnce)
            co_await qCoro(&m_gate, &RecordingsGate::opened);
        pending = false;
    }
    void quitNow() override { ++quitNows; }
    void release()
    {
        QTimer::singleShot(0, &m_gate, [this] { Q_EMIT m_gate.opened(); });
    }

private:
    RecordingsGate m_gate;
};

// A delegate whose coordinator is built from counting fakes, with its workspaces (the
// isolated one and the default one) in a temporary folder.
class DelegateFixture : public ::testing::Test {
protected:
    QTemporaryDir temp;
    DelegateCalls calls;
    bool draftWritable = true;
    bool pending = false;
    bool finishesAtOnce = false;
    FakeRecordings* recordings = nullptr; // made by the recording feature on first use, owned by it

    // The coordinator's clipboard history.
    ClipboardService& clipboard() const { return delegate->coordinator()->feature<ClipboardFeature>()->service(); }
    std::unique_ptr<AppDelegate> delegate;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("data-home")).toUtf8());
        delegate = std::make_unique<AppDelegate>(factories());
    }
    // A delegate as at a new start of the process.
    void restart()
    {
        delegate.reset();
        recordings = nullptr;
        delegate = std::make_unique<AppDelegate>(factories());
    }
    void TearDown() override
    {
        delegate.reset();
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString isolatedFolder() const { return temp.filePath(QStringLiteral("workspace")); }
    QString defaultFolder() const { return temp.filePath(QStringLiteral("data-home/Velmo")); }

    LaunchArguments arguments(bool isolated, bool atLogin) const
    {
        LaunchArguments a;
        if (isolated)
            a.dataDirectory = isolatedFolder();
        a.atLogin = atLogin;
        return a;
    }
    void launch(bool atLogin = false) { delegate->finishLaunching(arguments(true, atLogin)); }
    // The recording controller made, as the first use of recordings in a run makes it.
    void useRecordings() { delegate->coordinator()->feature<RecordingFeature>()->controller(); }

private:
    struct CountingCloud : VelmoCloudController {
        DelegateCalls& calls;
        CountingCloud(AppStore& s, bool allow, DelegateCalls& c)
            : VelmoCloudController(s, allow, Dependencies::offline())
            , calls(c)
        {}
        QCoro::Task<bool> signInInBrowser() override
        {
            ++calls.signIns;
            co_return false;
        }
    };
    struct CountingLoginItem : LoginItemController {
        DelegateCalls& calls;
        CountingLoginItem(AppStore& s, bool allowed, DelegateCalls& c) : LoginItemController(s, allowed), calls(c) {}
        void refresh() override { ++calls.loginRefreshes; }
    };

    struct CountingNotch : NotchController {
        DelegateCalls& calls;
        CountingNotch(AppStore& s, const NotchEnvironment& e, DelegateCalls& c) : NotchController(s, e), calls(c) {}
        void hide() override
        {
            ++calls.notchHides;
            NotchController::hide();
        }
    };

    AppCoordinator::Factories factories()
    {
        AppCoordinator::Factories f = AppCoordinator::Factories::defaults();
        // No Google service: the shell's tests never reach the keyring or Google.
        f.features.edit<CalendarFeature::Makers>().reminders = [](bool, const QString& file) {
            return std::make_unique<CalendarReminderController>(nullptr, file);
        };
        f.features.edit<CloudFeature::Makers>().cloud = [this](AppStore& s, bool allow) {
            return std::make_unique<CountingCloud>(s, allow, calls);
        };
        f.loginItem = [this](AppStore& s, bool allowed) {
            return std::make_unique<CountingLoginItem>(s, allowed, calls);
        };
        f.features.edit<NotchFeature::Makers>().notch = [this](AppStore& s, const NotchEnvironment& e) {
            return std::make_unique<CountingNotch>(s, e, calls);
        };
        f.features.edit<RecordingFeature::Makers>().recordings = [this](const QString& directory,
                                                                        RecordingAccount& account, bool allowsCapture) {
            auto fake = std::make_unique<FakeRecordings>(directory, account, allowsCapture);
            fake->draftWritable = draftWritable;
            fake->pending = pending;
            fake->finishesAtOnce = finishesAtOnce;
            recordings = fake.get();
            return fake;
        };
        return f;
    }

    QByteArray m_savedDataHome;
};

} // namespace velmo::test
