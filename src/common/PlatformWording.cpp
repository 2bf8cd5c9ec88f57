/*
 * Rewords sentences by running a fixed, ordered list of text replacements over them. The variant
 * for system-wide hot keys replaces one symbol itself and then hands the result to the same list.
 */
#include "PlatformWording.h"

#include <array>
#include <utility>

namespace velmo {

QString platformWording(const QString& sentence)
{
    // Earlier entries win: "macOS Keychain" is replaced whole before "Keychain" alone. The
    // keyring takes an article so that "in Keychain" and "Unlock Keychain" still read well.
    static const std::array<std::pair<QString, QString>, 16> replacements = {{
        {QStringLiteral("This Mac"), QStringLiteral("This computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("Your Mac"), QStringLiteral("This computer")},
        {QStringLiteral("your Mac"), QStringLiteral("this computer")},
        {QStringLiteral("macOS Keychain"), QStringLiteral("the keyring")},
        {QStringLiteral("Keychain"), QStringLiteral("the keyring")},
        {QStringLiteral("Finder"), QStringLiteral("file manager")},
        {QStringLiteral("Control–Option–Space"), QStringLiteral("Ctrl+Alt+Space")},
        {QStringLiteral("Control–Option–V"), QStringLiteral("Ctrl+Alt+V")},
        {QStringLiteral("Control–Option–T"), QStringLiteral("Ctrl+Alt+T")},
        {QStringLiteral("System Settings"), QStringLiteral("your desktop’s settings")},
        {QStringLiteral("Install Velmo in Applications"), QStringLiteral("Install Velmo")},
        {QStringLiteral("⌃"), QStringLiteral("Ctrl+")},
        {QStringLiteral("⌥"), QStringLiteral("Alt+")},
        {QStringLiteral("⇧"), QStringLiteral("Shift+")},
        {QStringLiteral("⌘"), QStringLiteral("Ctrl+")},
    }};
    QString text = sentence;
    // Each replacement works on the result of those before it and is case-sensitive, which is why
    // "This Mac" and "this Mac" are separate entries. For example, "⌃⌥V" first becomes "Ctrl+⌥V"
    // and then "Ctrl+Alt+V".
    for (const auto& [mac, linux] : replacements)
        text.replace(mac, linux);
    return text;
}

QString globalShortcutWording(const QString& sentence)
{
    QString text = sentence;
    // Has to run before the shared list, whose last entry would turn ⌘ into "Ctrl+". "⌘V" becomes
    // "Super+V" here, and nothing in the list matches that any more.
    text.replace(QStringLiteral("⌘"), QStringLiteral("Super+"));
    return platformWording(text);
}

} // namespace velmo
