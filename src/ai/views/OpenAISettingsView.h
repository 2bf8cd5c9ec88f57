#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo {

class AppStore;
class OpenAIKeyStorage;

// The AI section of the settings: with Velmo's shared service it only says that no key is
// needed (and never touches the keyring); otherwise the OpenAI key (saved, replaced, removed;
// never shown) and the model name.
class OpenAISettingsView : public QWidget {
    Q_OBJECT
public:
    // Shown in the footer while no save or removal has said anything.
    static const QString keyringNote;

    OpenAISettingsView(AppStore& store, OpenAIKeyStorage& keys, bool isShared, QWidget* parent = nullptr);

    QLineEdit* keyField() const { return m_keyField; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* removeButton() const { return m_remove; }
    QLineEdit* modelField() const { return m_modelField; }
    QLabel* footer() const { return m_footer; }
    QLabel* keySaved() const { return m_keySaved; }
    bool hasKey() const { return m_hasKey; }

    void save();
    void removeKey();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHasKey(bool hasKey);
    void setMessage(const QString& message);

    QPointer<AppStore> m_store;
    OpenAIKeyStorage& m_keys;
    bool m_isShared;
    bool m_hasKey = false;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_remove = nullptr;
    QLineEdit* m_modelField = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_keySaved = nullptr;
};

} // namespace velmo
