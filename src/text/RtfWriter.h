#pragma once

#include "RtfDocument.h"

#include <QByteArray>

namespace velmo {

// Writes a document as RTF that `RtfReader` reads back unchanged and other readers show
// with its sizes and bold text. Plain ASCII throughout: every other character is a \u word.
// Semibold is told by the font's name, which other readers may not know.
class RtfWriter {
public:
    // `fontFamily` names the font in the font table (the text's family is the reader's
    // choice; sizes and weights are what matter).
    static QByteArray write(const RtfDocument& document, const QString& fontFamily = QStringLiteral("Sans"));
};

} // namespace velmo
