/*
 * Checks how the OpenAI settings view saves, replaces and removes the API key, and how its model
 * field and the stored settings follow each other. The view works through a keychain on a fake
 * secret store that the tests also hold, so they can plant a key, empty the store, count lookups
 * or make it fail. Whether that happens before or after open() matters, because it decides if the
 * view meets the state on opening or on a later action.
 */
#include "ai/views/OpenAISettingsView.h"
#include "ai/NoteAIError.h"
#include "ai/OpenAIKeychain.h"
#include "store/AppStore.h"

#include "AccessibleEdit.h"
#include "FakeSecretStore.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

class OpenAISettingsViewTest : public StoreFixture {
protected:
    void SetUp() override { makeStore(); }

    // May be called again in one test: the new view replaces the old one but works on the same
    // store and keys, so a saved key carries over.
    OpenAISettingsView& open(bool isShared = false)
    {
        view = std::make_unique<OpenAISettingsView>(*store, keys, isShared);
        view->show();
        return *view;
    }

    // Looks into the fake store directly, past the keychain class, so a test sees the exact bytes
    // kept, or nullopt when there is no item.
    std::optional<QByteArray> stored() const
    {
        const auto found = secrets.items.find({OpenAIKeychain::defaultService, OpenAIKeychain::account});
        return found == secrets.items.end() ? std::nullopt : std::optional(found->second.data);
    }

    FakeSecretStore secrets;
    OpenAIKeychain keys{secrets};
    std::unique_ptr<OpenAISettingsView> view;
};

} // namespace

TEST_F(OpenAISettingsViewTest, TheSharedServiceNeverAsksTheKeyring)
{
    keys.saveKey(QStringLiteral("sk-earlier-0123456789abcdef"));
    // Reset after the key is planted, so the count covers the view's own lookups, on opening and
    // on being shown again.
    secrets.finds = 0;
    open(true);
    view->hide();
    view->show();
    EXPECT_EQ(secrets.finds, 0);
    EXPECT_FALSE(view->keyField());
    bool explained = false;
    for (const QLabel* label : view->findChildren<QLabel*>())
        explained = explained || label->text() == QStringLiteral("Notes AI included");
    EXPECT_TRUE(explained);
}

TEST_F(OpenAISettingsViewTest, SavesReplacesAndRemovesTheKey)
{
    open();
    EXPECT_FALSE(view->hasKey());
    EXPECT_EQ(view->keyField()->placeholderText(), QStringLiteral("OpenAI API key"));
    EXPECT_FALSE(view->removeButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->footer()->text(), OpenAISettingsView::keyringNote);

    // Return in an empty field still asks the key store, which refuses.
    QTest::keyClick(view->keyField(), Qt::Key_Return);
    EXPECT_EQ(view->footer()->text(), NoteAIError::message(Code::invalidKey));
    view->keyField()->setText(QStringLiteral("  "));
    EXPECT_FALSE(view->saveButton()->isEnabled());

    view->keyField()->setText(QStringLiteral("sk-pasted-0123456789abcdef\n"));
    view->saveButton()->click();
    // The line break pasted along with the key is not stored.
    EXPECT_EQ(stored(), QByteArray("sk-pasted-0123456789abcdef"));
    EXPECT_EQ(view->footer()->text(), QStringLiteral("Key saved."));
    EXPECT_TRUE(view->keyField()->text().isEmpty());
    EXPECT_TRUE(view->keySaved()->isVisibleTo(view.get()));
    EXPECT_EQ(view->keyField()->placeholderText(), QStringLiteral("Replace API key"));

    // Gone meanwhile: removing still succeeds.
    secrets.items.clear();
    view->removeButton()->click();
    EXPECT_EQ(view->footer()->text(), QStringLiteral("Key removed."));
    EXPECT_FALSE(view->removeButton()->isVisibleTo(view.get()));

    // A failing keyring keeps what it holds and says so.
    keys.saveKey(QStringLiteral("sk-kept-0123456789abcdef"));
    // The view is opened anew to meet the key just saved behind its back. The failure is set after
    // that, so it hits the removal and not the opening.
    open();
    secrets.failWith = SecretStoreError::Kind::failed;
    view->removeButton()->click();
    EXPECT_EQ(view->footer()->text(), NoteAIError::message(Code::keychain));
    EXPECT_TRUE(view->hasKey());
}

TEST_F(OpenAISettingsViewTest, ALockedKeyStillShowsAsSavedAndHalfTypedKeysAreForgotten)
{
    keys.saveKey(QStringLiteral("sk-kept-0123456789abcdef"));
    // Set after saving, which needs a working store, and before opening, so the view first meets
    // the key locked. Locked must not be taken for missing.
    secrets.failWith = SecretStoreError::Kind::locked;
    open();
    EXPECT_TRUE(view->hasKey());
    view->keyField()->setText(QStringLiteral("sk-half"));
    view->hide();
    view->show();
    EXPECT_TRUE(view->keyField()->text().isEmpty());
}

TEST_F(OpenAISettingsViewTest, TheModelIsStoredAsTyped)
{
    open();
    // With everything selected, typing replaces the model shown instead of adding to it.
    view->modelField()->selectAll();
    QTest::keyClicks(view->modelField(), QStringLiteral(" o3 "));
    // The spaces around the name are kept, and no Return or button is needed for it to be stored.
    EXPECT_EQ(store->settings().current().openAIModel, QStringLiteral(" o3 "));
    view->modelField()->selectAll();
    QTest::keyClick(view->modelField(), Qt::Key_Backspace);
    // Clearing the field stores an empty model; no earlier or default name comes back.
    EXPECT_EQ(store->settings().current().openAIModel, QString());

    // A model stored elsewhere shows in the field.
    store->settings().update([](Settings& settings) { settings.openAIModel = QStringLiteral("gpt-5"); });
    EXPECT_EQ(view->modelField()->text(), QStringLiteral("gpt-5"));
    // So is a model set through the accessibility interface.
    ASSERT_TRUE(replaceTextAccessibly(view->modelField(), QStringLiteral("gpt-5")));
    EXPECT_EQ(store->settings().current().openAIModel, QStringLiteral("gpt-5"));
}
