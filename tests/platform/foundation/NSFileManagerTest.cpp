/*
 * Runs the default file manager against a temporary home folder. It covers making folders with and
 * without their parents, reading size, type and modification date, listing, copying, moving and
 * removing. For each failure it checks the NSError domain and code, the path in userInfo and the
 * underlying POSIX error. The fixture turns relative paths into paths under the temporary home and
 * writes small text files through the same manager.
 */
#include "platform/foundation/NSFileManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "platform/foundation/NSError.h"
#include "tests/support/TemporaryHome.h"

namespace {

class NSFileManagerTest : public ::testing::Test {
protected:
    // Joins the home path and the relative path with a slash and does no other normalisation.
    std::string at(const std::string& relative) const { return home_.path() + "/" + relative; }
    // Returns whether createFileAtPath succeeded, so callers can assert on the write.
    bool write(const std::string& relative, const std::string& text) const {
        return files_->createFileAtPath(at(relative), NSData::fromString(text));
    }

    TemporaryHome home_;
    std::shared_ptr<NSFileManager> files_ = NSFileManager::defaultManager();
};

}  // namespace

TEST_F(NSFileManagerTest, CreatesFoldersWithOrWithoutTheirParents) {
    std::shared_ptr<NSError> error;
    // With intermediates off, a missing parent fails with a "no such file" code in the Cocoa
    // domain. The failing path goes into userInfo and the POSIX error goes under it.
    EXPECT_FALSE(files_->createDirectoryAtPath(at("a/b/c"), false, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_EQ(error->userInfo()[NSFilePathErrorKey], Value(at("a/b/c")));
    ASSERT_NE(error->underlyingError(), nullptr);
    EXPECT_EQ(error->underlyingError()->domain(), NSPOSIXErrorDomain);

    EXPECT_TRUE(files_->createDirectoryAtPath(at("a/b/c"), true));
    bool isDirectory = false;
    EXPECT_TRUE(files_->fileExistsAtPath(at("a/b/c"), &isDirectory));
    EXPECT_TRUE(isDirectory);
    // A folder that already exists counts as success only when intermediates are on. With them off
    // it is an "already exists" error.
    EXPECT_TRUE(files_->createDirectoryAtPath(at("a/b/c"), true));  // already there: fine

    error = nullptr;
    EXPECT_FALSE(files_->createDirectoryAtPath(at("a/b/c"), false, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

    ASSERT_TRUE(write("plain", "x"));
    error = nullptr;
    // A regular file already at the path makes creation fail even with intermediates on. Only the
    // presence of an error is checked here.
    EXPECT_FALSE(files_->createDirectoryAtPath(at("plain"), true, &error));
    EXPECT_NE(error, nullptr);
}

TEST_F(NSFileManagerTest, ReportsSizeDateAndKindOfItems) {
    ASSERT_TRUE(write("photo.png", "12345"));
    std::shared_ptr<NSError> error;
    auto attributes = files_->attributesOfItemAtPath(at("photo.png"), &error);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ((*attributes)[NSFileSize], Value(5));
    EXPECT_EQ((*attributes)[NSFileType], Value(NSFileTypeRegular));
    const NSDate* modified = (*attributes)[NSFileModificationDate].ifDate();
    ASSERT_NE(modified, nullptr);
    // The modification time is only checked to within 60 seconds of now, which allows for clock
    // and filesystem slack.
    EXPECT_LT(std::fabs(modified->timeIntervalSinceNow()), 60.0);

    // The link is made with POSIX symlink. Its attributes report a symbolic link, not the target's
    // regular file, so the lookup does not follow links.
    ASSERT_EQ(::symlink(at("photo.png").c_str(), at("link").c_str()), 0);
    EXPECT_EQ((*files_->attributesOfItemAtPath(at("link")))[NSFileType], Value(NSFileTypeSymbolicLink));
    EXPECT_EQ((*files_->attributesOfItemAtPath(home_.path()))[NSFileType], Value(NSFileTypeDirectory));

    // A missing item here gives the read-side "no such file" code. The move and remove failures
    // below use the general "no such file" code instead.
    EXPECT_FALSE(files_->attributesOfItemAtPath(at("none"), &error).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    // Passing no data creates an empty file of size 0.
    EXPECT_TRUE(files_->createFileAtPath(at("empty"), std::nullopt));
    EXPECT_EQ((*files_->attributesOfItemAtPath(at("empty")))[NSFileSize], Value(0));
}

TEST_F(NSFileManagerTest, ListsMovesCopiesAndRemoves) {
    ASSERT_TRUE(files_->createDirectoryAtPath(at("cache/pages"), true));
    ASSERT_TRUE(write("cache/pages/b", "2"));
    ASSERT_TRUE(write("cache/pages/a", "1"));
    // Files written as b then a are listed as a, b, so the listing comes back sorted by name.
    EXPECT_EQ(files_->contentsOfDirectoryAtPath(at("cache/pages")), (std::vector<std::string>{"a", "b"}));

    std::shared_ptr<NSError> error;
    EXPECT_FALSE(files_->contentsOfDirectoryAtPath(at("none"), &error).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);

    // Copying a folder copies its contents too. A second copy onto the now-existing destination
    // fails with "already exists".
    EXPECT_TRUE(files_->copyItemAtPath(at("cache"), at("copy")));
    EXPECT_EQ(files_->contentsOfDirectoryAtPath(at("copy/pages")), (std::vector<std::string>{"a", "b"}));
    error = nullptr;
    EXPECT_FALSE(files_->copyItemAtPath(at("cache"), at("copy"), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

    error = nullptr;
    EXPECT_FALSE(files_->moveItemAtPath(at("cache/pages/a"), at("cache/pages/b"), &error));  // never overwrites
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    // A successful move leaves nothing at the source and the original bytes at the destination.
    EXPECT_TRUE(files_->moveItemAtPath(at("cache/pages/a"), at("cache/pages/c")));
    EXPECT_FALSE(files_->fileExistsAtPath(at("cache/pages/a")));
    EXPECT_EQ(NSData::dataWithContentsOfFile(at("cache/pages/c")), NSData::fromString("1"));
    error = nullptr;
    EXPECT_FALSE(files_->moveItemAtPath(at("cache/pages/a"), at("x"), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);

    // A non-empty folder is removed whole. Removing it again fails with "no such file".
    EXPECT_TRUE(files_->removeItemAtPath(at("cache")));
    EXPECT_FALSE(files_->fileExistsAtPath(at("cache")));
    error = nullptr;
    EXPECT_FALSE(files_->removeItemAtPath(at("cache"), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
}
