// links: networking
// One grid page of pictures: twelve 400 x 300 JPEGs loaded into twelve image
// views from the loopback server through the image view category (cache
// emptied and fresh URLs every round, so every picture is fetched and
// decoded). Decoding runs on the processing queue; the main thread only
// starts the loads and shows the pictures.
//
// main_thread_cpu_us_per_picture is the CPU time of the main thread per
// picture shown (starting the loads, turning the run loop, delivering the
// completions, setting the images); request_to_screen_ms is the time from
// the first load started to the last picture on screen; slowest_picture_ms
// the longest of the twelve from its own start. all_threads_cpu_us is the CPU
// time of every thread of the process (the server's included) per page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "networking/uikit/UIImageView+Netkit.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

constexpr int kPictures = 12;

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string photoJPEG(int index) {
    auto context = CGContext::createBitmap(400, 300, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    // Bands of colour so the encoder has real detail to keep.
    for (int band = 0; band < 30; ++band) {
        context->setRGBFillColor((band * 37 + index * 11) % 255 / 255.0, (band * 91) % 255 / 255.0,
                                 (band * 13 + index * 29) % 255 / 255.0, 1);
        context->fillRect(CGRectMake(0, band * 10, 400, 10));
    }
    auto data = UIImageJPEGRepresentation(UIImage::imageWithCGImage(context->createImage()), 0.8);
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

LoopbackHTTPServer& server() {
    static LoopbackHTTPServer* instance = [] {
        auto* created = new LoopbackHTTPServer();
        for (int index = 0; index < kPictures; ++index) {
            const std::string body = photoJPEG(index);
            created->route("/photo/" + std::to_string(index), [body](const RecordedRequest&) {
                return ScriptedReply{.headers = {{"Content-Type", "image/jpeg"}}, .body = body};
            });
        }
        return created;
    }();
    return *instance;
}

// Notes when its picture arrives.
class TimedImageView : public UIImageView {
public:
    void setImage(const std::shared_ptr<UIImage>& image) override {
        UIImageView::setImage(image);
        if (image) shownAt = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point startedAt;
    std::chrono::steady_clock::time_point shownAt;
};

void GridPageOfTwelvePictures(benchmark::State& state) {
    auto& loopback = server();
    long round = 0;
    double mainCPU = 0, allCPU = 0, requestToScreen = 0, slowest = 0;
    for (auto _ : state) {
        sharedImageCache(typeid(TimedImageView))->removeAllObjects();
        std::vector<std::shared_ptr<TimedImageView>> views;
        for (int index = 0; index < kPictures; ++index) views.push_back(std::make_shared<TimedImageView>());
        ++round;

        const double mainStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double allStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < kPictures; ++index) {
            views[index]->startedAt = std::chrono::steady_clock::now();
            // A fresh query every round: the picture must come over the wire.
            setImageWithURL(views[index], NSURL::URLWithString(loopback.URL("/photo/" + std::to_string(index)) +
                                                                "?round=" + std::to_string(round)));
        }
        const bool shown = spinMainRunLoopUntil([&] {
            for (const auto& view : views)
                if (!view->image()) return false;
            return true;
        });
        if (!shown) {
            state.SkipWithError("pictures did not arrive");
            break;
        }
        mainCPU += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
        allCPU += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - allStart;
        auto last = start;
        for (const auto& view : views) {
            last = std::max(last, view->shownAt);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(view->shownAt - view->startedAt).count());
        }
        requestToScreen += std::chrono::duration<double, std::milli>(last - start).count();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["main_thread_cpu_us_per_picture"] = mainCPU / rounds / kPictures * 1e6;
    state.counters["request_to_screen_ms"] = requestToScreen / rounds;
    state.counters["slowest_picture_ms"] = slowest;
    state.counters["all_threads_cpu_us"] = allCPU / rounds * 1e6;
}
BENCHMARK(GridPageOfTwelvePictures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
