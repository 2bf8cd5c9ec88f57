// What three captures of a 20 MB picture leave in memory: the capture service reads each copy
// from the pasteboard, the store writes it to "clipboard-images" and keeps its name, and the
// Clipboard page shows the three. The figure is the resident size after all that against
// before it; the pictures' bytes are made beforehand, so they are in both.
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipCopier.h"
#include "clipboard/views/ClipboardRow.h"
#include "clipboard/views/ClipboardView.h"
#include "store/AppStore.h"

#include "ClipboardImageSamples.h"
#include "FakeFrontmostApplication.h"
#include "FakePasteboard.h"
#include "FakeViewContext.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// About 20 MB of PNG that does not compress: noise over 6.7 megapixels.
QByteArray largePicture(quint32 seed)
{
    QImage image(2900, 2300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
    }
    return test::encoded(image, "png", 1);
}

void threeLargeCaptures(benchmark::State& state)
{
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    AppStore store(
        folder.path(), [&] { return clock.now(); }, 0, scheduler);
    store.settings().update([](Settings& s) { s.onboardingVersion = 1; });
    test::FakeViewContext views(store, scheduler);
    auto pasteboard = std::make_shared<test::FakePasteboard>();
    auto frontmost = std::make_shared<test::FakeFrontmostApplication>();
    ClipboardService service(store, pasteboard, frontmost, scheduler);
    ClipCopier copier(service, store, views.views);
    std::vector<QByteArray> pictures;
    for (quint32 i = 0; i < 3; ++i)
        pictures.push_back(largePicture(i + 1));

    for (auto _ : state) {
        service.start();
        scheduler.advance(ClipboardService::pollInterval);
        QApplication::processEvents();
        // What making the pictures left free is handed back first, so it does not count.
        malloc_trim(0);
        const double before = statusKiB("VmRSS:");
        for (const QByteArray& png : pictures) {
            pasteboard->place({{}, {}, {{test::FakePasteboard::pngType, png}}, {}});
            scheduler.advance(ClipboardService::pollInterval);
            QApplication::processEvents();
        }
        const double captured = statusKiB("VmRSS:");
        QWidget window;
        window.resize(410, 490);
        auto* view = new ClipboardView(store, views.views, copier, &window);
        view->resize(410, 490);
        window.show();
        QApplication::processEvents();
        while (std::any_of(view->rows().begin(), view->rows().end(),
                           [](const ClipboardRow* row) { return row->thumbnailPending(); }))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QApplication::processEvents();
        const double shown = statusKiB("VmRSS:");
        state.counters["clips"] = double(store.clips().list().size());
        state.counters["picture_mib"] = double(pictures.front().size()) / (1024 * 1024);
        state.counters["rss_growth_captured_mib"] = (captured - before) / 1024;
        state.counters["rss_growth_shown_mib"] = (shown - before) / 1024;
    }
}

} // namespace

BENCHMARK(threeLargeCaptures)->Iterations(1)->Unit(benchmark::kMillisecond);
