/*
 * Converts between Value trees and the binary property-list byte form. Reader works in stages. The
 * 32-byte trailer gives the field widths, object count, top object and offset-table position. Each
 * object header is then checked against the bytes before the table, and checkGraph walks the
 * references for cycles, key types, depth and expanded size. Only then does build turn objects
 * into Values recursively. Writer goes the other way: add flattens a value into an indexed list of
 * pending objects with equal texts shared, and write encodes them in index order, then appends the
 * offset table and a trailer laid out as readTrailer expects.
 */
#include "platform/foundation/PropertyListBinary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/NSString.h"

namespace {

// A small file whose objects refer to each other twice over would expand
// without bound when read into values.
constexpr uint64_t kMaximumExpandedObjects = 8'000'000;

// Only the first eight bytes are compared or written; the terminating zero of the array is never
// used.
constexpr char kMagic[] = "bplist00";

// Object markers (high nibble).
enum : uint8_t {
    // Each object starts with one byte whose high nibble is one of these markers and whose low
    // nibble carries a size or subtype. readHeader refuses any high nibble not listed here.
    kSimple = 0x0, kInteger = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kASCII = 0x5, kUTF16 = 0x6,
    kUID = 0x8, kArray = 0xA, kSet = 0xC, kDictionary = 0xD,
};

// Reads width bytes, most significant first, into the low end of the result. For example, bytes 01
// 2C with width 2 give 300. Callers pass widths of at most 8, so nothing is shifted out.
uint64_t readBigEndian(const uint8_t* p, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// Reinterprets eight big-endian bytes as the IEEE double with the same bit pattern, without any
// numeric conversion.
double readDouble(const uint8_t* p) {
    uint64_t bits = readBigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Recognises the archive-reference shape that build produces for UIDs: a dictionary with exactly
// one entry, "CF$UID", holding a non-negative integer. Anything else, including extra keys, gives
// nullptr.
const Value* referenceIn(const Value& value) {
    const Value::Dictionary* dict = value.ifDictionary();
    if (!dict || dict->size() != 1) return nullptr;
    const Value* uid = dict->find("CF$UID");
    return uid && uid->isInteger() && uid->integerValue() >= 0 ? uid : nullptr;
}

// ---- Reading ----

class Reader {
public:
    // The bytes are only pointed to, not copied, so they must stay alive until read returns.
    Reader(const uint8_t* bytes, std::size_t length) : p_(bytes), n_(length) {}

    // The order matters. readTrailer sets the widths and count that readHeader relies on,
    // checkGraph needs every header and checked reference, and build recurses without bounds
    // checks of its own, so it runs only once everything has passed.
    std::optional<Value> read(std::string* problem) {
        if (!readTrailer()) return fail(problem, "damaged binary property list trailer");
        objects_.resize(count_);
        for (uint64_t i = 0; i < count_; ++i)
            if (!readHeader(i)) return fail(problem, "damaged binary property list object");
        if (!checkGraph()) return fail(problem, why_);
        return build(top_);
    }

private:
    // Decoded header of one object, filled by readHeader and used by both checkGraph and build.
    struct Object {
        // The marker's high nibble.
        uint8_t type = 0;
        // The marker's low nibble, which holds the size exponent, the subtype or a small count.
        uint8_t info = 0;
        std::size_t body = 0;    // where the contents (or references) start
        uint64_t count = 0;      // bytes, characters or elements
        uint64_t refCount = 0;   // references (keys then values for a dictionary)
        uint64_t keyCount = 0;
    };

    // Stores the reason only when the caller asked for one.
    static std::optional<Value> fail(std::string* problem, const std::string& why) {
        if (problem) *problem = why;
        return std::nullopt;
    }

    // The trailer is the last 32 bytes. Byte 6 is the offset width, byte 7 the reference width,
    // and bytes 8, 16 and 24 start big-endian 64-bit fields for the object count, the top object
    // and the offset-table position.
    bool readTrailer() {
        if (n_ < 8 + 32 || std::memcmp(p_, kMagic, 8) != 0) return false;
        const uint8_t* t = p_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
        auto validWidth = [](std::size_t w) { return w == 1 || w == 2 || w == 4 || w == 8; };
        if (!validWidth(offsetSize_) || !validWidth(refSize_)) return false;
        if (count_ == 0 || top_ >= count_) return false;
        // The table must sit after the magic and at least one object byte, and must end before the
        // trailer.
        if (tableOffset_ < 9 || tableOffset_ > n_ - 32) return false;
        // The table must hold count_ entries. For example, with 100 bytes, the table at 60 and
        // 2-byte offsets, (100 - 32 - 60) / 2 = 4 objects at most. Dividing rather than
        // multiplying avoids overflow on a huge count.
        return count_ <= (n_ - 32 - tableOffset_) / offsetSize_;
    }

    // A length: the marker's low nibble, or a following integer object.
    bool readCount(std::size_t& at, uint8_t info, uint64_t& count) const {
        // A low nibble of 0xF means the length follows as an integer object; any other nibble is
        // the length itself.
        if (info != 0xF) {
            count = info;
            return true;
        }
        if (at >= tableOffset_) return false;
        uint8_t marker = p_[at++];
        // Only integer markers of width 1, 2, 4 or 8 are accepted. For example, 0x5F 0x10 0x14 is
        // ASCII text of 20 characters.
        if ((marker >> 4) != kInteger || (marker & 0xF) > 3) return false;
        std::size_t width = std::size_t(1) << (marker & 0xF);
        // Subtracting from tableOffset_ keeps the check free of overflow, because at is already
        // below it.
        if (width > tableOffset_ - at) return false;
        count = readBigEndian(p_ + at, width);
        at += width;
        return true;
    }

    bool readHeader(uint64_t index) {
        uint64_t offset = readBigEndian(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        // Offsets must point past the magic and before the table, so every object body lies inside
        // the checked region.
        if (offset < 8 || offset >= tableOffset_) return false;
        std::size_t at = static_cast<std::size_t>(offset);
        Object& o = objects_[index];
        o.type = p_[at] >> 4;
        o.info = p_[at] & 0xF;
        ++at;
        // The bytes left before the offset table. Every body-size check below compares against
        // this.
        const auto room = [&] { return tableOffset_ - at; };
        switch (o.type) {
            case kSimple:
                // Only null (0x0), false (0x8) and true (0x9) are accepted.
                return o.info == 0x0 || o.info == 0x8 || o.info == 0x9;
            case kInteger:
                o.body = at;
                // Widths 1 to 16 bytes, given by info 0 to 4.
                return o.info <= 4 && (uint64_t(1) << o.info) <= room();
            case kReal:
                o.body = at;
                // 4-byte floats (info 2) or 8-byte doubles (info 3).
                return (o.info == 2 || o.info == 3) && (uint64_t(1) << o.info) <= room();
            case kDate:
                o.body = at;
                return o.info == 3 && 8 <= room();
            case kUID:
                o.body = at;
                // A UID takes info + 1 bytes, so 1 to 8.
                return o.info <= 7 && uint64_t(o.info) + 1 <= room();
            case kData:
            case kASCII:
            case kUTF16: {
                if (!readCount(at, o.info, o.count)) return false;
                o.body = at;
                uint64_t width = o.type == kUTF16 ? 2 : 1;
                // UTF-16 counts characters of two bytes each, so the division keeps count × 2
                // within the room.
                return o.count <= room() / width;
            }
            case kArray:
            case kSet:
            case kDictionary: {
                if (!readCount(at, o.info, o.count)) return false;
                o.body = at;
                uint64_t perElement = o.type == kDictionary ? 2 : 1;
                // Ensures that every reference (two per entry for a dictionary) fits before the
                // table, again by division so that a huge count cannot overflow.
                if (o.count > room() / refSize_ / perElement) return false;
                o.refCount = o.count * perElement;
                o.keyCount = o.type == kDictionary ? o.count : 0;
                // Each reference must name an existing object; checkGraph and build index objects_
                // with these values unchecked.
                for (uint64_t r = 0; r < o.refCount; ++r)
                    if (reference(o, r) >= count_) return false;
                return true;
            }
            default:
                return false;
        }
    }

    // The r-th reference of a container. Its index is trusted here because readHeader has already
    // bounded both position and value.
    uint64_t reference(const Object& o, uint64_t r) const {
        return readBigEndian(p_ + o.body + r * refSize_, refSize_);
    }

    // Depth-first over the references from the top object, iteratively so
    // that the check cannot run out of stack: no cycles, keys are texts,
    // nesting and expanded size stay within their limits.
    bool checkGraph() {
        // Open marks objects on the current path, so meeting an Open child means a cycle. Done
        // children are shared subtrees and are allowed.
        enum : uint8_t { Unseen, Open, Done };
        std::vector<uint8_t> state(count_, Unseen);
        std::vector<uint32_t> depth(count_, 0);
        // The number of Values each object expands to once shared children are copied out by
        // build.
        std::vector<uint64_t> expanded(count_, 0);
        struct Frame {
            uint64_t object;
            uint64_t next;
        };
        std::vector<Frame> stack{{top_, 0}};
        state[top_] = Open;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Object& o = objects_[frame.object];
            if (frame.next < o.refCount) {
                uint64_t child = reference(o, frame.next);
                // In a dictionary the first keyCount references are keys. This check runs even for
                // a child already Done, so a shared object cannot slip through as a key.
                bool isKey = frame.next < o.keyCount;
                ++frame.next;
                if (isKey && objects_[child].type != kASCII && objects_[child].type != kUTF16) {
                    why_ = "dictionary key that is not a text";
                    return false;
                }
                if (state[child] == Open) {
                    why_ = "binary property list refers to itself";
                    return false;
                }
                if (state[child] == Unseen) {
                    // Refuses a push once the stack holds kPropertyListMaximumDepth frames, which
                    // limits build's recursion to that many levels.
                    if (stack.size() >= static_cast<std::size_t>(kPropertyListMaximumDepth)) {
                        why_ = "property list nested too deeply";
                        return false;
                    }
                    state[child] = Open;
                    stack.push_back(Frame{child, 0});
                }
                // A Done child is not revisited; its totals are read when the parent is finished.
                continue;
            }
            // All children are Done by now, so their totals are final.
            uint32_t deepest = 0;
            uint64_t size = 1;
            for (uint64_t r = 0; r < o.refCount; ++r) {
                uint64_t child = reference(o, r);
                deepest = std::max(deepest, depth[child]);
                // Counts each reference separately. An array that refers twice to a child of size
                // 3 totals 1 + 3 + 3 = 7, which is how repeated sharing is caught before build
                // would copy it.
                size += expanded[child];
                if (size > kMaximumExpandedObjects) {
                    why_ = "property list expands too far";
                    return false;
                }
            }
            depth[frame.object] = deepest + 1;
            expanded[frame.object] = size;
            state[frame.object] = Done;
            stack.pop_back();
        }
        return true;
    }

    // Produces UTF-8 from either text form.
    std::string text(const Object& o) const {
        const uint8_t* body = p_ + o.body;
        if (o.type == kUTF16) {
            // UTF-16 bodies are big-endian two-byte units, count of them.
            std::u16string units(static_cast<std::size_t>(o.count), u'\0');
            for (std::size_t i = 0; i < units.size(); ++i)
                units[i] = static_cast<char16_t>(readBigEndian(body + 2 * i, 2));
            return NSString::stringWithCharacters(units);
        }
        // The ASCII form; a stray high byte reads as its Latin-1 character.
        return NSString::stringWithBytes(body, static_cast<std::size_t>(o.count), NSISOLatin1StringEncoding)
            .value_or(std::string());
    }

    // The checks above bound the recursion to kPropertyListMaximumDepth.
    Value build(uint64_t index) const {
        const Object& o = objects_[index];
        const uint8_t* body = p_ + o.body;
        switch (o.type) {
            case kSimple:
                // info 0x0 yields a null Value; readHeader has already limited info to 0x0, 0x8
                // and 0x9.
                return o.info == 0x9 ? Value(true) : o.info == 0x8 ? Value(false) : Value();
            case kInteger: {
                std::size_t width = std::size_t(1) << o.info;
                // 1, 2 and 4 bytes are unsigned, 8 bytes signed; of 16 bytes
                // (unsigned values beyond 63 bits) the low 8 are kept.
                if (width == 16) return Value(static_cast<int64_t>(readBigEndian(body + 8, 8)));
                return Value(static_cast<int64_t>(readBigEndian(body, width)));
            }
            case kReal: {
                if (o.info == 3) return Value(readDouble(body));
                // The 4-byte form is a float, which is widened to double.
                uint32_t bits = static_cast<uint32_t>(readBigEndian(body, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return Value(static_cast<double>(f));
            }
            case kDate:
                // The same eight-byte double encoding that the writer takes from
                // timeIntervalSinceReferenceDate.
                return Value(NSDate(readDouble(body)));
            case kUID:
                // A UID becomes the dictionary that referenceIn recognises, so the writer can turn
                // it back into a UID.
                return Value::dictionary({{"CF$UID", Value(static_cast<int64_t>(readBigEndian(body, o.info + 1u)))}});
            case kData:
                return Value(NSData(body, static_cast<std::size_t>(o.count)));
            case kASCII:
            case kUTF16:
                return Value(text(o));
            case kArray: {
                Value::Array array;
                array.reserve(static_cast<std::size_t>(o.count));
                // Shared children are built once per reference, which is why checkGraph bounds the
                // expanded size.
                for (uint64_t r = 0; r < o.refCount; ++r) array.push_back(build(reference(o, r)));
                return Value(std::move(array));
            }
            case kSet: {
                Value set = Value::set();
                for (uint64_t r = 0; r < o.refCount; ++r) set.addMember(build(reference(o, r)));
                return set;
            }
            case kDictionary: {
                Value::Dictionary dict;
                for (uint64_t r = 0; r < o.count; ++r)
                    dict.set(text(objects_[reference(o, r)]), build(reference(o, o.count + r)));
                return Value(std::move(dict));
            }
            default:
                return Value();
        }
    }

    // Start of the caller's bytes.
    const uint8_t* p_;
    std::size_t n_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t top_ = 0;
    // The offset table's position; every object byte must lie before it.
    uint64_t tableOffset_ = 0;
    std::vector<Object> objects_;
    // The reason checkGraph reports.
    std::string why_;
};

// ---- Writing ----

class Writer {
public:
    // writeReferences chooses whether {"CF$UID": n} dictionaries are written as UID objects or as
    // plain dictionaries.
    explicit Writer(bool writeReferences) : writeReferences_(writeReferences) {}

    std::optional<NSData> write(const Value& root, std::string* problem) {
        // Every successful path of add puts the root first, so top is index 0.
        std::optional<uint64_t> top = add(root, 0);
        if (!top) {
            if (problem) *problem = why_;
            return std::nullopt;
        }
        // The reference width is chosen once all objects are known. For example, 300 objects give
        // 2-byte references.
        refSize_ = widthFor(objects_.size());
        std::vector<uint8_t> out(kMagic, kMagic + 8);
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        // Objects are encoded in index order, so each offset recorded here matches its index in
        // the table.
        for (const Pending& object : objects_) {
            offsets.push_back(out.size());
            encode(object, out);
        }
        uint64_t tableOffset = out.size();
        // The offset width can only be chosen after encoding, when the largest offset (the last
        // object's start, below tableOffset) is known.
        std::size_t offsetSize = widthFor(tableOffset);
        for (uint64_t offset : offsets) putBigEndian(out, offset, offsetSize);
        uint8_t trailer[32] = {0};
        trailer[6] = static_cast<uint8_t>(offsetSize);
        trailer[7] = static_cast<uint8_t>(refSize_);
        for (int k = 0; k < 8; ++k) {
            trailer[8 + k] = static_cast<uint8_t>(uint64_t(objects_.size()) >> (8 * (7 - k)));
            trailer[16 + k] = static_cast<uint8_t>(*top >> (8 * (7 - k)));
            trailer[24 + k] = static_cast<uint8_t>(tableOffset >> (8 * (7 - k)));
        }
        out.insert(out.end(), trailer, trailer + 32);
        return NSData(std::move(out));
    }

private:
    // One object to write: a leaf value, a reference, or a container of
    // other objects (by index).
    struct Pending {
        const Value* value = nullptr;
        std::optional<uint64_t> uid;
        std::vector<uint64_t> children;  // keys first, then values, for a dictionary
    };

    // The smallest width of 1, 2, 4 or 8 bytes that holds maximum.
    static std::size_t widthFor(uint64_t maximum) {
        if (maximum <= 0xFF) return 1;
        if (maximum <= 0xFFFF) return 2;
        if (maximum <= 0xFFFFFFFFULL) return 4;
        return 8;
    }

    static void putBigEndian(std::vector<uint8_t>& out, uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * (width - 1 - i))));
    }

    // Counts up to 14 fit in the low nibble; 15 or more use 0xF and a following integer object,
    // which is what readCount expects. For example, a 300-byte data value writes 0x4F, 0x11, 0x01,
    // 0x2C.
    static void putMarker(std::vector<uint8_t>& out, uint8_t type, uint64_t count) {
        if (count < 15) {
            out.push_back(static_cast<uint8_t>(type << 4 | count));
            return;
        }
        out.push_back(static_cast<uint8_t>(type << 4 | 0xF));
        std::size_t width = widthFor(count);
        out.push_back(static_cast<uint8_t>(kInteger << 4 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        putBigEndian(out, count, width);
    }

    // For example, 200 becomes 0x10 0xC8, and -1 becomes 0x13 followed by eight 0xFF bytes (two's
    // complement).
    static void putInteger(std::vector<uint8_t>& out, int64_t n) {
        // Readers take 1, 2 and 4 bytes as unsigned and 8 bytes as signed.
        if (n < 0 || n > 0xFFFFFFFFLL) {
            out.push_back(kInteger << 4 | 3);
            putBigEndian(out, static_cast<uint64_t>(n), 8);
            return;
        }
        std::size_t width = widthFor(static_cast<uint64_t>(n));
        out.push_back(static_cast<uint8_t>(kInteger << 4 | (width == 1 ? 0 : width == 2 ? 1 : 2)));
        putBigEndian(out, static_cast<uint64_t>(n), width);
    }

    // Reals and dates are always written as 8-byte doubles, so the low nibble is always 3.
    static void putDouble(std::vector<uint8_t>& out, uint8_t type, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(static_cast<uint8_t>(type << 4 | 3));
        putBigEndian(out, bits, 8);
    }

    // Returns the index of the text object for s, creating it on first use. The UTF-8 check
    // decodes the bytes and discards the result.
    std::optional<uint64_t> text(const std::string& s) {
        if (!NSString::stringWithBytes(s.data(), s.size(), NSUTF8StringEncoding)) {
            why_ = "text that is not UTF-8";
            return std::nullopt;
        }
        // Equal texts (keys especially) are written once.
        auto found = texts_.find(s);
        if (found != texts_.end()) return found->second;
        uint64_t index = objects_.size();
        // The copies are kept behind unique_ptr so that the addresses stored in Pending stay valid
        // as the vectors grow.
        textValues_.push_back(std::make_unique<Value>(s));
        objects_.push_back(Pending{textValues_.back().get(), std::nullopt, {}});
        texts_.emplace(s, index);
        return index;
    }

    // Builds objects_ in preorder and returns the index of value. Non-text Pendings point into the
    // caller's tree, which must outlive write.
    std::optional<uint64_t> add(const Value& value, int depth) {
        if (depth > kPropertyListMaximumDepth) {
            why_ = "property list nested too deeply";
            return std::nullopt;
        }
        // Texts are handled before references, so that text values also go through deduplication.
        if (const std::string* s = value.ifText()) return text(*s);
        if (writeReferences_) {
            // Only an exact single-entry "CF$UID" dictionary qualifies; any other dictionary is
            // written as a dictionary.
            if (const Value* uid = referenceIn(value)) {
                objects_.push_back(Pending{nullptr, static_cast<uint64_t>(uid->integerValue()), {}});
                return objects_.size() - 1;
            }
        }
        switch (value.type()) {
            case Value::Type::Null: why_ = "null is not a property-list value"; return std::nullopt;
            case Value::Type::Object: why_ = "an object is not a property-list value"; return std::nullopt;
            case Value::Type::Set: why_ = "a set is not a property-list value"; return std::nullopt;
            default: break;
        }
        uint64_t index = objects_.size();
        // The parent is reserved first so that it gets the lower index. Its children are stored by
        // index afterwards, because the recursive calls grow objects_ and could move any reference
        // taken to it.
        objects_.push_back(Pending{&value, std::nullopt, {}});
        std::vector<uint64_t> children;
        if (const Value::Array* array = value.ifArray()) {
            for (const Value& element : *array) {
                std::optional<uint64_t> child = add(element, depth + 1);
                if (!child) return std::nullopt;
                children.push_back(*child);
            }
        } else if (const Value::Dictionary* dict = value.ifDictionary()) {
            // Values are gathered apart and appended after all keys, giving the keys-first layout
            // that the reader expects.
            std::vector<uint64_t> values;
            for (const auto& [key, element] : *dict) {
                std::optional<uint64_t> k = text(key);
                if (!k) return std::nullopt;
                std::optional<uint64_t> v = add(element, depth + 1);
                if (!v) return std::nullopt;
                children.push_back(*k);
                values.push_back(*v);
            }
            children.insert(children.end(), values.begin(), values.end());
        }
        objects_[index].children = std::move(children);
        return index;
    }

    void encode(const Pending& object, std::vector<uint8_t>& out) const {
        if (object.uid) {
            // The width is 1, 2, 4 or 8, stored as width - 1 in the marker, which matches
            // readHeader's info + 1 rule.
            std::size_t width = widthFor(*object.uid);
            out.push_back(static_cast<uint8_t>(kUID << 4 | (width - 1)));
            putBigEndian(out, *object.uid, width);
            return;
        }
        const Value& value = *object.value;
        switch (value.type()) {
            case Value::Type::Boolean: out.push_back(value.boolValue() ? 0x09 : 0x08); return;
            case Value::Type::Integer: putInteger(out, value.integerValue()); return;
            case Value::Type::Real: putDouble(out, kReal, value.doubleValue()); return;
            case Value::Type::Date: putDouble(out, kDate, value.ifDate()->timeIntervalSinceReferenceDate()); return;
            case Value::Type::Data: {
                const NSData& data = *value.ifData();
                putMarker(out, kData, data.length());
                out.insert(out.end(), data.bytes(), data.bytes() + data.length());
                return;
            }
            case Value::Type::Text: {
                const std::string& s = *value.ifText();
                // Pure 7-bit text is written byte for byte. Anything else is converted to UTF-16
                // and counted in code units, not bytes.
                bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                if (ascii) {
                    putMarker(out, kASCII, s.size());
                    out.insert(out.end(), s.begin(), s.end());
                } else {
                    std::u16string units = NSString::characters(s);
                    putMarker(out, kUTF16, units.size());
                    for (char16_t u : units) putBigEndian(out, u, 2);
                }
                return;
            }
            case Value::Type::Array:
                putMarker(out, kArray, object.children.size());
                for (uint64_t child : object.children) putBigEndian(out, child, refSize_);
                return;
            case Value::Type::Dictionary:
                // A dictionary's count is its number of entries, so half the keys-and-values list.
                putMarker(out, kDictionary, object.children.size() / 2);
                for (uint64_t child : object.children) putBigEndian(out, child, refSize_);
                return;
            default:
                return;
        }
    }

    bool writeReferences_;
    std::vector<Pending> objects_;
    std::map<std::string, uint64_t> texts_;
    std::vector<std::unique_ptr<Value>> textValues_;
    std::size_t refSize_ = 1;
    std::string why_;
};

}  // namespace

// Only the first six bytes are compared, while the reader requires the full eight-byte magic.
bool PropertyListIsBinaryData(const NSData& data) {
    return data.length() >= 6 && std::memcmp(data.bytes(), "bplist", 6) == 0;
}

std::optional<Value> PropertyListFromBinaryData(const NSData& data, std::string* problem) {
    return Reader(data.bytes(), data.length()).read(problem);
}

std::optional<NSData> PropertyListToBinaryData(const Value& value, bool writeReferences, std::string* problem) {
    return Writer(writeReferences).write(value, problem);
}
