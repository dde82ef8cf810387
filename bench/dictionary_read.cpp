// links: platform_foundation
// Reading dictionaries of very many distinct keys, the shape a hostile reply
// takes: a 4 MiB JSON object {"k0":0,"k1":0,...} beside a 4 MiB JSON array of
// zeros, and property lists (XML, binary, the old text form) holding a
// dictionary of as many keys beside an array of as many entries. Each
// dictionary must read in about the time of its array: a reader that searched
// the dictionary for every key it sets would grow with the square of the keys.
//
// "KeySetting" sets n distinct keys into a ValueDictionary and, beside it,
// into a plain list searched entry by entry, which is how every dictionary
// was kept before it had an index; the two show the difference in one run,
// from the small dictionaries of requests (8 keys) to large ones.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/Value.h"

namespace {

constexpr std::size_t kReplyBytes = std::size_t(4) << 20;

// {"k0":0,"k1":0,...} filling kReplyBytes, and how many keys it holds.
const std::pair<std::string, std::size_t>& jsonObjectOfDistinctKeys() {
    static const auto made = [] {
        std::string text = "{";
        std::size_t keys = 0;
        while (true) {
            std::string entry = "\"k" + std::to_string(keys) + "\":0";
            if (text.size() + entry.size() + 2 > kReplyBytes) break;
            if (keys > 0) text += ',';
            text += entry;
            ++keys;
        }
        text += '}';
        return std::make_pair(text, keys);
    }();
    return made;
}

// [0,0,...] of the same length as the object.
const std::string& jsonArrayOfZeros() {
    static const std::string text = [] {
        const std::size_t length = jsonObjectOfDistinctKeys().first.size();
        std::string made = "[0";
        while (made.size() + 3 <= length) made += ",0";
        return made + "]";
    }();
    return text;
}

std::size_t keyCount() { return jsonObjectOfDistinctKeys().second; }

Value dictionaryOfDistinctKeys() {
    Value dictionary = Value::dictionary();
    for (std::size_t i = 0; i < keyCount(); ++i) dictionary.set("k" + std::to_string(i), Value(0));
    return dictionary;
}

// As many entries as the dictionary has keys and values together.
Value arrayOfAsManyEntries() {
    Value array = Value::array();
    for (std::size_t i = 0; i < keyCount(); ++i) {
        array.append(Value("k" + std::to_string(i)));
        array.append(Value(0));
    }
    return array;
}

// The old text form has no writer; written here as the reader expects it.
std::string openStepText(bool dictionary) {
    std::string text = dictionary ? "{" : "(";
    for (std::size_t i = 0; i < keyCount(); ++i) {
        const std::string key = "k" + std::to_string(i);
        text += dictionary ? key + " = 0;" : key + ", 0" + (i + 1 < keyCount() ? ", " : "");
    }
    return text + (dictionary ? "}" : ")");
}

void readJSON(benchmark::State& state, const std::string& text) {
    const NSData data = NSData::fromString(text);
    for (auto _ : state) {
        auto value = NSJSONSerialization::JSONObjectWithData(data);
        if (!value || value->count() == 0) state.SkipWithError("not read");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

void readPropertyList(benchmark::State& state, const NSData& data) {
    for (auto _ : state) {
        auto value = NSPropertyListSerialization::propertyListWithData(data);
        if (!value || value->count() == 0) state.SkipWithError("not read");
        benchmark::DoNotOptimize(value);
    }
    state.counters["bytes"] = double(data.length());
    state.counters["keys"] = double(keyCount());
}

NSData written(const Value& value, NSPropertyListFormat format) {
    return *NSPropertyListSerialization::dataWithPropertyList(value, format);
}

void BM_JSONObjectOfDistinctKeys(benchmark::State& state) {
    readJSON(state, jsonObjectOfDistinctKeys().first);
    state.counters["keys"] = double(keyCount());
}
void BM_JSONArrayOfZeros(benchmark::State& state) { readJSON(state, jsonArrayOfZeros()); }

void BM_XMLPropertyListDictionary(benchmark::State& state) {
    readPropertyList(state, written(dictionaryOfDistinctKeys(), NSPropertyListXMLFormat_v1_0));
}
void BM_XMLPropertyListArray(benchmark::State& state) {
    readPropertyList(state, written(arrayOfAsManyEntries(), NSPropertyListXMLFormat_v1_0));
}
void BM_BinaryPropertyListDictionary(benchmark::State& state) {
    readPropertyList(state, written(dictionaryOfDistinctKeys(), NSPropertyListBinaryFormat_v1_0));
}
void BM_BinaryPropertyListArray(benchmark::State& state) {
    readPropertyList(state, written(arrayOfAsManyEntries(), NSPropertyListBinaryFormat_v1_0));
}
void BM_OldTextPropertyListDictionary(benchmark::State& state) {
    readPropertyList(state, NSData::fromString(openStepText(true)));
}
void BM_OldTextPropertyListArray(benchmark::State& state) {
    readPropertyList(state, NSData::fromString(openStepText(false)));
}

std::vector<std::string> distinctKeys(std::size_t count) {
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) keys.push_back("k" + std::to_string(i));
    return keys;
}

void BM_KeySettingValueDictionary(benchmark::State& state) {
    const auto keys = distinctKeys(std::size_t(state.range(0)));
    for (auto _ : state) {
        ValueDictionary dictionary;
        for (const auto& key : keys) dictionary.set(key, Value(0));
        benchmark::DoNotOptimize(dictionary);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// A list searched entry by entry on every set.
void BM_KeySettingSearchedList(benchmark::State& state) {
    const auto keys = distinctKeys(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<std::pair<std::string, Value>> entries;
        for (const auto& key : keys) {
            bool found = false;
            for (auto& entry : entries) {
                if (entry.first == key) {
                    entry.second = Value(0);
                    found = true;
                    break;
                }
            }
            if (!found) entries.emplace_back(key, Value(0));
        }
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_JSONObjectOfDistinctKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_JSONArrayOfZeros)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_XMLPropertyListDictionary)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_XMLPropertyListArray)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BinaryPropertyListDictionary)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BinaryPropertyListArray)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OldTextPropertyListDictionary)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OldTextPropertyListArray)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// From the small dictionaries of requests to large ones.
static void keyCounts(benchmark::internal::Benchmark* run) {
    run->Arg(8)->Arg(64)->Arg(1 << 10)->Arg(1 << 14);
    run->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
BENCHMARK(BM_KeySettingValueDictionary)->Apply(keyCounts);
BENCHMARK(BM_KeySettingSearchedList)->Apply(keyCounts);
