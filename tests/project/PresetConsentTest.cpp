// The consent to run presets: the digest of a text (known SHA-256 values, one and two padding
// blocks), the trusted list read back as written and read tolerantly, and which presets still ask.
#include <gtest/gtest.h>

#include <string>

#include "project/FileAccess.h"
#include "project/PresetConsent.h"
#include "tests/rig/ScratchFolder.h"

namespace {

TEST(PresetConsent, DigestsAreSha256)
{
    struct Case {
        std::string text;
        const char* digest;
    };
    // The empty text is hashed as a block of padding alone. A million bytes are exactly 15,625
    // blocks of 64, so there too the padding gets a block to itself.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the last block, so the padding takes a second one.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure prints the length, since the last text is a million characters long.
    for (const Case& c : cases)
        EXPECT_EQ(Project::Sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
}

TEST(PresetConsent, TheTrustedListIsReadAsWrittenAndTolerantly)
{
    TestRig::ScratchFolder folder;
    // The path lies two folders down, so writing the list also has to create the folders.
    const std::string file = folder.Path("config/fieldloom/trusted-presets");
    EXPECT_TRUE(Project::ReadTrustedPresets(file).empty()) << "no file: nothing trusted";
    const std::set<std::string> digests{Project::Sha256Hex("clip = clip"), Project::Sha256Hex("x = 1")};
    Project::WriteTrustedPresets(file, digests);
    EXPECT_EQ(Project::ReadTrustedPresets(file), digests);

    // The function takes texts, not digests, and returns a message that is empty on success. One
    // new text beside the two digests makes three.
    EXPECT_EQ(Project::TrustPresetTexts(file, {"y = 2"}), "");
    EXPECT_EQ(Project::ReadTrustedPresets(file).size(), 3u) << "added to what was there";
    EXPECT_NE(Project::TrustPresetTexts("", {"y = 2"}), "") << "no settings folder: said";
    // A regular file cannot have anything below it, so the folder cannot be made. The failure
    // comes back as a message, not as an exception.
    Project::WriteFileAtomically(folder.Path("a-file"), "not a folder");
    EXPECT_NE(Project::TrustPresetTexts(folder.Path("a-file/below"), {"y = 2"}), "") << "a file where the folder goes";

    // Each bad line is skipped by itself: 64 times G has the right length but is not hexadecimal,
    // and the digest without its first character has 63. The one good line among them still
    // counts.
    Project::WriteFileAtomically(file, "# a comment\n" + Project::Sha256Hex("x = 1") + "\nnot a digest\n"
                                           + std::string(64, 'G') + "\n" + Project::Sha256Hex("y").substr(1) + "\n");
    EXPECT_EQ(Project::ReadTrustedPresets(file), (std::set<std::string>{Project::Sha256Hex("x = 1")}));
}

TEST(PresetConsent, OnlyAppliedPresetsOfTextsNotTrustedAsk)
{
    // Trust goes by the text, not the name: a single trailing blank gives another digest. The
    // preset without a range is untrusted too, but it would not run and so does not ask.
    const std::vector<Project::Preset> presets{
        {"trusted", "clip = clip", {{0, 3}}},
        {"changed by a byte", "clip = clip ", {{4, 9}}},
        {"applied nowhere", "raise Exception", {}},
        {"new", "clip = core.std.Levels(clip)", {{10, 10}}},
    };
    const std::vector<Project::Preset> ask = Project::PresetsToConfirm(presets, {Project::Sha256Hex("clip = clip")});
    // The size is asserted first, because the lines below index into the list. The presets come
    // back in their given order.
    ASSERT_EQ(ask.size(), 2u);
    EXPECT_EQ(ask[0].name, "changed by a byte");
    EXPECT_EQ(ask[1].name, "new");
}

} // namespace
