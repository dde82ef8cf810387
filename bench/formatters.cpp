// links: platform_foundation
// Writing the card cell's counts and a protocol date: with one formatter
// kept and reused, as the screens do, against a formatter made for each
// text. The ratio between the two is why formatters are kept.
#include <benchmark/benchmark.h>

#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSNumberFormatter.h"

namespace {

const std::shared_ptr<NSLocale> kEnglish = NSLocale::localeWithLocaleIdentifier("en_US");
const std::shared_ptr<NSLocale> kPOSIX = NSLocale::localeWithLocaleIdentifier("en_US_POSIX");
const NSDate kDate = NSDate::dateWithTimeIntervalSince1970(1709647629.0);

void prepare(NSNumberFormatter& formatter) {
    formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
    formatter.setLocale(kEnglish);
}

void prepare(NSDateFormatter& formatter) {
    formatter.setDateFormat("EEE, dd MMM yyyy HH:mm:ss 'GMT'");
    formatter.setLocale(kPOSIX);
    formatter.setTimeZone("GMT");
}

void CountWithAKeptFormatter(benchmark::State& state) {
    NSNumberFormatter formatter;
    prepare(formatter);
    long long count = 1234567;
    for (auto _ : state) benchmark::DoNotOptimize(formatter.stringFromNumber(count++));
}
BENCHMARK(CountWithAKeptFormatter);

void CountWithAFormatterEachTime(benchmark::State& state) {
    long long count = 1234567;
    for (auto _ : state) {
        NSNumberFormatter formatter;
        prepare(formatter);
        benchmark::DoNotOptimize(formatter.stringFromNumber(count++));
    }
}
BENCHMARK(CountWithAFormatterEachTime);

void DateWithAKeptFormatter(benchmark::State& state) {
    NSDateFormatter formatter;
    prepare(formatter);
    for (auto _ : state) benchmark::DoNotOptimize(formatter.stringFromDate(kDate));
}
BENCHMARK(DateWithAKeptFormatter);

void DateWithAFormatterEachTime(benchmark::State& state) {
    for (auto _ : state) {
        NSDateFormatter formatter;
        prepare(formatter);
        benchmark::DoNotOptimize(formatter.stringFromDate(kDate));
    }
}
BENCHMARK(DateWithAFormatterEachTime);

}  // namespace
