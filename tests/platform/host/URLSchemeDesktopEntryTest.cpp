/*
 * Tests the desktop entry text built to register the program as a handler for URL schemes, and its
 * installation as a file. text answers an optional string: invalid scheme names are left out of
 * the MimeType list, the program path is quoted and escaped in Exec, and a relative path or one
 * containing a newline yields no text. install writes that same text to the folder as the id plus
 * ".desktop", and refuses an id that would leave the folder.
 */
#include "platform/host/URLSchemeDesktopEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/NSError.h"
#include "tests/support/TemporaryHome.h"

TEST(URLSchemeDesktopEntry, RegistersTheValidSchemesAsHandlers) {
    auto text = URLSchemeDesktopEntry::text("Quindara", "/opt/quindara/bin/quindara",
                                            {"fb555", "quindara", "bad scheme\nExec=rm", "1x"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Quindara\n"
              "Exec=\"/opt/quindara/bin/quindara\" %u\n"
              "Terminal=false\n"
              "Categories=Graphics;Viewer;\n"
              "MimeType=x-scheme-handler/fb555;x-scheme-handler/quindara;\n");
}

TEST(URLSchemeDesktopEntry, QuotesTheProgramPathAndRefusesOddOnes) {
    auto text = URLSchemeDesktopEntry::text("A\nB", "/opt/My App/$bin\"x%", {"fb555"});
    ASSERT_TRUE(text);
    // In the entry, $ and " each gain two backslashes and % is doubled, while the space stays
    // inside the quotes; the name's newline becomes the two characters \n.
    EXPECT_NE(text->find("Exec=\"/opt/My App/\\\\$bin\\\\\"x%%\" %u\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("Name=A\\nB\n"), std::string::npos) << *text;
    EXPECT_FALSE(URLSchemeDesktopEntry::text("Q", "bin/quindara", {"fb555"}));
    EXPECT_FALSE(URLSchemeDesktopEntry::text("Q", "/bin/quin\ndara", {"fb555"}));
}

TEST(URLSchemeDesktopEntry, InstallsTheEntryIntoTheApplicationsFolder) {
    TemporaryHome home;
    const std::string folder = home.path() + "/share/applications";
    std::shared_ptr<NSError> error;
    auto path = URLSchemeDesktopEntry::install(folder, "org.example.quindara", "Quindara", "/usr/bin/quindara",
                                               {"fb555"}, &error);
    ASSERT_TRUE(path) << (error ? error->description() : "");
    EXPECT_EQ(*path, folder + "/org.example.quindara.desktop");
    std::ifstream in(*path);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, *URLSchemeDesktopEntry::text("Quindara", "/usr/bin/quindara", {"fb555"}));
    // Exactly one file is in the folder, so nothing besides the entry is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(URLSchemeDesktopEntry::install(folder, "../escape", "Q", "/usr/bin/q", {}, &error));
}
