#pragma once
// MailHandOff: gives a composed message to the desktop's mail program with
// `xdg-email`, which opens the user's mail client with the message filled
// in. The message travels as one "mailto:" URI argument (recipients, copies,
// subject and body percent-encoded; an HTML body as its plain text, since a
// mailto body is text) and attachments as "--attach" with
// files written under the temporary folder; the program is started directly
// with posix_spawnp, never through a shell, so no part of the message can
// become an option or a command.
//
// Off unless the desktop host turns it on (setEnabled), and then available
// only when `xdg-email` is on the PATH: a headless run never sends mail.
// Tests replace the launcher to see the arguments instead. Settings are
// process-wide and belong to the main thread; the launch returns at once
// (the program is reaped on a thread of its own).

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"

class MailHandOff final {
public:
    struct Attachment {
        NSData data;
        std::string mimeType;
        std::string fileName;
    };
    struct Message {
        std::vector<std::string> toRecipients;
        std::vector<std::string> ccRecipients;
        std::vector<std::string> bccRecipients;
        std::string subject;
        std::string body;
        bool bodyIsHTML = false;
        std::vector<Attachment> attachments;
    };

    static void setEnabled(bool enabled);
    static bool isEnabled();
    // Enabled, and a launcher to hand to: the test's, or `xdg-email` on the PATH.
    static bool isAvailable();
    // Replaces the program start (nullptr restores posix_spawnp of "xdg-email").
    static void setLauncher(std::function<bool(const std::vector<std::string>& argv)> launcher);

    // The "mailto:" URI of the message (attachments are not part of it).
    static std::string mailtoURI(const Message& message);
    // Writes the attachments and starts the program; false when it could not.
    static bool handOff(const Message& message);
    // The text of simple HTML: tags dropped, line and paragraph breaks kept
    // as line breaks, the common character entities decoded.
    static std::string plainTextFromHTML(const std::string& html);
    // A file name that is safe as the last part of a path: no separators,
    // no leading dot or dash, printable ASCII only.
    static std::string safeFileName(const std::string& fileName);
};
