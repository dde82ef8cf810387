// Writes the seed corpus of every fuzz target: fuzz_seed_writer DIR fills
// DIR/<target>/ with a few small, valid inputs, made with this system's own
// writers where the form is binary (property lists, archives, images) and
// written out here where it is text. Run it again after changing a target's
// input layout; the files it writes are committed under fuzz/corpus/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/QDCard.h"
#include "networking/foundation/TBLinkedList.h"
#include "networking/http/NKCompoundResponseSerializer.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKURLLoadingArchiving.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "tests/platform/security/TestCertificates.h"

namespace {

namespace fs = std::filesystem;

// The root folder of the corpus. main sets it before any writer runs, and every write() joins it
// with the target and file name.
fs::path corpus;

// Creates the target's folder on every call; this does nothing if the folder already exists. A
// file with the same name is replaced. The stream is binary, so bytes such as "\r\n" or NUL reach
// the file unchanged.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(corpus / target);
    std::ofstream(corpus / target / name, std::ios::binary) << bytes;
}

// Lets the system's writers, which return NSData, go straight to a file.
void write(const std::string& target, const std::string& name, const NSData& data) {
    write(target, name, data.toString());
}

// ---- Images ----

std::shared_ptr<UIImage> drawnImage(int width, int height, bool opaque) {
    // Draws into a context at scale 1: the whole area is filled first, with alpha 0.5 when the
    // image is not opaque, then a second colour covers half the width and height from (1, 1). For
    // 6 × 4 that is x from 1 to 4 and y from 1 to 3.
    auto context = CGContext::createImageContext(CGSizeMake(width, height), opaque, 1);
    context->setFillColorWithColor(UIColor::colorWithRed(0.9, 0.2, 0.1, opaque ? 1 : 0.5)->CGColor());
    context->fillRect(CGRectMake(0, 0, width, height));
    context->setFillColorWithColor(UIColor::colorWithRed(0.1, 0.3, 0.9, 1)->CGColor());
    context->fillRect(CGRectMake(1, 1, width / 2.0, height / 2.0));
    return UIImage::imageWithCGImage(context->createImage());
}

// Little endian, low byte first: 0x0136 is written as 0x36 then 0x01.
void put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
// Low half first, so the four bytes end up in little-endian order: 54 gives 36 00 00 00.
void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A 2 × 2, 24-bit BMP.
std::string smallBMP() {
    // The size field is 70: a 14-byte file header, a 40-byte info header and 16 bytes of pixels.
    // Pixels start at offset 54.
    std::string out = "BM";
    put32(out, 54 + 16);
    // A single 32-bit zero fills both 16-bit reserved fields.
    put32(out, 0);
    put32(out, 54);
    // Info header size 40, width 2 and height 2.
    for (uint32_t v : {40u, 2u, 2u}) put32(out, v);
    // One plane, 24 bits per pixel.
    put16(out, 1);
    put16(out, 24);
    // No compression, 16 bytes of image data, horizontal and vertical resolution, then zero for
    // colours used and colours important.
    for (uint32_t v : {0u, 16u, 2835u, 2835u, 0u, 0u}) put32(out, v);
    // Each row holds 2 pixels × 3 bytes = 6 bytes, padded to 8 because rows are a multiple of 4
    // bytes long; 2 rows make 16.
    const unsigned char rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    out.append(reinterpret_cast<const char*>(rows), sizeof rows);
    return out;
}

// An icon file holding one PNG picture.
std::string iconWithPNG(const std::string& png, uint8_t size) {
    // A header of three 16-bit fields: reserved 0, type 1 and an image count of 1.
    std::string out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // Width and height are single bytes, so size must fit in 0 to 255.
    out += char(size);
    out += char(size);
    out += '\0';
    out += '\0';
    // One plane and 32 bits per pixel, then the PNG's length and its offset, 6 + 16 = 22: the
    // header plus one 16-byte directory entry.
    put16(out, 1);
    put16(out, 32);
    put32(out, uint32_t(png.size()));
    put32(out, 6 + 16);
    return out + png;
}

// A 2 × 1 uncompressed RGB TIFF (little endian).
std::string smallTIFF() {
    // "II" marks little-endian byte order, and "*" followed by a zero is 42 in 16 bits. The offset
    // 8 that follows points just past this header.
    std::string out = "II*";
    out += '\0';
    put32(out, 8);
    // Each entry takes 2 + 2 + 4 + 4 = 12 bytes when written.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Type 3 is a 16-bit value and type 4 a 32-bit one. Each entry has a count of 1, so its value
    // sits in the entry itself.
    const std::vector<Entry> entries = {
        {256, 3, 1, 2},   {257, 3, 1, 1},   {258, 3, 1, 8},   {259, 3, 1, 1},   {262, 3, 1, 2},
        {273, 4, 1, 0},   {277, 3, 1, 3},   {278, 3, 1, 1},   {279, 4, 1, 6},
    };
    // 8 header bytes, a 2-byte entry count, 9 × 12 entry bytes and a 4-byte next-directory offset
    // give 122. The pixels start there.
    const uint32_t pixelsAt = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
    put16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // Tag 273 gets pixelsAt, not its listed 0, so the strip offset points at the bytes
        // appended after the directory.
        put32(out, e.tag == 273 ? pixelsAt : e.value);
    }
    // A next-directory offset of 0 ends the chain after this one directory.
    put32(out, 0);
    // The length 6 is given because the bytes include zeros, which would end a plain C string; 2
    // pixels × 3 samples = 6, matching tag 279.
    return out + std::string("\xFF\x00\x00\x00\x00\xFF", 6);
}

// The smallest GIF (one transparent pixel), and the same with a second frame.
std::string onePixelGIF() {
    // The bytes this returns end with the ';' trailer, and twoFrameGIF relies on that.
    return NSData::dataWithBase64EncodedString("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")->toString();
}
std::string twoFrameGIF() {
    std::string gif = onePixelGIF();
    gif.pop_back();  // the trailer
    // The length 23 is passed explicitly because the bytes contain zeros.
    const std::string frame("\x21\xF9\x04\x00\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00",
                            23);
    // A new trailer goes after the added frame, so the file ends the way the one-pixel GIF did.
    return gif + frame + ";";
}

void writeImages() {
    // The PNG is kept as a string because it is written twice: on its own and inside the icon
    // file.
    const std::string png = UIImagePNGRepresentation(drawnImage(6, 4, false))->toString();
    write("image", "rgba.png", png);
    // JPEG quality 0.5, from an opaque 16 × 8 drawing.
    write("image", "small.jpg", *UIImageJPEGRepresentation(drawnImage(16, 8, true), 0.5));
    write("image", "one-pixel.gif", onePixelGIF());
    write("image", "two-frames.gif", twoFrameGIF());
    write("image", "small.bmp", smallBMP());
    write("image", "png-inside.ico", iconWithPNG(png, 6));
    write("image", "small.tiff", smallTIFF());
}

// ---- Property lists and archives ----

Value samplePropertyList() {
    // Holds one value of each kind a property list carries: string, integer, real, boolean, date,
    // data, an array nesting a dictionary with an empty array, and a non-ASCII key and value. The
    // property list, archive and response seeds all use it.
    return Value::dictionary({
        {"name", "Harbour lights"},
        {"count", 42},
        {"ratio", 1.5},
        {"shown", true},
        {"added", NSDate(600000000.0)},
        {"thumbnail", NSData::fromString("\x89PNG")},
        {"tags", Value::array({"sea", "night", Value::dictionary({{"nested", Value::array()}})})},
        {"caf\xC3\xA9", "\xE2\x98\x95"},
    });
}

// The XML and binary forms come from the system's own writer; the strings-table and old-style text
// forms are written out by hand.
void writePropertyLists() {
    const Value plist = samplePropertyList();
    write("property_list", "sample.xml", *NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListXMLFormat_v1_0));
    write("property_list", "sample.bplist",
          *NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0));
    // Integers of growing size (negative, one byte, past two bytes, past four bytes) and a real,
    // all in one binary array.
    write("property_list", "numbers.bplist",
          *NSPropertyListSerialization::dataWithPropertyList(Value::array({-1, 255, 65536, int64_t(1) << 40, 0.25}),
                                                              NSPropertyListBinaryFormat_v1_0));
    write("property_list", "strings-table.txt", "/* Title */\n\"title\" = \"Latest\";\n\"count\" = \"%d cards\";\n");
    write("property_list", "old-style.txt", "{ name = \"x y\"; list = (a, b, \"c\"); bytes = <0102 ff>; }");
    // The UTF-16 bytes come from the string converter, so the strings table reaches the reader in
    // a wide encoding.
    write("property_list", "strings-utf16.txt",
          *NSString::dataUsingEncoding("\"greeting\" = \"gr\xC3\xBC\xC3\x9F dich\";", NSUTF16StringEncoding));
}

void writeArchives() {
    // One card with every field filled, including three URLs on the loopback address.
    auto card = std::make_shared<QDCard>(1042, "Harbour", "0042", "At night", "ann", 7, 3,
                                         NSURL::URLWithString("http://127.0.0.1/posts/1042/"),
                                         NSURL::URLWithString("http://127.0.0.1/cards/1042/"),
                                         NSURL::URLWithString("http://127.0.0.1/images/1042.png"));
    write("keyed_unarchiver", "card", NSKeyedArchiver::archivedDataWithRootObject(Value(card)));
    // The list holds the same card pointer twice.
    auto list = TBLinkedList::linkedListWithArray({card, card});
    write("keyed_unarchiver", "linked-list", NSKeyedArchiver::archivedDataWithRootObject(Value(list)));
    write("keyed_unarchiver", "values", NSKeyedArchiver::archivedDataWithRootObject(samplePropertyList()));

    // A request whose method, header, query and body all differ from the defaults, archived
    // through NKArchivableURLRequest.
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1/api/cards?page=2"));
    request->setHTTPMethod("POST");
    request->setValue("application/xml", "Accept");
    request->setHTTPBody(NSData::fromString("a=1&b=2"));
    write("keyed_unarchiver", "request", NSKeyedArchiver::archivedDataWithRootObject(NKArchivableURLRequest(request)));

    // Short status sets keep the seed small; the archive has the same shape.
    auto json = NKJSONResponseSerializer::serializer();
    // The three serializers show three settings: a set of codes, no set at all (std::nullopt), and
    // a one-code set on the compound.
    json->setAcceptableStatusCodes(std::set<long>{200, 204});
    auto image = NKImageResponseSerializer::serializer();
    image->setAcceptableStatusCodes(std::nullopt);
    auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers({json, image});
    compound->setAcceptableStatusCodes(std::set<long>{200});
    write("keyed_unarchiver", "serializers", NSKeyedArchiver::archivedDataWithRootObject(Value(compound)));
    // The user info holds a URL, so the archive includes an object inside the error's dictionary.
    auto error = NSError::errorWithDomain("NSURLErrorDomain", -1001,
                                          Value::dictionary({{"NSErrorFailingURLKey", NSURL::URLWithString("http://a/")}}));
    write("keyed_unarchiver", "error", NSKeyedArchiver::archivedDataWithRootObject(Value(error)));
}

// ---- Texts ----

void writeTexts() {
    // URLs: the first line is the base.
    write("url", "relative-path", "http://a/b/c/d;p?q\n../g;x?y#s");
    // Userinfo, an IPv6 literal, a port and an escaped path, against a second line that starts
    // with "//".
    write("url", "authority", "https://user:pw@[::1]:8443/p%20q/?x=1#f\n//127.0.0.1:8080/other");
    write("url", "file", "file:///tmp/a%20b/\nc/./d/../e");
    write("url", "query-only", "http://127.0.0.1/api/cards?page=1\n?page=2&cats[]=sea");
    write("url", "absolute", "mailto:ann@example.invalid\nhttp://h/%7Eann/");

    // JSON: the first byte holds the reading options.
    write("json", "object", std::string("\x00", 1) + R"({"a":[1,-2.5e3,true,null],"b":{"c":"\u00e9\ud83d\ude00"}})");
    write("json", "fragment", "\x01\"just text\"");
    // std::string("\x00", 1) is needed: a literal beginning with a NUL would read as empty and
    // lose its first byte.
    write("json", "numbers", std::string("\x00", 1) + "[0,-0,1e308,18446744073709551616,-9223372036854775808]");
    write("json", "utf16", std::string("\x00", 1) + NSString::dataUsingEncoding("[\"x\"]", NSUTF16StringEncoding)->toString());
    // The sharing kit's parser: the first byte picks object (even) or fragment (odd) and the nesting limit.
    write("sharely_json", "catalogue", std::string("\x00", 1) +
          R"({"data":[{"code":"mailto","name":"Email","icon":"https:\/\/i.example\/m.png"},{"code":"x","name":"X\u00e9"}]})");
    write("sharely_json", "numbers", std::string("\x00", 1) + "[0,-0,-0.0,1.5e2,9223372036854775808,-9223372036854775808,1e-7]");
    // Each JSON escape form in one string fragment, including a surrogate pair.
    write("sharely_json", "escapes", std::string("\x01", 1) + R"("\"\\\/\b\f\n\r\t\u0001\ud83d\ude00")");
    // Nested arrays and objects, for the nesting limit that the first byte sets.
    write("sharely_json", "shallow-limit", std::string("\x04", 1) + "[[[1]],{\"a\":{\"b\":[2]}}]");
    write("sharely_json", "broken", std::string("\x00", 1) + "{\"k\":[1 2,]}");

    // XML: the first byte says after how many events the delegate aborts.
    write("xml_parser", "document", std::string("\x00", 1) +
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:list xmlns:p=\"urn:x\" a=\"1\">"
          "<item b='2'>t&amp;x&#233;</item><![CDATA[raw <b>]]><!-- note --><empty/></p:list>");
    // Entity f expands to e twice and is used both in an attribute and in content.
    write("xml_parser", "entities", std::string("\x00", 1) +
          "<!DOCTYPE r [<!ENTITY e \"ee\"><!ENTITY f \"&e;&e;\">]><r x=\"&f;\">&f;</r>");
    write("xml_parser", "latin1", std::string("\x00", 1) + "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");
    // First byte 3: per the comment above, the delegate aborts after three events.
    write("xml_parser", "abort", "\x03<a><b>text</b><c/></a>");

    write("base64", "padded", "aGFyYm91ciBsaWdodHM=");
    write("base64", "wrapped", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsuIE1hbnkgaGFuZHMgbWFrZSBsaWdodCB3b3Jr\r\nLg==");
    // Characters outside the base64 alphabet and a space, inside otherwise valid text.
    write("base64", "stray", "YW*Jj ZA");

    // Encodings: a byte choosing the encoding, a character-set name, the bytes.
    write("string_encodings", "utf8", "\x03utf-8\ncaf\xC3\xA9 \xF0\x9F\x98\x80");
    // The character-set name is quoted and has spaces around it.
    write("string_encodings", "latin1", "\x04 \"ISO-8859-1\" \ncaf\xE9");
    write("string_encodings", "shift-jis", "\x07shift_jis\n\x93\xFA\x96\x7B");
    // FF FE starts the bytes, followed by "h" and "i" as 16-bit little-endian units.
    write("string_encodings", "utf16", "\x09utf-16\n\xFF\xFEh\0i\0");

    // Escapes: a byte choosing the encoding, then the text.
    write("percent_escapes", "query", "\x03page=2&cats%5B%5D=sea;term=caf%C3%A9&empty&=x");
    // Single-byte escapes and a "+" between words.
    write("percent_escapes", "latin1", "\x04name=caf%E9+cr%E8me");
    // Raw UTF-8 and a final "%" with no hex digits after it.
    write("percent_escapes", "text", "\x03Harbour lights & \xE2\x98\x95 at 100%");

    write("saved_search", "full", R"({"cats_included":["sea","city"],"time_period":"week","sort":"popular",)"
                                  R"("term_included":"harbour","terms_excluded":["fog"],"authors":["ann","bob"]})");
    // The same kinds of fields as plain text where "full" uses lists.
    write("saved_search", "texts", R"({"terms_excluded":"fog, rain","authors":"ann","sort":"latest"})");
}

// ---- Site replies: a byte choosing the reader, then the reply ----

void writeReplies() {
    // The XML declaration that most replies start with; the valid-login and string-list seeds go
    // without it.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // std::string("\x00", 1) keeps the zero byte; "\x00" + head would treat the literal as empty.
    // The reply has one full card, one bare card, a popular entry and a favourite whose note spans
    // two lines.
    write("reply_readers", "cards", std::string("\x00", 1) + head +
          "<quindara_response><count>2</count><cards><item><id>1042</id><title>Harbour</title><number>0042</number>"
          "<desc>At night</desc><author>ann</author><post_url>http://127.0.0.1/posts/1042/</post_url>"
          "<permalink>http://127.0.0.1/cards/1042/</permalink><image>http://127.0.0.1/i/1042.png</image></item>"
          "<item><id>7</id><title>Sky</title></item></cards><popular><item><id>1042</id><favorited>3</favorited>"
          "<vantled>9</vantled></item></popular><favorites><item><id>7</id><note>first\n  second</note>"
          "<tags>blue, sky</tags></item></favorites></quindara_response>");
    // search_params carries saved-search JSON like the saved_search seeds.
    write("reply_readers", "saved-pages", "\x01" + head +
          "<quindara_response><saved_pages><item><id>5</id><page_name>Evening sea</page_name>"
          "<search_params>{\"term_included\":\"sea\",\"sort\":\"popular\"}</search_params><homepage>1</homepage></item>"
          "</saved_pages></quindara_response>");
    write("reply_readers", "profile", "\x02" + head +
          "<quindara_response><success>1</success><username>ann</username><email>ann@example.invalid</email>"
          "<email_me>0</email_me><public_favorites>yes</public_favorites></quindara_response>");
    write("reply_readers", "submissions", "\x03" + head +
          "<quindara_response><posts><accepted><item><title>A</title><submitted_date>1300000000</submitted_date>"
          "<published_date>1300500000</published_date></item></accepted><rejected><item><title>B</title>"
          "<submitted_date>1300000001</submitted_date><feedback>Too dark</feedback></item></rejected>"
          "<pending/></posts></quindara_response>");
    write("reply_readers", "success", "\x04" + head +
          "<quindara_response><success>0</success><message> Try again </message></quindara_response>");
    write("reply_readers", "valid-login", "\x05<quindara_response><valid_login>1</valid_login></quindara_response>");
    // The categories reply holds a tags list as well.
    write("reply_readers", "categories", "\x06<quindara_response><categories><item> sea </item><item>city</item>"
                                         "</categories><tags><item>no</item></tags></quindara_response>");
    write("reply_readers", "tags", "\x07<quindara_response><tags><item>blue</item><item>sky</item></tags></quindara_response>");
}

// ---- Responses: serializer, status, body flag, "Content-Type", "Content-Length", body ----

void writeResponses() {
    // Byte 50 gives 100 + 2 × 50 = 200. Byte '\0' has its low bit clear, so the body is present.
    // The length line is the decimal size of the body.
    auto response = [](uint8_t kind, const std::string& type, const std::string& body) {
        return std::string(1, char(kind)) + char(50) /* 200 */ + '\0' + type + "\n" + std::to_string(body.size()) +
               "\n" + body;
    };
    write("response_serializers", "json", response(1, "application/json; charset=utf-8", R"({"cards":[1,2]})"));
    write("response_serializers", "json-latin1", response(1, "text/json; charset=iso-8859-1", "[\"caf\xE9\"]"));
    write("response_serializers", "xml", response(2, "text/xml", "<r><item>1</item></r>"));
    write("response_serializers", "plist",
          response(3, "application/x-plist",
                   NSPropertyListSerialization::dataWithPropertyList(samplePropertyList(), NSPropertyListBinaryFormat_v1_0)
                       ->toString()));
    write("response_serializers", "image", response(4, "image/gif", onePixelGIF()));
    write("response_serializers", "compound", response(5, "application/xml", "<r/>"));
    // Byte 0x98 is 152, giving 100 + 2 × 152 = 404, a status outside 200-299.
    write("response_serializers", "not-found", std::string("\x01\x98\x00", 3) + "text/html\n9\n<h1>no</h1>");
}

// ---- Certificates and keys: a byte choosing the form, then the bytes ----

void writeCertificates() {
    const TestIdentity identity = makeTestIdentity({.commonName = "127.0.0.1", .ipAddresses = {"127.0.0.1"}});
    const NSData der = identity.certificate->data();
    // PEM wraps the DER in base64 with 64-character lines ending in line feeds.
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" +
                            der.base64EncodedStringWithOptions(NSDataBase64Encoding64CharacterLineLength |
                                                               NSDataBase64EncodingEndLineWithLineFeed) +
                            "\n-----END CERTIFICATE-----\n";
    write("certificates", "certificate.der", std::string("\x00", 1) + der.toString());
    // Two copies of the same certificate, one after the other.
    write("certificates", "certificates.pem", "\x01" + pem + pem);
    write("certificates", "public-key.pem", "\x02" + identity.key->publicKeyPEM());
    // The DER form of the public key, written as the key's subject public key info.
    write("certificates", "public-key.der", "\x03" + identity.key->subjectPublicKeyInfo().toString());
}

}  // namespace

// Takes exactly one argument, the corpus folder. Any other count prints the usage line and exits
// with 2 before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    // Must be set before the writers run, since write() builds every path from it.
    corpus = argv[1];
    writeImages();
    writePropertyLists();
    writeArchives();
    writeTexts();
    writeReplies();
    writeResponses();
    writeCertificates();
    return 0;
}
