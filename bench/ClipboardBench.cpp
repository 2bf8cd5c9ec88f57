// The clipboard service on the main thread: an idle poll step (nothing copied since the last
// one), and capturing a 20 MiB PNG and a 40-megapixel TIFF, storing included.
#include "ClipboardImageSamples.h"
#include "FakeClock.h"
#include "FakeFrontmostApplication.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"

#include "clipboard/ClipboardService.h"
#include "platform/linux/X11SelectionPasteboard.h"
#include "store/AppStore.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// What a clipboard service needs around it, new for each benchmark run. The order of the members
// matters: the scheduler refers to the clock, and the store uses the folder, clock, scheduler and
// file system, so it is declared after them and destroyed before them. The store's clock callback
// holds `this`, so the object must stay where it was made.
struct Capture {
    QTemporaryDir temp;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;
    std::unique_ptr<AppStore> store;
    std::shared_ptr<FrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();

    Capture()
    {
        store = std::make_unique<AppStore>(
            temp.path(), [this] { return clock.now(); }, 0, scheduler, files);
    }

    // The service is already started when it is returned. It works on this object's store, so it
    // must be destroyed first; callers get that by declaring it after the Capture.
    std::unique_ptr<ClipboardService> service(std::shared_ptr<Pasteboard> pasteboard)
    {
        auto made = std::make_unique<ClipboardService>(*store, std::move(pasteboard), frontmost, scheduler);
        made->start();
        return made;
    }
};

void idlePoll(benchmark::State& state, std::shared_ptr<Pasteboard> pasteboard)
{
    Capture capture;
    const auto service = capture.service(std::move(pasteboard));
    // Calls the poll step directly instead of advancing the scheduler, so its timers add nothing.
    // Nothing is placed on the pasteboard in between.
    for (auto _ : state)
        service->captureNewClipboardContents();
}

void BM_IdlePollFakePasteboard(benchmark::State& state)
{
    idlePoll(state, std::make_shared<FakePasteboard>());
}
BENCHMARK(BM_IdlePollFakePasteboard);

// The isolated workspace's named clipboard: each idle poll looks for X events first.
void BM_IdlePollNamedSelection(benchmark::State& state)
{
    auto pasteboard = std::make_shared<X11SelectionPasteboard>(QStringLiteral("local.velmo.focus.bench"));
    // Checked before a store is made. SkipWithError only marks the run, so the return is needed to
    // leave.
    if (!pasteboard->isConnected()) {
        state.SkipWithError("needs an X display");
        return;
    }
    idlePoll(state, pasteboard);
}
BENCHMARK(BM_IdlePollNamedSelection);

// A photograph-like PNG of just under 20 MiB: noise does not compress.
QByteArray largePng()
{
    // 2560 x 2660 pixels at three bytes each are 20,428,800 bytes, about 19.5 MiB, and noise stays
    // near that size as a PNG.
    QImage image(2560, 2660, QImage::Format_RGB32);
    // A fixed seed gives the same picture in every run, so results can be compared.
    QRandomGenerator generator(3);
    for (int y = 0; y < image.height(); ++y)
        generator.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    return encoded(image, "png");
}

// A screenshot-like TIFF of 8,000 x 5,000 pixels: flat areas and lines, LZW-compressed.
QByteArray largeTiff()
{
    QImage image(8000, 5000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QRandomGenerator generator(5);
    // A rectangle may start at x = 7,799 and be 639 wide; the painter cuts off what passes the
    // edge.
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(generator.bounded(7800), generator.bounded(4800), 40 + generator.bounded(600),
                         20 + generator.bounded(300), QColor::fromRgb(generator.generate()));
    }
    for (int y = 0; y < 5000; y += 24)
        painter.drawLine(0, y, 8000, y);
    // The painter must let go of the image before it is encoded.
    painter.end();
    return encoded(image, "tiff", 1);
}

void capture(benchmark::State& state, const QString& type, const QByteArray& bytes)
{
    Capture capture;
    auto pasteboard = std::make_shared<FakePasteboard>();
    // Started while the pasteboard is still empty, so the first picture placed in the loop is a
    // new copy to it.
    const auto service = capture.service(pasteboard);
    state.counters["MiB"] = double(bytes.size()) / (1024 * 1024);
    quint32 serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A different copy each time: bytes after the image's end differ.
        QByteArray copy = bytes;
        // The append gives `copy` its own data, so `bytes` stays unchanged for the next round and
        // the duplication of the picture happens while the clock is stopped.
        copy.append(reinterpret_cast<const char*>(&++serial), 4);
        pasteboard->place({{}, {}, {{type, copy}}, {}});
        state.ResumeTiming();
        service->captureNewClipboardContents();
    }
    // Without this check, a picture the service turned down would show up as a very fast capture.
    if (capture.store->clips().list().empty())
        state.SkipWithError("the image was not captured");
}

void BM_CapturePng20MiB(benchmark::State& state)
{
    // The framework may call this function several times to settle the iteration count; being
    // static, the picture is made only once.
    static const QByteArray png = largePng();
    capture(state, Pasteboard::pngType, png);
}
BENCHMARK(BM_CapturePng20MiB)->Unit(benchmark::kMillisecond);

void BM_CaptureTiff40Megapixels(benchmark::State& state)
{
    static const QByteArray tiff = largeTiff();
    capture(state, Pasteboard::tiffType, tiff);
}
BENCHMARK(BM_CaptureTiff40Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
