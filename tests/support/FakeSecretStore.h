/*
 * Holds secrets in a map keyed by service and account, and counts lookups and writes for tests to
 * inspect. A requested failure is thrown before the map is touched, so a failing call leaves the
 * items as they were.
 */
#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <optional>
#include <utility>

namespace velmo::test {

// The keyring in memory. `failWith` makes every operation fail with that kind, as a locked
// or missing keyring does.
class FakeSecretStore final : public SecretStore {
public:
    struct Item {
        QString label;
        QByteArray data;
    };

    std::optional<SecretStoreError::Kind> failWith;
    std::map<std::pair<QString, QString>, Item> items;
    int finds = 0;
    int stores = 0;

    std::optional<QByteArray> find(const QString& service, const QString& account) override
    {
        // Counted before the failure check, so failed attempts count too.
        ++finds;
        failIfAsked();
        const auto found = items.find({service, account});
        return found == items.end() ? std::nullopt : std::optional<QByteArray>(found->second.data);
    }

    void store(const QString& service, const QString& account, const QString& label, const QByteArray& data) override
    {
        ++stores;
        failIfAsked();
        // An item already there is left alone by try_emplace, so storing again replaces the data
        // but keeps the first label.
        auto [it, created] = items.try_emplace({service, account}, Item{label, data});
        if (!created)
            it->second.data = data;
    }

    void remove(const QString& service, const QString& account) override
    {
        failIfAsked();
        items.erase({service, account});
    }

private:
    void failIfAsked() const
    {
        if (failWith)
            throw SecretStoreError(*failWith, "failure asked for by the test");
    }
};

} // namespace velmo::test
