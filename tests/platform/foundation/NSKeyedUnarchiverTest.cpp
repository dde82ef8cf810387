/*
 * Checks that NSKeyedUnarchiver turns malformed, cut-off or damaged archives into an
 * NSCoderReadCorruptError with a null root, and that lenient key lookups give empty results
 * without an error. The helper classes register their factories through NSCodingRegistration
 * objects at namespace scope, so every class name is known before any test runs. craftedArchive
 * builds a keyed archive by hand from an object table. unarchiveError runs that archive through
 * unarchiveObjectWithData. The round-trip tests instead make archives with NSKeyedArchiver and
 * then cut, damage or re-read them.
 */
#include "platform/foundation/NSKeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"

namespace {

// Objects whose factories misbehave in the ways an unarchiver must survive.
class Thrower final : public NSObject, public NSCoding {
public:
    // Encodes nothing; only its registered factory matters, and that factory raises instead of
    // building an object.
    void encodeWithCoder(NSCoder&) const override {}
};
// Its registered factory answers an empty pointer, and AFactoryMayAnswerNil expects that to come
// back as a null Value in the object's place.
class Vanisher final : public NSObject, public NSCoding {
public:
    void encodeWithCoder(NSCoder&) const override {}
};
// Wraps any one Value under the key "held" and rebuilds it in initWithCoder, so a crafted table
// can also make it refer back to itself.
class Holder final : public NSObject, public NSCoding {
public:
    Value held;
    void encodeWithCoder(NSCoder& coder) const override { coder.encodeObject(held, "held"); }
    static std::shared_ptr<Holder> initWithCoder(NSCoder& decoder) {
        auto holder = std::make_shared<Holder>();
        holder->held = decoder.decodeObjectForKey("held");
        return holder;
    }
};
// No NSCodingRegistration names this class, and the "class nobody registered" row relies on that.
class Unregistered final : public NSObject, public NSCoding {
public:
    void encodeWithCoder(NSCoder&) const override {}
};

// The return type is spelled out because the body only raises and has no return statement, so a
// deduced type would be void.
const NSCodingRegistration registerThrower("Thrower", [](NSCoder&) -> std::shared_ptr<NSObject> {
    NSException::raise(NSInternalInconsistencyException, "cannot make one");
});
const NSCodingRegistration registerVanisher("Vanisher", [](NSCoder&) { return std::shared_ptr<NSObject>(); });
const NSCodingRegistration registerHolder("Holder", Holder::initWithCoder);

// Keyed archives write an object reference as a dictionary with a CF$UID entry; every table built
// here puts "$null" at entry 0, so uid(0) refers to it.
Value uid(int64_t n) { return Value::dictionary({{"CF$UID", n}}); }

// Gives the class entry that $class references point at, with the chain being the class itself,
// then NSObject.
Value classEntry(const char* name) {
    return Value::dictionary({{"$classname", name}, {"$classes", Value::array({name, "NSObject"})}});
}

// An archive written by hand: the given object table with the root at entry 1.
NSData craftedArchive(Value objects) {
    // $top.root is always uid(1), so the caller's table must hold the root at index 1, after
    // "$null" at index 0.
    Value archive = Value::dictionary({{"$version", 100000},
                                       {"$archiver", "NSKeyedArchiver"},
                                       {"$top", Value::dictionary({{"root", uid(1)}})},
                                       {"$objects", std::move(objects)}});
    // Dereferenced without a check, because every table passed in holds only property-list types.
    return *NSPropertyListSerialization::dataWithPropertyList(archive, NSPropertyListXMLFormat_v1_0);
}

std::shared_ptr<NSError> unarchiveError(const NSData& data) {
    std::shared_ptr<NSError> error;
    Value root = NSKeyedUnarchiver::unarchiveObjectWithData(data, &error);
    // Fails the calling test if any partial root comes back alongside the error.
    EXPECT_TRUE(root.isNull());
    return error;
}

}  // namespace

// Every row must fail in NSCocoaErrorDomain with NSCoderReadCorruptError. Its debug description
// must contain the row's reason, so each kind of damage is told apart by its message.
TEST(NSKeyedUnarchiver, RefusesArchivesItCannotRebuild) {
    // Entry 2 is an array holding itself; entry 3 nests one level per entry.
    Value deep = Value::array({"$null"});
    // Entries 1 to 1999 are arrays whose only member is the next entry, and entry 1999 points at
    // uid(0). Entry 2000 is the NSArray class, so the root nests 1999 arrays.
    for (int i = 1; i < 2000; ++i)
        deep.append(Value::dictionary({{"NS.objects", Value::array({uid(i + 1 < 2000 ? i + 1 : 0)})},
                                       {"$class", uid(2000)}}));
    deep.append(classEntry("NSArray"));
    // Entry i (1 to 59) holds entry i+1 twice, entry 60 is the leaf and entry 61 the class.
    // Rebuilding every reference afresh would yield 2^59 leaves from a 62-entry table.
    Value doubling = Value::array({"$null"});
    for (int i = 1; i < 60; ++i)
        doubling.append(Value::dictionary({{"NS.objects", Value::array({uid(i + 1), uid(i + 1)})}, {"$class", uid(61)}}));
    doubling.append(Value("leaf"));
    doubling.append(classEntry("NSArray"));

    struct Row {
        const char* name;
        NSData data;
        const char* reason;  // part of the error's debug description
    };
    // The rows fail at different stages: bytes that are not a property list, a binary plist
    // without $objects, then crafted tables that break class lookup, references (uid(9) in a
    // two-entry table), cycles, key types, required members, a raising factory, and the depth and
    // size limits.
    const std::array<Row, 12> rows{{
        {"not an archive at all", NSData::fromString("{ not closed"), "not a property list"},
        {"property list without the archive's parts", *NSPropertyListSerialization::dataWithPropertyList(
                                                          Value::array({1}), NSPropertyListBinaryFormat_v1_0),
         "object table"},
        {"class nobody registered",
         craftedArchive(Value::array({"$null", Value::dictionary({{"$class", uid(2)}}), classEntry("Unregistered")})),
         "cannot decode object of class (Unregistered)"},
        {"reference beyond the table", craftedArchive(Value::array({"$null", Value::dictionary({{"$class", uid(9)}})})),
         "without a class"},
        {"class entry without a name",
         craftedArchive(Value::array({"$null", Value::dictionary({{"$class", uid(2)}}), Value::dictionary()})),
         "class without a name"},
        {"array holding itself",
         craftedArchive(Value::array(
             {"$null", Value::dictionary({{"NS.objects", Value::array({uid(1)})}, {"$class", uid(2)}}),
              classEntry("NSArray")})),
         "refers to itself"},
        {"object holding itself",
         craftedArchive(Value::array({"$null", Value::dictionary({{"held", uid(1)}, {"$class", uid(2)}}),
                                      classEntry("Holder")})),
         "refers to itself"},
        {"dictionary with a number for a key",
         craftedArchive(Value::array({"$null",
                                      Value::dictionary({{"NS.keys", Value::array({uid(3)})},
                                                         {"NS.objects", Value::array({uid(3)})},
                                                         {"$class", uid(2)}}),
                                      classEntry("NSDictionary"), Value(5)})),
         "key that is not a text"},
        {"array without its members",
         craftedArchive(Value::array({"$null", Value::dictionary({{"$class", uid(2)}}), classEntry("NSArray")})),
         "lacks NS.objects"},
        {"factory that raises",
         craftedArchive(Value::array({"$null", Value::dictionary({{"$class", uid(2)}}), classEntry("Thrower")})),
         "cannot make one"},
        {"arrays nested 2000 deep", craftedArchive(deep), "nested too deeply"},
        {"arrays doubling 60 times", craftedArchive(doubling), "expands too far"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto error = unarchiveError(row.data);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), NSCoderReadCorruptError);
        // Matches the reason as a substring and prints the whole description when it is absent.
        EXPECT_NE(error->userInfo()[NSDebugDescriptionErrorKey].stringValue().find(row.reason), std::string::npos)
            << error->userInfo()[NSDebugDescriptionErrorKey].stringValue();
    }
}

// The Vanisher member must come back as a null Value in its slot, with the array keeping its
// length and the 2 after it, and with no error.
TEST(NSKeyedUnarchiver, AFactoryMayAnswerNil) {
    std::shared_ptr<NSError> error;
    auto holder = std::make_shared<Holder>();
    holder->held = Value::array({std::make_shared<Vanisher>(), 2});
    Value back = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(holder), &error);
    EXPECT_EQ(error, nullptr);
    auto restored = back.objectAs<Holder>();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->held, Value::array({Value(), 2}));
}

TEST(NSKeyedUnarchiver, TruncatedOrDamagedArchivesGiveAnErrorNeverACrash) {
    auto holder = std::make_shared<Holder>();
    holder->held = Value::dictionary({{"list", Value::array({"a", 1, 2.5, NSDate(3), NSData::fromString("xyz")})},
                                      {"error", NSError::errorWithDomain("d", 4)}});
    const NSData whole = NSKeyedArchiver::archivedDataWithRootObject(holder);
    // Every prefix from 6 bytes up to one byte short of the whole archive must give a null root
    // and an error.
    for (std::size_t cut = 6; cut < whole.length(); ++cut) {
        std::shared_ptr<NSError> error;
        Value root = NSKeyedUnarchiver::unarchiveObjectWithData(whole.subdataWithRange(0, cut), &error);
        EXPECT_TRUE(root.isNull()) << "cut at " << cut;
        EXPECT_NE(error, nullptr) << "cut at " << cut;
    }
    // Damaged bytes may still form an archive (of other values); what matters
    // is that reading them never crashes and that most are caught.
    std::mt19937 random(11);
    int errors = 0;
    // Each of the 3000 rounds overwrites three random positions in a fresh copy; the fixed seed
    // makes every run damage the same bytes.
    for (int round = 0; round < 3000; ++round) {
        NSData damaged = whole;
        for (int edits = 0; edits < 3; ++edits)
            damaged.mutableBytes()[random() % damaged.length()] = static_cast<uint8_t>(random());
        std::shared_ptr<NSError> error;
        NSKeyedUnarchiver::unarchiveObjectWithData(damaged, &error);
        if (error) ++errors;
    }
    // More than a third of the damaged copies must be reported; the rest may decode into other
    // values.
    EXPECT_GT(errors, 1000);
}

// A number read as an object, text read as an int and an absent key each give an empty result
// (null or 0) without setting error(). A stored int still reads as a double and as a bool.
TEST(NSKeyedUnarchiver, DecodesMissingOrMismatchedKeysAsNothing) {
    NSKeyedArchiver archiver;
    archiver.encodeInt(7, "number");
    archiver.encodeObject("text", "text");
    archiver.encodeObject(Value(), "nil");
    archiver.finishEncoding();
    NSKeyedUnarchiver unarchiver(archiver.encodedData());
    EXPECT_TRUE(unarchiver.containsValueForKey("number"));
    EXPECT_TRUE(unarchiver.containsValueForKey("nil"));
    EXPECT_FALSE(unarchiver.containsValueForKey("absent"));
    EXPECT_EQ(unarchiver.decodeIntForKey("number"), 7);
    EXPECT_EQ(unarchiver.decodeDoubleForKey("number"), 7.0);
    EXPECT_TRUE(unarchiver.decodeBoolForKey("number"));
    EXPECT_TRUE(unarchiver.decodeObjectForKey("number").isNull());
    EXPECT_EQ(unarchiver.decodeIntForKey("text"), 0);
    EXPECT_EQ(unarchiver.decodeObjectForKey("text"), Value("text"));
    EXPECT_TRUE(unarchiver.decodeObjectForKey("nil").isNull());
    EXPECT_EQ(unarchiver.decodeInt64ForKey("absent"), 0);
    EXPECT_EQ(unarchiver.error(), nullptr);
    // The unarchiver only decodes, so any encoding call on it must raise NSException.
    EXPECT_THROW(unarchiver.encodeInt(1, "x"), NSException);
}
