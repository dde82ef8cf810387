// Drawing a two-line label of a card, as every render of the grid does:
// redrawing unchanged text (its layout kept) against text that changes
// before each draw (styled and laid out afresh), and a page of 24 labels
// redrawn unchanged, the grid's share of a frame.
// links: platform_ui

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UILabel.h"

namespace {

std::shared_ptr<UILabel> makeLabel(int index) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 40));
    label->setFont(UIFont::fontWithName("Lato-Bold", 14));
    label->setNumberOfLines(2);
    label->setText("Card title number " + std::to_string(index) + " that is long enough to wrap");
    return label;
}

void BM_LabelRedrawUnchanged(benchmark::State& state) {
    auto label = makeLabel(1);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 40), false, 2);
    for (auto _ : state) label->drawRect(label->bounds());
    UIGraphicsEndImageContext();
}
BENCHMARK(BM_LabelRedrawUnchanged);

void BM_LabelRedrawChangedText(benchmark::State& state) {
    auto label = makeLabel(1);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 40), false, 2);
    int i = 0;
    for (auto _ : state) {
        label->setText(i++ % 2 ? "Card title number one that is long enough to wrap"
                               : "Card title number two that is long enough to wrap");
        label->drawRect(label->bounds());
    }
    UIGraphicsEndImageContext();
}
BENCHMARK(BM_LabelRedrawChangedText);

void BM_LabelPageOf24(benchmark::State& state) {
    std::vector<std::shared_ptr<UILabel>> labels;
    for (int i = 0; i < 24; ++i) labels.push_back(makeLabel(i));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 40), false, 2);
    for (auto _ : state)
        for (const auto& label : labels) label->drawRect(label->bounds());
    UIGraphicsEndImageContext();
}
BENCHMARK(BM_LabelPageOf24)->Unit(benchmark::kMillisecond);

}  // namespace
