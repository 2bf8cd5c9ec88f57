#pragma once

#include <QString>

namespace velmo {

// Where the user's OpenAI key is kept. Every operation is short and synchronous.
class OpenAIKeyStorage {
public:
    virtual ~OpenAIKeyStorage() = default;

    // Whether a key is stored, a locked one included. Never fails and never asks the desktop
    // to unlock anything.
    virtual bool containsKey() = 0;
    // The stored key. Throws NoteAIError: missingKey when none is stored, keychain when it
    // cannot be read.
    virtual QString readKey() = 0;
    // Checks and stores a key as the user typed it. Throws NoteAIError: invalidKey (nothing
    // is written), keychain.
    virtual void saveKey(const QString& typed) = 0;
    // Removes the stored key; removing none succeeds. Throws NoteAIError::keychain.
    virtual void deleteKey() = 0;
};

} // namespace velmo
