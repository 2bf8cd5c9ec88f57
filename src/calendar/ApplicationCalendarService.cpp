/*
 * Builds the calendar service on the first call and returns that same object on every later one.
 * The keyring store, the vault and the browser opener it is put together from stay allocated just
 * as the client does, since nothing here frees them.
 */
#include "ApplicationCalendarService.h"

#include "GoogleCalendarClient.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "platform/AppInfo.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/LibsecretSecretStore.h"

namespace velmo {

CalendarServing& applicationCalendarService()
{
    // Never destroyed: the controllers that hold it may outlive any owner but the process.
    static GoogleCalendarClient* const client = [] {
        const AppInfo& info = AppInfo::installed();
        auto* secrets = new LibsecretSecretStore;
        auto* vault = new GoogleCalendarKeychain(*secrets);
        auto* browser = new DesktopUrlOpener;
        return new GoogleCalendarClient(*vault, nullptr, GoogleCalendarDefaults::bundledCredentials(info), *browser,
                                        GoogleCalendarDefaults::endpoints(info));
    }();
    return *client;
}

} // namespace velmo
