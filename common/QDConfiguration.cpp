#include "common/QDConfiguration.h"

#include <cstdint>
#include <limits>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/graphics/UIColor.h"

namespace {

// The settings file's root dictionary; null when the file is missing or is no
// property list.
Value readSettingsFile(const NSBundle& bundle) {
    const auto path = bundle.pathForResource("Quindara", "plist");
    if (!path) return Value();
    const auto data = NSData::dataWithContentsOfFile(*path);
    if (!data) return Value();
    return NSPropertyListSerialization::propertyListWithData(*data).value_or(Value());
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hexadecimal number at the start of `text`, up to the first other
// character; 0 when there are no digits, the largest 32-bit value when the
// digits say more.
uint32_t leadingHexNumber(std::string_view text) {
    uint64_t number = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        number = number * 16 + static_cast<uint64_t>(digit);
        if (number > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(number);
}

// The text after its first character, whatever that is (the "#" as a rule).
std::string_view afterFirstCharacter(std::string_view text) {
    if (text.empty()) return text;
    std::size_t next = 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    return text.substr(next);
}

CGFloat component(uint32_t number, int shift) {
    // Single precision, as the settings' colours have always been made.
    return static_cast<CGFloat>(static_cast<float>((number >> shift) & 0xFF) / 255.0f);
}

}  // namespace

const std::shared_ptr<QDConfiguration>& QDConfiguration::sharedConfiguration() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared = new std::shared_ptr<QDConfiguration>(std::make_shared<QDConfiguration>());
    return *shared;
}

QDConfiguration::QDConfiguration() : QDConfiguration(*NSBundle::mainBundle()) {}

QDConfiguration::QDConfiguration(const NSBundle& bundle) : QDConfiguration(readSettingsFile(bundle)) {}

QDConfiguration::QDConfiguration(Value configValues)
    : configValues_(configValues.isDictionary() ? std::move(configValues) : Value()) {}

const Value& QDConfiguration::configValueForName(const std::string& name) const { return configValues_[name]; }

bool QDConfiguration::boolConfigValueForName(const std::string& name) const {
    return configValueForName(name).boolValue();
}

int QDConfiguration::intConfigValueForName(const std::string& name) const {
    return configValueForName(name).intValue();
}

std::shared_ptr<UIColor> QDConfiguration::colorConfigValueForName(const std::string& name) {
    if (auto cached = colorCache_.objectForKey(name).objectAs<UIColor>()) return cached;

    const Value& value = configValueForName(name);
    const std::string* text = value.ifText();
    if (!text) return UIColor::colorWithRed(1, 0, 1, 1);

    const uint32_t number = leadingHexNumber(afterFirstCharacter(*text));
    auto color = UIColor::colorWithRed(component(number, 16), component(number, 8), component(number, 0), 1);
    colorCache_.setObject(Value(color), name);
    return color;
}
