#pragma once

#include <QString>

namespace velmo {

// A selected range in UTF-16 units of a text.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange&) const = default;
};

// Carries selections from a text to the text that replaced it, so that a replacement coming from
// elsewhere (sync, another window) leaves the user where they were: the changed stretch is what
// lies between the longest common prefix and suffix; positions before it stay, those after it shift
// with it, and those inside it go to its end. No position ends inside a grapheme (an emoji, a
// letter with its combining marks) of the new text.
class TextSelectionMapping {
public:
    TextSelectionMapping(const QString& oldText, const QString& newText);

    // A location past the old text (or negative, "not found") counts as its end.
    TextRange map(TextRange range) const;

    qsizetype commonPrefix() const { return m_prefix; }
    qsizetype commonSuffix() const { return m_suffix; }

private:
    qsizetype movePosition(qsizetype position) const;

    QString m_newText;
    qsizetype m_oldLength = 0;
    qsizetype m_prefix = 0;
    qsizetype m_suffix = 0;
};

} // namespace velmo
