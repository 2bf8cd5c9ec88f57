// Plain text of 1 MiB of RTF as a word processor writes it: font and colour tables, styled
// runs, escaped and Unicode characters, a field and a picture now and then.
#include "text/RtfReader.h"

#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

QByteArray wordProcessorRtf(qsizetype size)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;}\n";
    int paragraph = 0;
    while (rtf.size() < size) {
        rtf += "\\pard\\plain\\f0\\fs24 Paragraph " + QByteArray::number(++paragraph)
               + " with {\\b bold}, {\\i italic} and {\\cf1 red} words, caf\\'e9 \\u8220?quoted\\u8221? text "
                 "and a {\\field{\\*\\fldinst HYPERLINK \"https://example.com\"}{\\fldrslt link}}.\\par\n";
        if (paragraph % 50 == 0)
            rtf += "{\\pict\\pngblip\\picw1\\pich1 " + QByteArray(512, 'a') + "}\n";
    }
    return rtf + '}';
}

void BM_RtfPlainText1MiB(benchmark::State& state)
{
    const QByteArray rtf = wordProcessorRtf(1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfReader::plainText(rtf));
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RtfPlainText1MiB)->Unit(benchmark::kMillisecond);

} // namespace
