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
//
// "Crafted" keys are chosen, here in the benchmark, so that the standard
// library's string hash of every one agrees in its low bits: a table hashed
// with a fixed hash puts them all in one run of slots. A set read from a binary
// property list is measured the same way, its integers all multiples of a
// table's size. Each must cost about what as many ordinary keys or an array of
// as many integers costs.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// kCraftedKeyCount keys whose standard string hashes agree in their low
// kCraftedBits bits: all of them in one slot of a table of up to 2^kCraftedBits
// slots, which is the size of the index such a dictionary ends with.
constexpr std::size_t kCraftedKeyCount = std::size_t(1) << 13;
constexpr unsigned kCraftedBits = 14;

const std::vector<std::string>& craftedKeys() {
    static const std::vector<std::string> keys = [] {
        const std::size_t mask = (std::size_t(1) << kCraftedBits) - 1;
        const std::hash<std::string_view> fixedHash;
        std::vector<std::string> found;
        found.reserve(kCraftedKeyCount);
        char key[24] = "c";
        for (uint64_t candidate = 0; found.size() < kCraftedKeyCount; ++candidate) {
            const char* end = std::to_chars(key + 1, key + sizeof key, candidate).ptr;
            const std::string_view text(key, std::size_t(end - key));
            if ((fixedHash(text) & mask) == 0) found.emplace_back(text);
        }
        return found;
    }();
    return keys;
}

std::string jsonObjectOf(const std::vector<std::string>& keys) {
    std::string text = "{";
    for (const auto& key : keys) text += (text.size() > 1 ? ",\"" : "\"") + key + "\":0";
    return text + "}";
}

void setKeys(benchmark::State& state, const std::vector<std::string>& keys) {
    for (auto _ : state) {
        ValueDictionary dictionary;
        for (const auto& key : keys) dictionary.set(key, Value(0));
        if (dictionary.size() != keys.size()) state.SkipWithError("keys lost");
        benchmark::DoNotOptimize(dictionary);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_KeySettingCraftedKeys(benchmark::State& state) { setKeys(state, craftedKeys()); }
void BM_KeySettingOrdinaryKeys(benchmark::State& state) { setKeys(state, distinctKeys(kCraftedKeyCount)); }
void BM_JSONObjectOfCraftedKeys(benchmark::State& state) { readJSON(state, jsonObjectOf(craftedKeys())); }
void BM_JSONObjectOfOrdinaryKeys(benchmark::State& state) {
    readJSON(state, jsonObjectOf(distinctKeys(kCraftedKeyCount)));
}

// A binary property list whose top object is a set (or an array) of the
// integers 0, 2^16, 2*2^16, ...: multiples of the size of any table up to 2^16
// slots. The writer writes no sets, so the bytes are laid out here.
NSData binaryListOfIntegers(std::size_t count, bool asSet) {
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    auto appendBigEndian = [&bytes](uint64_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes += char((value >> shift) & 0xFF);
    };
    offsets.push_back(bytes.size());  // object 0: the collection, referring to objects 1...count
    bytes += char((asSet ? 0xC0 : 0xA0) | 0x0F);
    bytes += char(0x12);  // its count, a 4-byte integer
    appendBigEndian(count, 4);
    for (std::size_t i = 1; i <= count; ++i) appendBigEndian(i, 4);
    for (std::size_t i = 0; i < count; ++i) {
        offsets.push_back(bytes.size());
        bytes += char(0x13);  // an 8-byte integer
        appendBigEndian(uint64_t(i) << 16, 8);
    }
    const uint64_t offsetTable = bytes.size();
    for (uint64_t offset : offsets) appendBigEndian(offset, 8);
    bytes += std::string(6, '\0');
    bytes += char(8);  // offset size
    bytes += char(4);  // reference size
    appendBigEndian(offsets.size(), 8);
    appendBigEndian(0, 8);  // top object
    appendBigEndian(offsetTable, 8);
    return NSData::fromString(bytes);
}

constexpr std::size_t kSetMemberCount = std::size_t(1) << 14;

void BM_BinaryPropertyListSetOfIntegers(benchmark::State& state) {
    readPropertyList(state, binaryListOfIntegers(kSetMemberCount, true));
    state.counters["keys"] = double(kSetMemberCount);
}
void BM_BinaryPropertyListArrayOfIntegers(benchmark::State& state) {
    readPropertyList(state, binaryListOfIntegers(kSetMemberCount, false));
    state.counters["keys"] = double(kSetMemberCount);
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
// Keys crafted against a fixed hash beside as many ordinary ones, and a set
// beside an array of the same integers.
BENCHMARK(BM_KeySettingCraftedKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_KeySettingOrdinaryKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_JSONObjectOfCraftedKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_JSONObjectOfOrdinaryKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BinaryPropertyListSetOfIntegers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BinaryPropertyListArrayOfIntegers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
