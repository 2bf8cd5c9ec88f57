#pragma once

#include <QString>

namespace velmo {

// Qt reads "&" in the text of a button, a menu item or a menu section as a keyboard mnemonic:
// it hides the ampersand, underlines the character after it, binds Alt with that character to
// the control and leaves the ampersand out of the accessible name ("Discard & start over"
// would read "Discard _start over" and sound "Discard  start over"). Velmo has no mnemonics,
// so every such text, its own or a title the user typed, is handed to Qt through `literal`.
namespace LiteralText {

// The text with each ampersand doubled: Qt shows and names it as it stands.
inline QString literal(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// What a control that draws its own text shows for a text made `literal`.
inline QString shown(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace LiteralText

} // namespace velmo
